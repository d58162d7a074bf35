// The pitch shifters' block as whole-pass vector loops. A pass of up to PASS samples (LONG
// for the passes for AVX-512 where the series allows):
//
// 1. the pass's input goes into the ring (every read point of the pass lies behind it);
// 2. the phases (where the series serves, the phase does not wrap and only the slots are
//    kept) and the ring slots of both read points, eight samples at a time;
// 3. Shift: the output ring's samples that the echo reads are copied out, in time order
//    (the echo is at least a pass long, so they are all older than the pass);
// 4. the samples read (a 64-bit load of each read point's slot pair), the echo, the weights
//    and the output, four samples at a time; the few samples that this cannot decide are
//    redone one by one;
// 5. Shift: the output goes into the output ring.
//
// For AVX-512, Shift's smooth passes (below) do 2 to 4 as one loop, eight samples at a time
// (Shift_avx512.cpp), with the same r.
//
// The output is the per-sample algorithm's, bit for bit, though most samples are not made
// by its arithmetic. The interpolated reads are: in doubles, where every product and sum is
// exact. The weights are not. With the windows w1 = sin²θ and w2 = cos²θ (θ = pi·p / 2W)
// and the weaker point's share h = min(p, W - p) / W of the cycle, the normalised sum is
//
//     g·a - c·e = S + T·(O - e),   T = weak / strong = sin²(pi·h/2) / (1 - sin²(pi·h/2)),
//
// S the stronger point's sample and O the weaker one's (Nshift: a = S + weak·(O - S)): one
// polynomial in h² gives the weak window, one division T, and no sine is taken. Most of
// Shift's passes need not even that: where the phase moves slowly, does not wrap and stays
// on one side of W/2, h moves linearly over the pass, the stronger point is the same
// throughout, and T is a Taylor series in the sample's place (series). This r differs from
// the algorithm's r' by far less than DECIDE. The algorithm's windows are within about
// 3·10^-15 of the true ones, and its r' moves by at most 2^34 per unit of either window
// (|u|, |v|, |e| < 2^31, strong ≥ 1/2): about 10^-4 in all, with its own roundings. r is
// closer to the true value: its T is within 10^-15 of the true one by the polynomial, the
// division and h's own rounding, within 2^-47 and some roundings by the series, which over
// |O - e| < 2^32 moves r by at most about 2^-15. (Over 1.4·10^8 random phases, cycle
// lengths and samples, |r - r'| was at most 8.6·10^-6 with the polynomial.) So where
// r - DECIDE and r + DECIDE truncate to the same integer, that integer is the algorithm's
// output; the other samples, about one in a thousand, are redone with the algorithm's own
// arithmetic (exact_output). A still phase of 0 would make every r an integer, on a step of
// the truncation, so lanes_fit leaves speed 0 to the per-sample routine.
//
// The vectors are GCC's vector extensions; every function of the passes is built for AVX2
// and FMA (LANES), so that vectors pass only between functions built alike.
#include "Shift_block.h"
#include "Shift_rings.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace zt_shift {
namespace {

using rings::into_ring;
using rings::mirror;
using rings::out_of_ring;
using std::int32_t;
using std::int64_t;

#define LANES [[gnu::always_inline, gnu::target("avx2,fma")]] inline

// Lanes of four doubles, of four 64-bit words (masks), of four and of eight 32-bit integers
// (samples, phases, slot pairs).
typedef double D4 __attribute__((vector_size(32)));
typedef int64_t Q4 __attribute__((vector_size(32)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef int32_t I8 __attribute__((vector_size(32)));

// Loads and stores of whole vectors anywhere in memory.
template <class V, class E> LANES V load(const E* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <class V, class E> LANES void store(E* at, V v) {
    std::memcpy(at, &v, sizeof v);
}

// mask ? a : b, lane by lane, for masks of all ones or all zeros.
LANES D4 pick(Q4 mask, D4 a, D4 b) {
    return mask ? a : b;
}
// a·b + c with one rounding.
LANES D4 fma(D4 a, D4 b, D4 c) {
    return _mm256_fmadd_pd(a, b, c);
}
// Exact conversion of each lane, written lane by lane: the compiler makes one instruction of
// it, which it does not for a whole-vector conversion to wider lanes.
LANES D4 widen(I4 v) {
    return D4{double(v[0]), double(v[1]), double(v[2]), double(v[3])};
}
// The newer (first) and older (second) samples of the slot pairs at four ring slots: each
// pair loaded as one 64-bit word into half of a 128-bit vector, then shuffles within 128
// bits (one across the halves of a 256-bit vector is slow on some processors).
struct Pairs {
    I4 newer, older;
};
LANES Pairs pairs_at(const int32_t* X, const int32_t* slot) {
    // A pair of samples, loaded as one word from wherever it lies.
    typedef double Pair __attribute__((may_alias, aligned(4)));
    auto pair = [X, slot](int k) { return *reinterpret_cast<const Pair*>(X + slot[k]); };
    const I4 lo = I4(_mm_set_pd(pair(1), pair(0))), hi = I4(_mm_set_pd(pair(3), pair(2)));
    return {__builtin_shufflevector(lo, hi, 0, 2, 4, 6),
            __builtin_shufflevector(lo, hi, 1, 3, 5, 7)};
}

// The weights of the older and the newer sample of a slot pair for the fraction f (a double
// holding an integer 0 .. 16383): Shift f / 2^14 and 1 - f / 2^14, Nshift f and 16384 - f.
struct Weights {
    D4 older, newer;
};
template <bool Echo> LANES Weights weights_of(D4 f) {
    if constexpr (Echo) f *= 0x1p-14;
    return {f, (Echo ? 1.0 : double(ONE)) - f};
}

// The interpolated read of a slot pair: the newer sample r0, the older r1. Shift:
// floor((r1·f + r0·(16384 - f)) / 2^14), exact in doubles: both products are multiples of
// 2^-14 below 2^31 and their sum one below 2^32, 46 bits at most. Nshift: the samples lose
// their low 14 bits first; the sum never leaves the 32-bit range, so it too is exact.
template <bool Echo> LANES D4 tap(I4 r0, I4 r1, Weights k) {
    if constexpr (Echo) {
        return _mm256_floor_pd(fma(widen(r1), k.older, widen(r0) * k.newer));
    } else {
        D4 h0 = widen(r0 >> 14), h1 = widen(r1 >> 14);
        return fma(h1, k.older, h0 * k.newer);
    }
}

// The weak window sin²(pi·h/2) for 0 ≤ h ≤ 1/2, as z·P(z) with z = h²: P is a Chebyshev
// fit of sin²(pi·√z/2) / z on 0 .. 1/4, within 10^-17 of it there, evaluated in pairs of
// terms (a shorter chain than one term after the other).
LANES D4 terms(D4 z, double c0, double c1) {
    return fma(D4{} + c1, z, D4{} + c0);
}
LANES D4 weak_window(D4 h) {
    const D4 z = h * h, z2 = z * z, z4 = z2 * z2;
    D4 a0 = terms(z, 0x1.3bd3cc9be45dep+1, -0x1.03c1f081b5a9fp+1);
    D4 a1 = terms(z, 0x1.55d3c7e3c9051p-1, -0x1.e1f5068620bcbp-4);
    D4 a2 = terms(z, 0x1.a6d1f12b0bef2p-7, -0x1.f9d2c1f3b2167p-11);
    D4 a3 = terms(z, 0x1.b6a6feabe52e9p-15, -0x1.179a329ef4140p-19);
    return z * fma(fma(a3, z2, a2), z4, fma(a1, z2, a0));
}

// Shift's echo of the four samples from j: the output ring read at the echo delay.
LANES D4 echo_at(const Pass& t, int32_t j, Weights k) {
    return tap<true>(load<I4>(t.e + j + 1), load<I4>(t.e + j), k);
}

// The slots of both read points of the eight samples from j: w the slots the samples are
// written to, p the phases.
LANES void store_slots(Pass& t, int32_t j, I8 w, I8 p, int32_t W) {
    store(t.iu + j, (w + (p >> 14)) & MASK);
    store(t.iv + j, (w + ((p + W) >> 14)) & MASK);
}

// One wrap of each phase into 0 .. W-1.
LANES I8 wrap(I8 p, int32_t W) {
    return p + ((p < 0) & W) - ((p >= W) & W);
}

// The phases and the slots of both read points for `count` samples (whole vectors): the
// phases go on from p with one wrap per vector of eight samples (8·|s| ≤ W), as they do with
// one wrap per sample. Answers the phase of sample m - 1.
LANES int32_t phases(const Block& b, int32_t w0, int32_t m, int32_t count, Pass& t) {
    const int32_t W = int32_t(b.W);
    const I8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
    I8 p = wrap(b.p + b.speed * (lane + 1), W);
    I8 w = (w0 - 1) - lane;
    for (int32_t j = 0; j < count; j += 8) {
        store(t.p + j, p);
        store_slots(t, j, w, p, W);
        p = wrap(p + 8 * b.speed, W);
        w -= 8;
    }
    return t.p[m - 1];
}

// The slots of both read points for a pass in which the phase does not wrap, from the
// phase `first` of its first sample on.
LANES void straight_slots(const Block& b, int32_t w0, int32_t first, int32_t count, Pass& t) {
    const int32_t W = int32_t(b.W);
    const I8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
    I8 p = first + b.speed * lane;
    I8 w = (w0 - 1) - lane;
    for (int32_t j = 0; j < count; j += 8) {
        store_slots(t, j, w, p, W);
        p += 8 * b.speed;
        w -= 8;
    }
}

// The samples read at both points and (Shift) the echo, and which point is the stronger,
// for the pass's `count` samples (whole vectors).
template <bool Echo, bool Pow2> LANES void reads(const Block& b, Pass& t, int32_t count) {
    const int32_t W = int32_t(b.W);
    const Weights echo = weights_of<true>(D4{} + double(t.fD));
    const D4 per_cycle = D4{} + 1.0 / double(b.W);
    const D4 half = D4{} + 0.5, one = D4{} + 1.0;
    int32_t j = 0;
    for (; j < count; j += 4) {
        I4 p = load<I4>(t.p + j);
        const Pairs up = pairs_at(b.X, t.iu + j), vp = pairs_at(b.X, t.iv + j);
        // W a power of two (of at least one sample) is a whole number of samples: both
        // points have the same fraction.
        const Weights fu = weights_of<Echo>(widen(p & (ONE - 1)));
        const Weights fv = Pow2 ? fu : weights_of<Echo>(widen((p + W) & (ONE - 1)));
        D4 u = tap<Echo>(up.newer, up.older, fu), v = tap<Echo>(vp.newer, vp.older, fv);
        // The first point is the weaker in the first half of the cycle.
        D4 c = widen(p) * per_cycle;
        Q4 first_weak = c < half;
        D4 S = pick(first_weak, v, u), O = pick(first_weak, u, v);
        store(t.h + j, pick(first_weak, c, one - c));
        store(t.S + j, S);
        if constexpr (Echo)
            store(t.d + j, O - echo_at(t, j, echo));
        else
            store(t.d + j, O - S);
    }
}

// The weaker point's weight: T (Shift) or the weak window (Nshift), for `count` samples
// (whole vectors). A loop of its own: its long chain of dependent operations would leave
// too few samples in flight in one loop with the output's.
template <bool Echo> LANES void weights(Pass& t, int32_t count) {
    const D4 one = D4{} + 1.0;
    for (int32_t j = 0; j < count; j += 4) {
        D4 weak = weak_window(load<D4>(t.h + j));
        store(t.k + j, Echo ? weak / (one - weak) : weak);
    }
}

// Sample j's output, r truncated, and whether it is decided: ZT_trunc of both ends of
// r ± DECIDE. Converted, a value beyond the 32-bit range gives -2^31 whatever its sign;
// such a sample is left undecided too.
LANES void decide(Pass& t, int32_t j, D4 r) {
    const D4 margin = D4{} + DECIDE;
    I4 y0 = I4(_mm256_cvttpd_epi32(r - margin)), y1 = I4(_mm256_cvttpd_epi32(r + margin));
    const __m128i beyond = _mm_cmpeq_epi32(__m128i(y1), _mm_set1_epi32(INT32_MIN));
    const __m128i decided = _mm_andnot_si128(beyond, _mm_cmpeq_epi32(__m128i(y0), __m128i(y1)));
    store(t.out + j, y1);
    mark_open(t, j, ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(decided))) & 0xF);
}

// The output r = S + T·(O - e) (Shift) or S + weak·(O - S) (Nshift), for `count` samples
// (whole vectors).
LANES void outputs(Pass& t, int32_t count) {
    for (int32_t j = 0; j < count; j += 4)
        decide(t, j, fma(load<D4>(t.k + j), load<D4>(t.d + j), load<D4>(t.S + j)));
}

// Shift's weight T = tan²(x), x = pi·h/2, over a pass in which h moves linearly, as a
// Taylor series in the sample's distance q from the pass's middle: T = sum of a_k·q^k,
// a_k = Q_k(tan x0)·step^k with x0 the middle's angle and step the angle's change per sample.
// Q_k = T^(k) / k! as a polynomial in t = tan x (q_0 = t², q_k+1 = q_k'·(1 + t²)), here by
// its coefficients of t^(k mod 2), t^(k mod 2 + 2), ... up to t^(k + 2).
constexpr double SERIES[TERMS][5] = {
    {0, 1},
    {2, 2},
    {1, 4, 3},
    {8.0 / 3, 20.0 / 3, 4},
    {2.0 / 3, 17.0 / 3, 10, 5},
    {34.0 / 15, 154.0 / 15, 14, 6},
    {17.0 / 45, 248.0 / 45, 84.0 / 5, 56.0 / 3, 7},
    {496.0 / 315, 704.0 / 63, 128.0 / 5, 24, 8},
};
// A series of N terms stops after q^(N-1). For h ≤ 1/2 (t ≤ 1) what it leaves out is at
// most Q_N(1)·|step·q|^N (the remainder's bound by the derivative; Q_N has no negative
// coefficient), which |step·q| ≤ REACH[N - FEWEST] keeps below 2^-47. A pass takes the
// fewest terms that its reach allows. (At 48000 Hz and a speed of -300, |step·q| is at most
// 0.0041 in a pass of 128 samples, seven terms, and 0.0076 in one of 256, eight.)
constexpr int FEWEST = 5;
constexpr double REACH[TERMS - FEWEST + 1] = {7.3e-4, 2.29e-3, 5.18e-3, 9.5e-3};
// The farthest any lane of a pass of at most `pass` samples is from its middle.
constexpr int32_t farthest(int32_t pass) {
    return pass / 2 + 8;
}

// What the series of a block's passes share: the powers of the angle's change per sample,
// step = pi/2 · s/W while the first point is the weaker (power[0]) and -step while it is
// the stronger (power[1]), 1/W, and how many terms the passes take (none when the phase
// moves too fast).
struct Powers {
    double power[2][TERMS];
    double per_cycle;
    int terms;
};
// The angle's change per sample while the first point is the weaker.
LANES double step_of(const Block& b) {
    return PI / 2 * double(b.speed) / double(b.W);
}
// How many terms passes of at most `pass` samples take (0: too many).
LANES int terms_of(double step, int32_t pass) {
    const double reach = std::abs(step) * farthest(pass);
    int terms = 0;
    for (int n = TERMS; n >= FEWEST; --n) // unrolled, so without branches
        terms = reach <= REACH[n - FEWEST] ? n : terms;
    return terms;
}
LANES Powers powers(const Block& b, double step, int terms) {
    Powers s{};
    double power = 1;
    for (int k = 0; k < TERMS; ++k, power *= step) // the odd powers of -step: negated, exactly
        s.power[0][k] = power, s.power[1][k] = k % 2 ? -power : power;
    s.per_cycle = 1.0 / double(b.W);
    s.terms = terms;
    return s;
}

// Whether Shift's pass of m samples from phase p on (the phase before its first sample) can
// take T from a series, and the series: the phase does not wrap within the pass, it stays
// on one side of W/2 (clear of it, so that every sample's c < 1/2 answers the same), and it
// moves slowly enough for eight terms at most. The coefficients four at a time: Q_k(t) by
// Horner's rule in t² over the table's columns (zeros past each row's end, which leave the
// sum as it would be without them), times t for odd k, times the power.
LANES bool series(const Block& b, const Powers& power, int32_t p, int32_t m, Series& s) {
    const int64_t W = b.W, speed = b.speed, first = p + speed, last = p + m * speed;
    const int64_t lo = std::min(first, last), hi = std::max(first, last);
    if (!power.terms || lo < 0 || hi >= W) return false; // too fast, or the phase wraps
    if (2 * hi + 2 < W)
        s.first_weak = true;
    else if (2 * lo > W + 2)
        s.first_weak = false;
    else
        return false;
    s.terms = power.terms;
    const int64_t middle = m / 2, at = first + middle * speed;
    const double h = double(s.first_weak ? at : W - at) * power.per_cycle;
    const double weak = weak_window(D4{} + h)[0], tt = weak / (1 - weak);
    // The instruction itself: tt is never negative, and no library call is wanted here.
    const double tan = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(tt)));
    const D4 odd = {1, tan, 1, tan};
    const double* of = power.power[!s.first_weak];
    for (int k = 0; k < TERMS; k += 4) {
        D4 q{};
        for (int i = 4; i >= 0; --i)
            q = fma(q, D4{} + tt,
                    D4{SERIES[k][i], SERIES[k + 1][i], SERIES[k + 2][i], SERIES[k + 3][i]});
        store(s.a + k, q * odd * load<D4>(of + k));
    }
    s.middle = double(middle);
    s.first = int32_t(first);
    return true;
}

