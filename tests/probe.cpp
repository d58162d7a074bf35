/*
 * Implements the probe classes and the tables through which their handlers are reached by name. A
 * handler that keeps a setting stores the passed value when it is usable, then returns what the
 * member now holds, so one function serves writing and reading. Construction and destruction keep
 * the static counters and the set of live probes in step; nothing here resets the counters, so
 * they run on from test to test.
 */
#include "probe.h"

#include <cstring>

int Probe::created = 0;
int Probe::deleted = 0;
std::set<Probe*> Probe::alive;
std::string Probe::last_word;
bool Probe::word_was_set = false;

ZT_value Probe_Base::m_shared(Probe_Base& self, ZT_value v) {
    if (v.given()) self.shared = v.asInt();
    return ZT_value::integer(self.shared);
}

const ZT_Row Probe_Base::params[] = {
    ZT_ROW_NOCREATE,
    ZT_ROW(Probe_Base, shared),
    ZT_ROW_BASE(ZT_Object),
};

Probe::Probe() {
    ++created;
    alive.insert(this);
}
Probe::~Probe() {
    ++deleted;
    alive.erase(this);
}

ZT_Object* Probe::create() {
    // A null word and an empty one both leave last_word empty; this flag tells them apart.
    word_was_set = ZT_specialobject != nullptr;
    last_word = ZT_specialobject ? ZT_specialobject : "";
    return new Probe();
}

ZT_value Probe::m_n(Probe& self, ZT_value v) {
    if (v.given()) self.n = v.asInt();
    return ZT_value::integer(self.n);
}
ZT_value Probe::m_r(Probe& self, ZT_value v) {
    if (v.kind == ZT_value::INT || v.kind == ZT_value::REAL) self.r = v.asReal();
    return ZT_value::real(self.r);
}
ZT_value Probe::m_flag(Probe& self, ZT_value v) {
    if (v.given()) self.flag = v.flag();
    return ZT_value::integer(self.flag);
}
// An unknown word leaves the index alone: after "two" stores 1, "four" still returns "two".
ZT_value Probe::m_name(Probe& self, ZT_value v) {
    static const char* const names[] = {"one", "two", "three"};
    if (v.kind == ZT_value::TEXT)
        for (int i = 0; i < 3; ++i)
            if (!std::strcmp(v.value.s, names[i])) self.name = i;
    return ZT_value::text(names[self.name]);
}
ZT_value Probe::m_text(Probe& self, ZT_value v) {
    if (v.kind == ZT_value::TEXT) self.text = v.value.s;
    return ZT_value::text(self.text.c_str());
}
ZT_value Probe::m_ref(Probe& self, ZT_value v) {
    if (v.given()) self.ref = v.value.p;
    return ZT_value::ref(self.ref);
}
// The length is passed because of the zero byte in the middle, where a string read would stop
// after 1 of 3 bytes.
ZT_value Probe::m_blk(Probe&, ZT_value) {
    static const char bytes[] = {'a', 0, 'b'};
    return ZT_value::block(bytes, 3);
}
ZT_value Probe::m_act(Probe& self, ZT_value) {
    return ZT_value::integer(++self.actions);
}
// The probe must come from new, and self is gone after the delete, so the result uses none of its
// members.
ZT_value Probe::m_delete(Probe& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}

const ZT_Row Probe::params[] = {
    ZT_ROW_CREATE(Probe::create), ZT_ROW(Probe, n),        ZT_ROW(Probe, r),
    ZT_ROW(Probe, flag),          ZT_ROW(Probe, name),     ZT_ROW(Probe, text),
    ZT_ROW(Probe, ref),           ZT_ROW(Probe, blk),      ZT_ROW(Probe, act),
    ZT_ROW(Probe, delete),        ZT_ROW_BASE(Probe_Base),
};

const ZT_Row Probe_Null::params[] = {
    ZT_ROW_CREATE(Probe_Null::create),
    ZT_ROW_BASE(Probe_Base),
};

const ZT_Class probe_registry[] = {
    {"ZT_Object", ZT_Object::params},
    {"Probe_Base", Probe_Base::params},
    {"Probe", Probe::params},
    {"Probe_Null", Probe_Null::params},
    {"Probe", Probe_Base::params}, // never found: the first matching row wins
    {nullptr, nullptr},
};

void delete_probes() {
    // The destructor erases the probe from the set, so the first element is fetched afresh each
    // round; an iterator kept across the delete would be invalid.
    while (!Probe::alive.empty())
        delete *Probe::alive.begin();
}
