#include "Shift.h"

#include "Blocks.h"
#include "Cpu.h"
#include "Num.h"
#include "Shift_block.h"
#include "Sine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

using namespace zt_shift;
using zt_blocks::s;
using zt_blocks::u;

// What one pass carries from the integer part to the floating-point part and back.
struct Scratch {
    std::int32_t p[CHUNK];           // the first read point's delay
    std::int32_t u[CHUNK], v[CHUNK]; // the samples read at both points
    double ga[CHUNK], c[CHUNK];      // Shift: the normalised sum and the echo weight
};

// a = 16384k + f: k whole samples toward zero and the fraction f with the sign of a
// (|16384k| ≤ |a|, so nothing overflows). For a ≥ 0, as whenever the phase is in its
// range, that is a shift and a mask.
template <bool Positive> inline void split(std::int32_t a, std::int32_t& k, std::int32_t& f) {
    if constexpr (Positive) {
        k = a >> 14, f = a & (ONE - 1);
    } else {
        k = a / ONE, f = a - k * ONE;
    }
}

// Ring reads, inline in the loops.
template <bool Positive = false> struct Tap_Shift {
    static std::int32_t at(const std::int32_t* R, std::int32_t w, std::int32_t a) {
        std::int32_t k, f;
        split<Positive>(a, k, f);
        return read(R, w, k, f);
    }
    static std::int32_t read(const std::int32_t* R, std::int32_t w, std::int32_t k,
                             std::int32_t f) {
        std::int64_t sum =
            std::int64_t(R[(w + k + 1) & MASK]) * f + std::int64_t(R[(w + k) & MASK]) * (ONE - f);
        return s(std::uint32_t(sum >> 14));
    }
};
template <bool Positive = false> struct Tap_Nshift {
    static std::int32_t at(const std::int32_t* R, std::int32_t w, std::int32_t a) {
        std::int32_t k, f;
        split<Positive>(a, k, f);
        return s(u(R[(w + k + 1) & MASK] >> 14) * u(f) + u(R[(w + k) & MASK] >> 14) * u(ONE - f));
    }
};

} // namespace

std::int32_t ZT_Effect_Shift::tap(const std::int32_t* R, std::int32_t w, std::int32_t a) {
    return Tap_Shift<>::at(R, w, a);
}
std::int32_t ZT_Effect_Nshift::tap(const std::int32_t* R, std::int32_t w, std::int32_t a) {
    return Tap_Nshift<>::at(R, w, a);
}

std::int32_t ZT_Effect_Shift::delay(std::uint32_t W, std::int32_t speed) {
    return ZT_trunc(double(W) / (1.0 - double(speed) * 0x1p-14));
}