// Shift's samples read and echo for a pass whose stronger point is the same throughout:
// S and O straight from their points' slots and fractions, with no choice per sample.
template <bool Pow2>
LANES void reads_known(const Block& b, Pass& t, int32_t count, const Series& s) {
    const int32_t W = int32_t(b.W), s_off = s.first_weak ? W : 0, o_off = W - s_off;
    const int32_t *strong = s.first_weak ? t.iv : t.iu, *weak = s.first_weak ? t.iu : t.iv;
    const Weights echo = weights_of<true>(D4{} + double(t.fD));
    I4 p = s.first + b.speed * I4{0, 1, 2, 3};
    for (int32_t j = 0; j < count; j += 4, p += 4 * b.speed) {
        const Weights ks = weights_of<true>(widen((p + s_off) & (ONE - 1)));
        const Weights ko = Pow2 ? ks : weights_of<true>(widen((p + o_off) & (ONE - 1)));
        const Pairs sp = pairs_at(b.X, strong + j), op = pairs_at(b.X, weak + j);
        const D4 O = tap<true>(op.newer, op.older, ko);
        store(t.S + j, tap<true>(sp.newer, sp.older, ks));
        store(t.d + j, O - echo_at(t, j, echo));
    }
}

// The series' first N terms at q: pairs of terms a_k + a_k+1·q, summed in powers of q².
template <int N> LANES D4 series_at(const D4* a, D4 q) {
    const D4 q2 = q * q;
    D4 T = N % 2 ? a[N - 1] : fma(a[N - 1], q, a[N - 2]);
#pragma GCC unroll 4
    for (int k = N % 2 ? N - 2 : N - 3; k > 0; k -= 2)
        T = fma(T, q2, fma(a[k], q, a[k - 1]));
    return T;
}

