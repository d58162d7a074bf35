/*
 * Bends each sample of a block through a clipped line with a soft knee, while a bias fed by the
 * clipping loss shifts the samples that follow. The handlers turn d and s into E and F, and k with
 * the clock into K; process loads these once per block and runs the loop for the chosen mode. Only
 * z carries over between samples and blocks, so samples must be taken in order.
 */
#include "Dist.h"

#include "Blocks.h"
#include "Num.h"

#include <algorithm>

namespace {

using zt_blocks::s;
using zt_blocks::u;

constexpr int KNEE_SHIFT = 1; // c: fixed, so G is 2F on both sides

// The settings of one block.
struct Curve {
    std::int32_t E, F, K;
};

// One sample: the bias z is updated, the output (full scale) returned. All shifts are
// arithmetic, sums wrap at 32 bits.
template <bool Asym> inline std::int32_t bend(std::int32_t x, std::int32_t& z, const Curve& c) {
    std::int32_t a = s(u(x >> 1) - u(z)) >> 1;
    std::int32_t upper = c.E;
    // With z at 0 the asymmetric lower limit is 0, so every negative a is already in the knee; the
    // limit then follows z between -E - F and E.
    std::int32_t lower =
        Asym ? std::max(s(0u - u(c.E) - u(c.F)), std::min(z, c.E)) : s(0u - u(c.E));
    std::int32_t b = std::max(std::min(a, upper), lower);
    std::int32_t t = s(u(a) - u(b));
    std::int32_t f4 = s(u(c.F) << 2);
    std::int32_t below = s(u(f4) - u(f4 >> KNEE_SHIFT));
    std::int32_t G = t > 0 ? f4 >> KNEE_SHIFT : Asym ? below >> 3 : below;
    // The knee term G·t / (G + |t|): toward G for a large excess; 0 when the divisor is.
    std::int64_t den = std::int64_t(G) + (t < 0 ? -std::int64_t(t) : std::int64_t(t));
    // With E = 2^23 and G = 2^23, a = 2^24 gives t = 2^23 and n = 2^22, so y is 1.5 × 2^23, still
    // below E + G.
    std::int64_t n = den ? std::int64_t(G) * t / den : 0;
    std::int32_t y = s(u(b) + std::uint32_t(n));
    // In the linear range y equals a and z rests. The shift rounds down, so with K above 0 even a
    // difference of -1 lowers z by 1.
    z = s(u(z) + std::uint32_t((std::int64_t(s(u(a) - u(y))) * c.K) >> 32));
    return s(u(y) << 2);
}

template <bool Asym>
void distort(const std::int32_t* x, std::int32_t* out, std::int32_t n, std::int32_t& bias,
             const Curve& c) {
    std::int32_t z = bias;
    for (std::int32_t j = 0; j < n; ++j)
        out[j] = bend<Asym>(x[j], z, c);
    bias = z;
}

using Routine = void (*)(const std::int32_t*, std::int32_t*, std::int32_t, std::int32_t&,
                         const Curve&);
// By the asymmetric flag.
constexpr Routine routines[2] = {&distort<false>, &distort<true>};

// With d = 1 the ceiling times the final shift by 2 is 2^31, full scale.
constexpr double TWO_29 = 536870912.0;

} // namespace

const ZT_Row ZT_Effect_Dist::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Dist>),
    ZT_ROW(ZT_Effect_Dist, i),
    ZT_ROW(ZT_Effect_Dist, o),
    ZT_ROW(ZT_Effect_Dist, d),
    ZT_ROW(ZT_Effect_Dist, s),
    ZT_ROW(ZT_Effect_Dist, k),
    ZT_ROW(ZT_Effect_Dist, l),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Dist::process() {
    ZT_View v[2];
    std::int32_t n = take({i, o}, v);
    if (!n) return;
    Curve c{E.load(std::memory_order_relaxed), F.load(std::memory_order_relaxed),
            K.load(std::memory_order_relaxed)};
    // The mask keeps the index inside the two routines whatever other bits l holds.
    routines[l.load(std::memory_order_relaxed) & 1](v[0].s, v[1].s, n, z, c);
}

// Also after "k": without a clock (or with one below 0) K stays.
void ZT_Effect_Dist::clockChanged() {
    // Scaling by the clock keeps the bias speed per second: k = 0.5 at 96000 Hz stores a quarter
    // of the range, 536870911.
    if (clock > 0)
        K.store(ZT_trunc(double(k) * 48000.0 / double(clock) * 2147483647.0),
                std::memory_order_relaxed);
}

void ZT_Effect_Dist::knee() {
    std::int32_t d = D.load(std::memory_order_relaxed);
    std::int32_t e = ZT_trunc(double(d) * (1.0 - s));
    E.store(e, std::memory_order_relaxed);
    // Halving the rest makes E + 2F meet D, or fall one short when D - E is odd.
    F.store(std::int32_t((std::int64_t(d) - e) / 2), std::memory_order_relaxed);
}

ZT_value ZT_Effect_Dist::m_i(ZT_Effect_Dist& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Dist::m_o(ZT_Effect_Dist& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}

ZT_value ZT_Effect_Dist::m_d(ZT_Effect_Dist& self, ZT_value v) {
    if (v.isNumber()) {
        self.D.store(ZT_trunc(double(v.asReal()) * TWO_29), std::memory_order_relaxed);
        self.knee();
    }
    // Answers from the stored word, so the caller sees the truncated setting.
    return ZT_value::real(float(double(self.D.load(std::memory_order_relaxed)) / TWO_29));
}

ZT_value ZT_Effect_Dist::m_s(ZT_Effect_Dist& self, ZT_value v) {
    if (v.isNumber()) {
        self.s = v.asReal();
        self.knee();
    }
    return ZT_value::real(float(self.s));
}

ZT_value ZT_Effect_Dist::m_k(ZT_Effect_Dist& self, ZT_value v) {
    if (v.isNumber()) {
        self.k = v.asReal();
        self.clockChanged();
    }
    return ZT_value::real(self.k);
}

ZT_value ZT_Effect_Dist::m_l(ZT_Effect_Dist& self, ZT_value v) {
    return ZT_word_param(self.l, v);
}
