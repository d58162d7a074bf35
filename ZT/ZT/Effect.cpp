#include "Effect.h"

#include "Buffer.h"
#include "Soundpipe.h"

#include <algorithm>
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

void ZT_Effect::block(ZT_Soundpipe& p, std::int32_t frames) {
    const bool now = on.load(std::memory_order_relaxed);
    if (now != latched) {
        // A fade reversed before its end goes back from the weight it has reached.
        const int phase = now ? 1 : -1;
        const std::int32_t length = std::max(p.allocated.load(std::memory_order_relaxed), 0);
        fade = fade.phase ? ZT_Fade{phase, fade.length - fade.at, fade.length}
                          : ZT_Fade{phase, 0, length};
        latched = now;
    }
    if (latched || fade.phase) {
        // A switch-off whose fade ends within the block works on the frames up to its end
        // only, so that the state it is reset in does not depend on how long the block is;
        // the block length is what every buffer that follows it goes by.
        const std::int32_t part =
            !latched && fade.length ? std::min(frames, fade.length - fade.at) : frames;
        if (part != frames) p.bl.store(part, std::memory_order_relaxed);
        if (!ready) prepare();
        if (ready) process();
        if (part != frames) p.bl.store(frames, std::memory_order_relaxed);
    }
    if (!fade.phase) return;
    const std::int64_t at = std::int64_t(fade.at) + std::max(frames, 0);
    if (fade.length && at < fade.length) {
        fade.at = std::int32_t(at);
        return;
    }
    fade = {};
    if (!latched) reset();
}

namespace {

// dst[i] = (in[i] × w + out[i] × (L - w)) / L with w = at + i, for i < k: the fading-in
// signal's weight grows by 1/L a sample from at/L; 64-bit, truncated toward zero.
void crossfade(std::int32_t* dst, const std::int32_t* in, const std::int32_t* out, std::int32_t k,
               std::int64_t at, std::int64_t L) {
    for (std::int64_t i = 0; i < k; ++i) {
        const std::int64_t w = at + i;
        dst[i] = std::int32_t((in[i] * w + out[i] * (L - w)) / L);
    }
}

// Merges the crossfade pending on a buffer into the first-half samples that it staged (a
// later view may cover fewer, in a switch-off's last part of a block). The fading-in
// signal is the first half for a switch-off and the second for a switch-on; past the fade's
// end it stands alone, so the weighted loop stops there (a one-block fade ends with the
// block: L is n, and sample 0 is all the fading-out signal).
void merge(ZT_Buffer& b) {
    const ZT_Fade& f = b.xfade;
    const std::int32_t n = std::min(b.staged, b.allocated);
    if (!f.phase || n <= 0) return;
    std::int32_t* first = b.samples();
    const std::int32_t* in = f.phase > 0 ? b.second : first;
    const std::int32_t* out = f.phase > 0 ? first : b.second;
    const std::int64_t L = f.length ? f.length : n;
    const auto k = std::int32_t(std::clamp<std::int64_t>(L - f.at, 0, n));
    crossfade(first, in, out, k, f.at, L);
    if (in != first) std::memcpy(first + k, in + k, std::size_t(n - k) * sizeof(std::int32_t));
}

} // namespace

void ZT_Effect::stage(ZT_Buffer& b, std::int32_t n) {
    merge(b);
    if (fade.phase) std::memcpy(b.second, b.samples(), std::size_t(n) * sizeof(std::int32_t));
    b.xfade = fade;
    b.staged = n;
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