namespace {

// Writes the inputs into the ring and reads both points for each of them. Serial: every
// sample moves the write slot and the phase, and reads what the samples before it wrote.
template <class Tap> void read_points(Block& b, const std::int32_t* x, std::int32_t n, Scratch& t) {
    std::int32_t* X = b.X;
    std::int32_t w = b.w, p = b.p;
    const std::int32_t speed = b.speed;
    const std::uint32_t W = b.W;
    for (std::int32_t j = 0; j < n; ++j) {
        w = (w - 1) & MASK;
        X[w] = x[j];
        p = s(u(p) + u(speed));
        // One wrap: up by W when negative, else down by W when at or past it (unsigned).
        p = p < 0 ? s(u(p) + W) : u(p) >= W ? s(u(p) - W) : p;
        t.p[j] = p;
        t.u[j] = Tap::at(X, w, p);
        t.v[j] = Tap::at(X, w, s(u(p) + W));
    }
    b.w = w;
    b.p = p;
}

// ZT_trunc inline, for the loops: the values converted here are finite (the two windows
// are never both 0, so the normalisation stays finite), so only the clamp remains.
inline std::int32_t trunc_finite(double r) {
    return std::int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The window angle pi·p / 2W. When 2W is a power of two the division is the exact
// multiplication by its inverse, which gives the same bits and costs far less.
template <bool Pow2> inline double angle(std::int32_t p, double twoW, double inverse) {
    if constexpr (Pow2) return PI * double(p) * inverse;
    return PI * double(p) / twoW;
}

// The squared sine windows of the phase p: w1 = sin²(pi·p / 2W), w2 = sin²(pi·(p + W) / 2W).
template <bool Pow2>
inline void windows_of(std::int32_t p, std::uint32_t W, double twoW, double inverse, double& w1,
                       double& w2) {
    double s1 = ZT_sine(angle<Pow2>(p, twoW, inverse));
    double s2 = ZT_sine(angle<Pow2>(s(u(p) + W), twoW, inverse));
    w1 = s1 * s1, w2 = s2 * s2;
}

// Shift's normalisation of the sum a: the stronger point gets weight one (ga = a / strong,
// by its inverse) and the weaker its relative weight c.
inline void normalise(double w1, double w2, double a, double& ga, double& c) {
    bool second = w1 < w2;
    double strong = second ? w2 : w1, weak = second ? w1 : w2;
    ga = 1.0 / strong * a;
    c = weak / strong;
}

// The squared sine windows and the weighted sum a = u·w1 + v·w2; no sample depends on
// another, so the loop vectorizes. Shift keeps g·a and c for the echo pass; Nshift writes
// a truncated.
template <bool Echo, bool Pow2>
[[gnu::always_inline]] inline void windows(const Block& b, Scratch& t, std::int32_t* y,
                                           std::int32_t n) {
    const double twoW = b.twoW, inverse = 1.0 / b.twoW;
    for (std::int32_t j = 0; j < n; ++j) {
        double w1, w2;
        windows_of<Pow2>(t.p[j], b.W, twoW, inverse, w1, w2);
        double a = double(t.u[j]) * w1 + double(t.v[j]) * w2;
        if constexpr (Echo)
            normalise(w1, w2, a, t.ga[j], t.c[j]);
        else
            y[j] = trunc_finite(a);
    }
}

// The window loop compiled twice: for SSE2, which every x86 processor that runs the
// framework has, and for AVX2, twice as wide. Both perform the same IEEE operations in
// the same order (no fused ones), so they give the same bits; the wider one is taken when
// the processor has it.
template <bool Echo, bool Pow2>
void windows_sse2(const Block& b, Scratch& t, std::int32_t* y, std::int32_t n) {
    windows<Echo, Pow2>(b, t, y, n);
}
template <bool Echo, bool Pow2>
[[gnu::target("avx2")]] void windows_avx2(const Block& b, Scratch& t, std::int32_t* y,
                                          std::int32_t n) {
    windows<Echo, Pow2>(b, t, y, n);
}

// Shift's output: r = g·a - c·e, e read from the output ring D units back before this
// output is stored. Serial: an echo may be a sample written earlier in the same pass.
void echo(std::int32_t w, std::int32_t* Y, std::int32_t D, const Scratch& t, std::int32_t* y,
          std::int32_t n) {
    std::int32_t k, f; // the delay is the same for the whole block: split once
    split<false>(D, k, f);
    for (std::int32_t j = 0; j < n; ++j) {
        w = (w - 1) & MASK;
        double e = Tap_Shift<>::read(Y, w, k, f);
        std::int32_t r = trunc_finite(t.ga[j] - t.c[j] * e);
        Y[w] = r;
        y[j] = r;
    }
}

template <bool Echo, bool Pow2, bool Avx2, bool InRange>
void shift_block(Block& b, std::int32_t* Y, const std::int32_t* x, std::int32_t* y,
                 std::int32_t n) {
    using Tap = std::conditional_t<Echo, Tap_Shift<InRange>, Tap_Nshift<InRange>>;
    Scratch t;
    for (std::int32_t at = 0; at < n; at += CHUNK) {
        std::int32_t m = std::min(CHUNK, n - at), w = b.w;
        read_points<Tap>(b, x + at, m, t);
        if constexpr (Avx2)
            windows_avx2<Echo, Pow2>(b, t, y + at, m);
        else
            windows_sse2<Echo, Pow2>(b, t, y + at, m);
        if constexpr (Echo) echo(w, Y, b.D, t, y + at, m);
    }
}

// Indexed by whether there is an output ring (Shift), whether 2W is a power of two,
// whether the processor has AVX2 and whether the phase stays in range for the whole block.
template <std::size_t I> constexpr Routine routine_at() {
    return &shift_block<(I & 8) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>;
}
template <std::size_t... I>
constexpr std::array<Routine, sizeof...(I)> all_routines(std::index_sequence<I...>) {
    return {routine_at<I>()...};
}
constexpr auto routines = all_routines(std::make_index_sequence<16>{});

// Whether p stays in 0 .. W-1 through the block, with p + W and all sums below 2^31: then
// every delay is non-negative.
bool in_range(std::int32_t p, std::int32_t speed, std::uint32_t W) {
    const std::int64_t w = W;
    return W <= (1u << 30) && p >= 0 && p < w && speed >= -w && speed <= w;
}

} // namespace

std::int32_t zt_shift::exact_output(std::int32_t p, std::uint32_t W, double twoW, double u,
                                    double v, double e, bool echo) {
    double w1, w2;
    windows_of<false>(p, W, twoW, 0.0, w1, w2);
    double a = u * w1 + v * w2;
    if (!echo) return trunc_finite(a);
    double ga, c;
    normalise(w1, w2, a, ga, c);
    return trunc_finite(ga - c * e);
}

void zt_shift::redo(const Block& b, Pass& t, const Series* s, std::int32_t m, bool echo) {
    for (std::int32_t word = 0; word * 64 < m; ++word)
        for (std::uint64_t open = t.open[word]; open; open &= open - 1) {
            const std::int32_t j = word * 64 + __builtin_ctzll(open);
            if (j >= m) break;
            const std::int32_t p = s ? s->first + j * b.speed : t.p[j], w = (t.w0 - 1 - j) & MASK;
            auto read = echo ? ZT_Effect_Shift::tap : ZT_Effect_Nshift::tap;
            const double u = read(b.X, w, p), v = read(b.X, w, p + std::int32_t(b.W));
            const double e = echo ? ZT_Effect_Shift::tap(t.Y, w, b.D) : 0.0;
            t.out[j] = exact_output(p, b.W, b.twoW, u, v, e, echo);
        }
}

const ZT_Effect_Shifter::Level ZT_Effect_Shifter::best = !zt_cpu::avx2_fma() ? SSE2
                                                         : zt_cpu::avx512()  ? AVX512
                                                                             : AVX2;
ZT_Effect_Shifter::Level ZT_Effect_Shifter::level = best;

const ZT_Row ZT_Effect_Shift::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Shift>), ZT_ROW(ZT_Effect_Shifter, i),
    ZT_ROW(ZT_Effect_Shifter, o),           ZT_ROW(ZT_Effect_Shifter, s),
    ZT_ROW(ZT_Effect_Shifter, p),           ZT_ROW_BASE(ZT_Effect),
};

