#include "Shift.h"

#include "Blocks.h"
#include "Num.h"
#include "Sine.h"

#include <algorithm>
#include <cstring>

namespace {

using zt_blocks::s;
using zt_blocks::u;

constexpr std::int32_t MASK = ZT_Effect_Shifter::RING - 1;
constexpr std::int32_t ONE = 16384; // one sample in ring positions (14 fractional bits)
constexpr double PI = 3.141592653589793;
// Samples per pass: the scratch of one pass stays small and on the stack.
constexpr std::int32_t CHUNK = 256;

// What one pass carries from the integer part to the floating-point part and back.
struct Scratch {
    std::int32_t p1[CHUNK], p2[CHUNK]; // the two read points' delays
    double u[CHUNK], v[CHUNK];         // the samples read there
    double ga[CHUNK], c[CHUNK];        // Shift: the normalised sum and the echo weight
};

// The settings and the running state of one block, in locals.
struct Block {
    std::int32_t* X;
    std::int32_t w, p, speed;
    std::uint32_t W;
    double twoW;
};

} // namespace

// k = a / 16384 toward zero and f = a - 16384k, with the sign of a; |16384k| ≤ |a|.
std::int32_t ZT_Effect_Shift::tap(const std::int32_t* R, std::int32_t w, std::int32_t a) {
    std::int32_t k = a / ONE, f = a - k * ONE;
    std::int64_t sum =
        std::int64_t(R[(w + k + 1) & MASK]) * f + std::int64_t(R[(w + k) & MASK]) * (ONE - f);
    return zt_blocks::s(std::uint32_t(sum >> 14));
}

std::int32_t ZT_Effect_Nshift::tap(const std::int32_t* R, std::int32_t w, std::int32_t a) {
    std::int32_t k = a / ONE, f = a - k * ONE;
    return zt_blocks::s(u(R[(w + k + 1) & MASK] >> 14) * u(f) + u(R[(w + k) & MASK] >> 14) * u(ONE - f));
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
        std::int32_t q = s(u(p) + W);
        t.p1[j] = p;
        t.p2[j] = q;
        t.u[j] = Tap::tap(X, w, p);
        t.v[j] = Tap::tap(X, w, q);
    }
    b.w = w;
    b.p = p;
}

// The squared sine windows and the weighted sum a = u·w1 + v·w2; no sample depends on
// another, so the loop vectorizes. Shift keeps g·a and c for the echo pass; Nshift writes
// a truncated.
template <bool Echo> void windows(const Block& b, Scratch& t, std::int32_t* y, std::int32_t n) {
    const double twoW = b.twoW;
    for (std::int32_t j = 0; j < n; ++j) {
        double s1 = ZT_sine(PI * double(t.p1[j]) / twoW);
        double s2 = ZT_sine(PI * double(t.p2[j]) / twoW);
        double w1 = s1 * s1, w2 = s2 * s2;
        double a = t.u[j] * w1 + t.v[j] * w2;
        if constexpr (Echo) {
            // The stronger point gets weight one; the weaker its relative weight c.
            bool second = w1 < w2;
            double strong = second ? w2 : w1, weak = second ? w1 : w2;
            t.ga[j] = 1.0 / strong * a;
            t.c[j] = weak / strong;
        } else {
            y[j] = ZT_trunc(a);
        }
    }
}

// Shift's output: r = g·a - c·e, e read from the output ring D units back before this
// output is stored. Serial: an echo may be a sample written earlier in the same pass.
void echo(std::int32_t w, std::int32_t* Y, std::int32_t D, const Scratch& t, std::int32_t* y,
          std::int32_t n) {
    for (std::int32_t j = 0; j < n; ++j) {
        w = (w - 1) & MASK;
        double e = ZT_Effect_Shift::tap(Y, w, D);
        std::int32_t r = ZT_trunc(t.ga[j] - t.c[j] * e);
        Y[w] = r;
        y[j] = r;
    }
}

template <bool Echo>
void shift_block(Block& b, std::int32_t* Y, const std::int32_t* x, std::int32_t* y,
                 std::int32_t n) {
    using Tap = std::conditional_t<Echo, ZT_Effect_Shift, ZT_Effect_Nshift>;
    const std::int32_t D = Echo ? ZT_Effect_Shift::delay(b.W, b.speed) : 0;
    Scratch t;
    for (std::int32_t at = 0; at < n; at += CHUNK) {
        std::int32_t m = std::min(CHUNK, n - at), w = b.w;
        read_points<Tap>(b, x + at, m, t);
        windows<Echo>(b, t, y + at, m);
        if constexpr (Echo) echo(w, Y, D, t, y + at, m);
    }
}

} // namespace

const ZT_Row ZT_Effect_Shift::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Shift>), ZT_ROW(ZT_Effect_Shifter, i),
    ZT_ROW(ZT_Effect_Shifter, o),           ZT_ROW(ZT_Effect_Shifter, s),
    ZT_ROW(ZT_Effect_Shifter, p),           ZT_ROW_BASE(ZT_Effect),
};

const ZT_Row ZT_Effect_Nshift::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Nshift>), ZT_ROW(ZT_Effect_Shifter, i),
    ZT_ROW(ZT_Effect_Shifter, o),            ZT_ROW(ZT_Effect_Shifter, s),
    ZT_ROW(ZT_Effect_Shifter, p),            ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Shifter::run(std::int32_t* Y) {
    ZT_View v[2];
    std::int32_t n = take({i, o}, v);
    if (!n) return;
    const std::int32_t p0 = p.load(std::memory_order_relaxed);
    const std::uint32_t cyc = W.load(std::memory_order_relaxed);
    Block b{X, w, p0, s.load(std::memory_order_relaxed), cyc, double(2 * std::uint64_t(cyc))};
    if (Y)
        shift_block<true>(b, Y, v[0].s, v[1].s, n);
    else
        shift_block<false>(b, nullptr, v[0].s, v[1].s, n);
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
