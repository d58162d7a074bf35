#include "Ampdet.h"

#include "Blocks.h"
#include "Num.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using zt_blocks::s;
using zt_blocks::u;

// |x| in 32 bits: the magnitude of -2^31 stays its bit pattern.
inline std::int32_t magnitude(std::int32_t x) {
    return s(x < 0 ? 0u - u(x) : u(x));
}

// One step of the follower: e + floor((r - e) × k / 2^31), the difference taken modulo
// 2^32; rising (r ≥ e as unsigned numbers) picks the rise coefficient. The choice is a
// select between two registers, not a branch and not a load, since e is a chain from
// sample to sample.
inline std::int32_t follow(std::int32_t e, std::int32_t r, std::int32_t rise, std::int32_t fall) {
    std::int64_t d = s(u(r) - u(e));
    return s(u(e) + std::uint32_t((d * (u(r) >= u(e) ? rise : fall)) >> 31));
}

// The envelope by the output mode M, and the rectified samples too when Rect.
template <int M, bool Rect>
void envelope(const std::int32_t* x, std::int32_t* out, std::int32_t* rect, std::int32_t n,
              std::int32_t& env, const std::int32_t* k) {
    std::int32_t e = env;
    const std::int32_t rise = k[1], fall = k[0];
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t r = magnitude(x[j]);
        if constexpr (Rect) rect[j] = r;
        e = follow(e, r, rise, fall);
        out[j] = zt_blocks::combine<M>(out[j], e);
    }
    env = e;
}

void rectify(const std::int32_t* x, std::int32_t* rect, std::int32_t n) {
    for (std::int32_t j = 0; j < n; ++j)
        rect[j] = magnitude(x[j]);
}

using Envelope = void (*)(const std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t,
                          std::int32_t&, const std::int32_t*);
template <bool Rect, std::size_t... M>
constexpr std::array<Envelope, ZT_MODES> modes(std::index_sequence<M...>) {
    return {&envelope<int(M), Rect>...};
}
// By whether the rectified output is written, then by the output mode.
constexpr std::array<Envelope, ZT_MODES> envelopes[2] = {
    modes<false>(std::make_index_sequence<ZT_MODES>{}),
    modes<true>(std::make_index_sequence<ZT_MODES>{}),
};

// π × 2^31 and π, as the coefficient's formula takes them.
constexpr double PI = 3.141592653589793;
constexpr double PI_2_31 = PI * 2147483648.0;

} // namespace

const ZT_Row ZT_Effect_Ampdet::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Ampdet>),
    ZT_ROW(ZT_Effect_Ampdet, i),
    ZT_ROW(ZT_Effect_Ampdet, o),
    ZT_ROW(ZT_Effect_Ampdet, a),
    ZT_ROW(ZT_Effect_Ampdet, f1),
    ZT_ROW(ZT_Effect_Ampdet, f2),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Ampdet::process() {
    // The input first: without it no view is taken, so no buffer's crossfade moves.
    ZT_View in = view(i);
    if (!in.s) return;
    ZT_View env = view(o), rect = view(a);
    std::int32_t n = in.n;
    if (env.s) n = std::min(n, env.n);
    if (rect.s) n = std::min(n, rect.n);
    if (!env.s) {
        if (rect.s) rectify(in.s, rect.s, n);
        return;
    }
    const std::int32_t kk[2] = {k[0].load(std::memory_order_relaxed),
                                k[1].load(std::memory_order_relaxed)};
    envelopes[rect.s != nullptr][std::size_t(mode.load(std::memory_order_relaxed))](
        in.s, env.s, rect.s, n, e, kk);
}

std::int32_t ZT_Effect_Ampdet::coefficient(double f, std::int32_t clock) {
    if (f == 0.0) return INT32_MAX;
    return ZT_trunc(PI_2_31 * f / (PI * f + double(clock) / 2.0));
}

// Also after "f1" or "f2": without a clock (or with one below 0) the coefficients stay.
void ZT_Effect_Ampdet::clockChanged() {
    if (clock <= 0) return;
    k[1].store(coefficient(f1, clock), std::memory_order_relaxed);
    k[0].store(coefficient(f2, clock), std::memory_order_relaxed);
}

ZT_value ZT_Effect_Ampdet::frequency(ZT_Effect_Ampdet& self, float& f, ZT_value v) {
    if (v.kind == ZT_value::INT || v.kind == ZT_value::REAL) {
        f = v.asReal();
        self.clockChanged();
    }
    return ZT_value::real(f);
}

ZT_value ZT_Effect_Ampdet::m_i(ZT_Effect_Ampdet& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Ampdet::m_o(ZT_Effect_Ampdet& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Ampdet::m_a(ZT_Effect_Ampdet& self, ZT_value v) {
    return ZT_buffer_param(self.a, v);
}
ZT_value ZT_Effect_Ampdet::m_f1(ZT_Effect_Ampdet& self, ZT_value v) {
    return frequency(self, self.f1, v);
}
ZT_value ZT_Effect_Ampdet::m_f2(ZT_Effect_Ampdet& self, ZT_value v) {
    return frequency(self, self.f2, v);
}
