#include "Soundpipe.h"

#include "Buffer.h"
#include "Effect.h"

#include <algorithm>
#include <cstring>

ZT_Soundpipe* ZT_Soundpipe::current = nullptr;

const ZT_Row ZT_Soundpipe::params[] = {
    ZT_ROW_CREATE(ZT_Soundpipe::create),
    ZT_ROW(ZT_Soundpipe, bl),
    ZT_ROW(ZT_Soundpipe, be),
    ZT_ROW(ZT_Soundpipe, b),
    ZT_ROW(ZT_Soundpipe, e),
    ZT_ROW_BASE(ZT_Object),
};

ZT_Soundpipe::~ZT_Soundpipe() {
    while (effects.count) {
        auto* e = static_cast<ZT_Effect*>(effects.first()->data);
        effects.remove(&e->item);
        e->pipe = nullptr;
    }
    while (buffers.count) {
        auto* b = static_cast<ZT_Buffer*>(buffers.first()->data);
        buffers.remove(&b->item);
    }
    while (followers.count) {
        auto* b = static_cast<ZT_Buffer*>(followers.first()->data);
        followers.remove(&b->follower);
        b->followed = nullptr;
    }
    if (current == this) current = nullptr;
}

ZT_Object* ZT_Soundpipe::create() {
    if (ZT_specialobject && !std::strcmp(ZT_specialobject, "current")) return current;
    auto* p = new (std::nothrow) ZT_Soundpipe();
    if (p) current = p;
    return p;
}

// A steady effect's block is its process() alone, and a steady effect followed by another
// steady one of its class (as the commands that made them tell, which is cheap to ask; the
// class itself checks) may take both. The next effect's chain item is fetched meanwhile: a
// block's samples have pushed it out of the nearest caches.
ZT_Chain_Item* ZT_Soundpipe::run(ZT_Chain_Item* i, std::int32_t frames) {
    auto* e = static_cast<ZT_Effect*>(i->data);
    ZT_Chain_Item* j = i->next;
    __builtin_prefetch(j);
    if (!e->steady()) {
        e->block(*this, frames);
        return i;
    }
    if (j != effects.end()) {
        auto* next = static_cast<ZT_Effect*>(j->data);
        if (next->classTable == e->classTable && next->steady() && e->processWith(*next)) return j;
    }
    e->process();
    return i;
}

int ZT_Soundpipe::process() {
    // A crossfade still pending from the previous block is dropped, unmerged.
    for (ZT_Chain_Item* i = buffers.first(); i != buffers.end(); i = i->next)
        static_cast<ZT_Buffer*>(i->data)->xfade = {};
    const std::int32_t frames = bl.load(std::memory_order_relaxed);
    // Effects do not throw; should one do so all the same, its block ends here instead of
    // unwinding into the host.
    try {
        for (ZT_Chain_Item* i = effects.first(); i != effects.end(); i = i->next)
            i = run(i, frames);
    } catch (...) {
    }
    return 0;
}

void ZT_Soundpipe::reset() {
    for (ZT_Chain_Item* i = buffers.first(); i != buffers.end(); i = i->next) {
        auto* b = static_cast<ZT_Buffer*>(i->data);
        if (b->allocated)
            std::memset(b->samples(), 0, std::size_t(b->allocated) * sizeof(std::int32_t));
    }
    for (ZT_Chain_Item* i = effects.first(); i != effects.end(); i = i->next)
        static_cast<ZT_Effect*>(i->data)->reset();
}

bool ZT_Soundpipe::holds(const void* effect) const {
    if (!effect) return false;
    for (const ZT_Chain_Item* i = effects.head.next; i != &effects.tail; i = i->next)
        if (i->data == effect) return true;
    return false;
}

void ZT_Soundpipe::refit() {
    std::int32_t longest = 0;
    for (ZT_Chain_Item* i = followers.first(); i != followers.end(); i = i->next)
        longest = std::max(longest, static_cast<ZT_Buffer*>(i->data)->allocated);
    allocated.store(longest, std::memory_order_relaxed);
}

ZT_value ZT_Soundpipe::m_bl(ZT_Soundpipe& self, ZT_value v) {
    if (v.given()) self.bl.store(v.value.i, std::memory_order_relaxed);
    return ZT_value::integer(self.bl.load(std::memory_order_relaxed));
}

ZT_value ZT_Soundpipe::m_be(ZT_Soundpipe& self, ZT_value v) {
    // Only an effect of this pipe can be the insertion point; none clears it.
    if (v.given() && (!v.value.p || self.holds(v.value.p)))
        self.insertion = static_cast<ZT_Effect*>(v.value.p);
    return ZT_value::ref(self.insertion);
}

ZT_value ZT_Soundpipe::m_b(ZT_Soundpipe& self, ZT_value) {
    if (current) return ZT_value::integer(0);
    current = &self;
    return ZT_value::integer(1);
}

ZT_value ZT_Soundpipe::m_e(ZT_Soundpipe& self, ZT_value) {
    if (current != &self) return ZT_value::integer(0);
    current = nullptr;
    return ZT_value::integer(1);
}