// Shift's output with T from the series' first N terms, for `count` samples (whole
// vectors).
template <int N> LANES void outputs_series(Pass& t, int32_t count, const Series& s) {
    D4 a[N];
    for (int k = 0; k < N; ++k)
        a[k] = D4{} + s.a[k];
    D4 q = D4{0, 1, 2, 3} - s.middle;
    for (int32_t j = 0; j < count; j += 4, q += 4)
        decide(t, j, fma(series_at<N>(a, q), load<D4>(t.d + j), load<D4>(t.S + j)));
}
LANES void outputs_series(Pass& t, int32_t count, const Series& s) {
    switch (s.terms) {
    case 5: return outputs_series<5>(t, count, s);
    case 6: return outputs_series<6>(t, count, s);
    case 7: return outputs_series<7>(t, count, s);
    default: return outputs_series<8>(t, count, s);
    }
}

// Shift's smooth pass with the loops above: the slots stored, then the reads and the output.
template <bool Pow2> LANES void smooth(const Block& b, Pass& t, const Series& s, int32_t count) {
    straight_slots(b, t.w0, s.first, count, t);
    reads_known<Pow2>(b, t, count, s);
    outputs_series(t, count, s);
}

// Wide: Shift's smooth passes go to the pass for AVX-512 where the speed allows (as every
// smooth pass's does that lanes_fit lets through).
template <bool Echo, bool Pow2, bool Wide>
LANES void lanes_block(Block& b, int32_t* Y, const int32_t* x, int32_t* y, int32_t n) {
    const int32_t kD = b.D >> 14;
    const bool wide = Wide && std::abs(b.speed) < ONE;
    const double step = step_of(b);
    const bool long_fits = wide && kD >= LONG && terms_of(step, LONG) &&
                           (2 * int64_t(b.W) - 1) / ONE + 1 + LONG + 8 < ZT_Effect_Shifter::RING;
    const int32_t pass = long_fits ? LONG : PASS;
    const Powers power = Echo ? powers(b, step, terms_of(step, pass)) : Powers{};
    // The echo reads output at least kD samples old: a pass of at most kD samples reads
    // only output from before it.
    const int32_t most = Echo ? std::min(pass, kD) : pass;
    Pass t;
    t.Y = Y;
    t.fD = b.D & (ONE - 1);
    for (int32_t at = 0; at < n;) {
        const int32_t m = std::min(most, n - at), w0 = b.w, top = (w0 - 1) & MASK;
        Series series_T;
        const bool smooth_T = Echo && series(b, power, b.p, m, series_T);
        const int32_t count = (m + 7) / 8 * 8;
        t.out = count == m ? y + at : t.y;
        t.w0 = w0;
        std::memset(t.open, 0, sizeof t.open);
        if (smooth_T && wide) { // the whole pass, the rings' parts in it too
            smooth_avx512[Pow2](b, Y, x + at, t, series_T, m, count);
            b.p += m * b.speed;
        } else {
            into_ring(b.X, top, x + at, m);
            mirror(b.X);
            b.p = smooth_T ? b.p + m * b.speed : phases(b, w0, m, count, t);
            if constexpr (Echo) out_of_ring(Y, (w0 + kD) & MASK, t.e, count + 1);
            if (smooth_T) {
                smooth<Pow2>(b, t, series_T, count);
            } else {
                reads<Echo, Pow2>(b, t, count);
                weights<Echo>(t, count);
                outputs(t, count);
            }
            redo(b, t, smooth_T ? &series_T : nullptr, m, Echo);
            if constexpr (Echo) into_ring(Y, top, t.out, m);
        }
        b.w = (w0 - m) & MASK;
        if (t.out == t.y) std::memcpy(y + at, t.y, std::size_t(m) * sizeof(int32_t));
        at += m;
    }
}

