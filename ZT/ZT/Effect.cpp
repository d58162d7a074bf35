#include "Effect.h"

#include "Buffer.h"
#include "Soundpipe.h"

#include <cstring>

const char* const ZT_mode_names[ZT_MODES] = {"set", "add", "sub", "stn", "adn", "sbn"};

const ZT_Row ZT_Effect::params[] = {
    ZT_ROW_NOCREATE,          ZT_ROW(ZT_Effect, before), ZT_ROW(ZT_Effect, mode),
    ZT_ROW(ZT_Effect, clock), ZT_ROW(ZT_Effect, on),     ZT_ROW(ZT_Effect, delete),
    ZT_ROW_BASE(ZT_Object),
};

ZT_Effect::ZT_Effect() : item(this) {
    if (ZT_Soundpipe* p = ZT_Soundpipe::current) {
        pipe = p;
        p->effects.insert(&item, p->insertion ? &p->insertion->item : nullptr);
    }
}

ZT_Effect::~ZT_Effect() {
    if (!pipe) return;
    pipe->effects.remove(&item);
    if (pipe->insertion == this) pipe->insertion = nullptr;
}

void ZT_Effect::block() {
    bool now = on.load(std::memory_order_relaxed);
    if (now || onBefore) {
        phase = now == onBefore ? 0 : now ? 1 : -1;
        if (!ready) prepare();
        if (ready) process();
    }
    if (now != onBefore) {
        if (!now) reset();
        onBefore = now;
    }
}

bool ZT_Effect::has_samples(const ZT_Buffer* b) {
    return b && b->span() > 0;
}

namespace {

// dst[i] = (in[i] × i + out[i] × (n - i)) / n: the fading-out signal at the start, rising
// linearly to (n - 1)/n of the fading-in one at the end; 64-bit, truncated toward zero.
void crossfade(std::int32_t* dst, const std::int32_t* in, const std::int32_t* out, std::int32_t n) {
    const std::int64_t len = n;
    for (std::int64_t i = 0; i < len; ++i)
        dst[i] = std::int32_t((in[i] * i + out[i] * (len - i)) / len);
}

} // namespace

ZT_View ZT_Effect::view(ZT_Buffer* b) {
    if (!b) return {};
    std::int32_t n = b->span();
    std::int32_t* first = b->samples();
    if (!n) return {};
    if (phase != b->xfade) {
        if (b->xfade < 0) crossfade(first, first, b->second, n);
        if (b->xfade > 0) crossfade(first, b->second, first, n);
        if (phase) std::memcpy(b->second, first, std::size_t(n) * sizeof(std::int32_t));
        b->xfade = phase;
    }
    return {phase ? b->second : first, n};
}

ZT_value ZT_Effect::m_before(ZT_Effect& self, ZT_value v) {
    ZT_Soundpipe* p = ZT_Soundpipe::current;
    // Only within the current pipe, and never before itself: nothing else is linked.
    if (v.given() && p && v.value.p != &self && p->holds(&self) && p->holds(v.value.p)) {
        p->effects.remove(&self.item);
        p->effects.insert(&self.item, &static_cast<ZT_Effect*>(v.value.p)->item);
    }
    ZT_Chain_Item* next = self.item.next;
    bool last = !next || !self.item.owner || next == self.item.owner->end();
    return ZT_value::ref(last ? nullptr : next->data);
}

ZT_value ZT_Effect::m_mode(ZT_Effect& self, ZT_value v) {
    return ZT_name_param(self.mode, v, ZT_mode_names, ZT_MODES);
}

ZT_value ZT_Effect::m_clock(ZT_Effect& self, ZT_value v) {
    if (v.isNumber()) {
        self.clock = v.asInt();
        self.clockChanged();
    }
    return ZT_value::integer(self.clock);
}

ZT_value ZT_Effect::m_on(ZT_Effect& self, ZT_value v) {
    if (v.given()) self.on.store(v.flag(), std::memory_order_relaxed);
    return ZT_value::integer(self.on.load(std::memory_order_relaxed));
}

ZT_value ZT_Effect::m_delete(ZT_Effect& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}

ZT_value ZT_buffer_param(ZT_Buffer*& field, ZT_value v) {
    if (v.given()) field = static_cast<ZT_Buffer*>(v.value.p);
    return ZT_value::ref(field);
}

ZT_value ZT_name_param(std::atomic<int>& field, ZT_value v, const char* const* names, int count) {
    if (v.kind == ZT_value::TEXT && v.value.s)
        for (int k = 0; k < count; ++k)
            if (!std::strcmp(v.value.s, names[k])) field.store(k, std::memory_order_relaxed);
    return ZT_value::text(names[field.load(std::memory_order_relaxed)]);
}

ZT_value ZT_int_param(std::atomic<std::int32_t>& field, ZT_value v) {
    if (v.isNumber()) field.store(v.asInt(), std::memory_order_relaxed);
    return ZT_value::integer(field.load(std::memory_order_relaxed));
}

ZT_value ZT_word_param(std::atomic<std::int32_t>& field, ZT_value v) {
    if (v.given()) field.store(v.value.i, std::memory_order_relaxed);
    return ZT_value::integer(field.load(std::memory_order_relaxed));
}