const ZT_Row ZT_Effect_Nshift::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Nshift>),
    ZT_ROW(ZT_Effect_Shifter, i),
    ZT_ROW(ZT_Effect_Shifter, o),
    ZT_ROW(ZT_Effect_Shifter, s),
    ZT_ROW(ZT_Effect_Shifter, p),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Shifter::run(std::int32_t* Y) {
    ZT_View v[2];
    std::int32_t n = take({i, o}, v);
    if (!n) return;
    const std::int32_t p0 = p.load(std::memory_order_relaxed);
    const std::uint32_t cyc = W.load(std::memory_order_relaxed);
    const std::int32_t speed = s.load(std::memory_order_relaxed);
    // 2W a power of two; W at least one sample (so also a whole number of samples).
    const bool echo = Y != nullptr, pow2 = (cyc & (cyc - 1)) == 0 && cyc >= ONE;
    const std::int32_t D = echo ? ZT_Effect_Shift::delay(cyc, speed) : 0;
    Block b{X, w, p0, speed, cyc, double(2 * std::uint64_t(cyc)), D};
    const Level l = level;
    const bool wide = l >= AVX2;
    const std::size_t at = echo * 8u + pow2 * 4u + wide * 2u + in_range(p0, speed, cyc);
    if (wide && lanes_fit(p0, speed, cyc, echo, D))
        lanes_routines[l >= AVX512][echo * 2u + pow2](b, Y, v[0].s, v[1].s, n);
    else
        routines[at](b, Y, v[0].s, v[1].s, n);
    w = b.w;
    // A phase that a command set during the block wins over the one processing reached.
    std::int32_t expected = p0;
    p.compare_exchange_strong(expected, b.p, std::memory_order_relaxed);
}

void ZT_Effect_Shift::process() {
    run(Y);
}
void ZT_Effect_Nshift::process() {
    run(nullptr);
}

std::uint32_t ZT_Effect_Shifter::cycle(std::int32_t clock) {
    if (clock <= 0) return 0;
    return std::uint32_t(std::min<std::uint64_t>((std::uint64_t(clock) << 23) / 48000, INT32_MAX));
}

void ZT_Effect_Shifter::clockChanged() {
    if (std::uint32_t c = cycle(clock)) W.store(c, std::memory_order_relaxed);
}

void ZT_Effect_Shifter::reset() {
    std::memset(X, 0, sizeof X);
}
void ZT_Effect_Shift::reset() {
    ZT_Effect_Shifter::reset();
    std::memset(Y, 0, sizeof Y);
}

ZT_value ZT_Effect_Shifter::m_i(ZT_Effect_Shifter& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Shifter::m_o(ZT_Effect_Shifter& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Shifter::m_s(ZT_Effect_Shifter& self, ZT_value v) {
    return ZT_int_param(self.s, v);
}
ZT_value ZT_Effect_Shifter::m_p(ZT_Effect_Shifter& self, ZT_value v) {
    return ZT_int_param(self.p, v);
}
