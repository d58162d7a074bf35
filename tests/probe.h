// Probe classes for the interpreter's tests and fuzzing: a base with one setting, and a
// class with a setting of every conversion the handler contract names.
#pragma once

#include "Object.h"

#include <set>
#include <string>

struct Probe_Base : ZT_Object {
    std::int32_t shared = 7;
    static ZT_value m_shared(Probe_Base& self, ZT_value v);
    static const ZT_Row params[];
};

struct Probe : Probe_Base {
    std::int32_t n = 0;        // integer; reals truncate
    float r = 0.5f;            // real; integers convert
    bool flag = false;         // flag: whether the value word is non-zero
    int name = 0;              // name out of one, two, three
    std::string text = "init"; // text, copied
    void* ref = nullptr;       // reference
    int actions = 0;           // how often "act" ran
    static int created, deleted;
    static std::set<Probe*> alive; // every probe not yet deleted
    static std::string last_word;  // ZT_specialobject seen by the last creation
    static bool word_was_set;

    Probe();
    ~Probe() override;
    static ZT_Object* create();
    static ZT_value m_n(Probe& self, ZT_value v);
    static ZT_value m_r(Probe& self, ZT_value v);
    static ZT_value m_flag(Probe& self, ZT_value v);
    static ZT_value m_name(Probe& self, ZT_value v);
    static ZT_value m_text(Probe& self, ZT_value v);
    static ZT_value m_ref(Probe& self, ZT_value v);
    static ZT_value m_blk(Probe& self, ZT_value v);
    static ZT_value m_act(Probe& self, ZT_value v);
    static ZT_value m_delete(Probe& self, ZT_value v);
    static const ZT_Row params[];
};

// A class whose creation function finds nothing to create.
struct Probe_Null {
    static ZT_Object* create() { return nullptr; }
    static const ZT_Row params[];
};

extern const ZT_Class probe_registry[];

// Deletes every probe still alive (those of commands that failed before their "-delete").
void delete_probes();