template <bool Echo, bool Pow2, bool Wide>
[[gnu::target("avx2,fma")]] void lanes_avx2(Block& b, int32_t* Y, const int32_t* x, int32_t* y,
                                            int32_t n) {
    lanes_block<Echo, Pow2, Wide>(b, Y, x, y, n);
}

#undef LANES

} // namespace

const Routine lanes_routines[2][4] = {
    {
        &lanes_avx2<false, false, false>,
        &lanes_avx2<false, true, false>,
        &lanes_avx2<true, false, false>,
        &lanes_avx2<true, true, false>,
    },
    {
        &lanes_avx2<false, false, false>, // Nshift has no smooth passes
        &lanes_avx2<false, true, false>,
        &lanes_avx2<true, false, true>,
        &lanes_avx2<true, true, true>,
    },
};

bool lanes_fit(std::int32_t p, std::int32_t speed, std::uint32_t W, bool echo, std::int32_t D) {
    const int64_t cycle = W, most_behind = (2 * cycle - 1) / ONE + 1;
    if (cycle < 8 || cycle > (1 << 30) || p < 0 || p >= cycle || speed == 0) return false;
    if (8 * std::abs(int64_t(speed)) > cycle) return false;
    if (most_behind + PASS + 8 >= ZT_Effect_Shifter::RING) return false;
    return !echo || (D >= 16 * ONE && D / ONE <= ZT_Effect_Shifter::RING - 2);
}

} // namespace zt_shift
