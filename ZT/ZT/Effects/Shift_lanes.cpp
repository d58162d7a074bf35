// The pitch shifters' block as whole-pass vector loops. A pass of up to PASS samples:
//
// 1. the pass's input goes into the ring (every read point of the pass lies behind it);
// 2. the phases and the ring slots of both read points, eight samples at a time;
// 3. the slot pairs at the read points, one 64-bit load each;
// 4. Shift: the output ring's samples that the echo reads are copied out, in time order
//    (the echo is at least a pass long, so they are all older than the pass);
// 5. the samples read, the echo and the reduced window angles; then the windows; then the
//    weighted sum, normalisation and echo, four samples at a time, written out;
// 6. Shift: the output goes into the output ring.
//
// Steps 1 to 3 of the next pass run during step 5 of this one, the slot pairs in the loop
// of the windows, whose long chains of dependent operations leave room for them.
//
// The output is the per-sample algorithm's, bit for bit: the floating-point operations that
// make it are the same, in the same order (none fused). Three things are cheaper than they
// look. The interpolated reads are done in doubles, where every product and sum is exact.
// When 2W is a power of two the angle's division by it is an exact scaling. And of each
// sample's two sines only one needs the sine polynomial and the other the cosine one, since
// their angles lie a quarter turn apart (except where both round to the boundary of the same
// quadrant, at p = W/2; a pass that meets such a sample takes both polynomials for every
// sine).
//
// The vectors are GCC's vector extensions; the passes are built for AVX2.
#include "Shift_block.h"

#include "Sine.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zt_shift {
namespace {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

// Lanes of N doubles, of N 64-bit words (masks and bit patterns of the doubles) and of N
// and 2N 32-bit integers (samples, phases, slot pairs).
template <int N> struct Lanes {
    typedef double D __attribute__((vector_size(8 * N)));
    typedef int64_t Q __attribute__((vector_size(8 * N)));
    typedef int32_t I __attribute__((vector_size(4 * N)));
    typedef int32_t I2 __attribute__((vector_size(8 * N)));
};

// Loads and stores of whole vectors anywhere in memory.
template <class V, class E> [[gnu::always_inline]] inline V load(const E* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <class V, class E> [[gnu::always_inline]] inline void store(E* at, V v) {
    std::memcpy(at, &v, sizeof v);
}

// The bit patterns of the lanes of v as lanes of another type of the same size.
template <class To, class From> [[gnu::always_inline]] inline To bits(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &v, sizeof to);
    return to;
}

// mask ? a : b, lane by lane, for masks of all ones or all zeros.
template <class D, class Q> [[gnu::always_inline]] inline D pick(Q mask, D a, D b) {
    return mask ? a : b;
}

template <class I, std::size_t... K>
[[gnu::always_inline]] inline I iota(std::index_sequence<K...>) {
    return I{int32_t(K)...};
}
// Exact conversion of each lane, written lane by lane: the compiler makes one instruction of
// it, which it does not for a whole-vector conversion to wider lanes.
template <class D, class I, std::size_t... K>
[[gnu::always_inline]] inline D widen(I v, std::index_sequence<K...>) {
    return D{double(v[K])...};
}
// The even (first) and odd (second) samples of N slot pairs.
template <class I, class I2, std::size_t... K>
[[gnu::always_inline]] inline I evens(I2 v, std::index_sequence<K...>) {
    return __builtin_shufflevector(v, v, int(2 * K)...);
}
template <class I, class I2, std::size_t... K>
[[gnu::always_inline]] inline I odds(I2 v, std::index_sequence<K...>) {
    return __builtin_shufflevector(v, v, int(2 * K + 1)...);
}

// floor(q) for q with at most 14 fractional bits and |q| < 2^37: q - 1/2 + 2^-15 is exact
// and never halfway between two integers, and adding 1.5 × 2^52 rounds it to the nearest.
template <class D> [[gnu::always_inline]] inline D floor14(D q) {
    constexpr double below = 0x1p-15 - 0.5, magic = 0x1.8p52;
    return ((q + below) + magic) - magic;
}

// Samples per pass: all the scratch of a pass stays in the first-level cache.
constexpr int32_t PASS = 128;

constexpr int32_t SIZE = PASS + 8; // room for the lanes past a pass's end

// What a pass takes from the ring before its floating-point part: made while the pass
// before it finishes, so there are two.
struct Ahead {
    int32_t p[SIZE];            // the first read point's delay
    int32_t iu[SIZE], iv[SIZE]; // the ring slot of each read point
    int32_t u2[2 * SIZE];       // the slot pairs at the first read point
    int32_t v2[2 * SIZE];       // and at the second
};

// The scratch of one pass.
struct Pass {
    const Ahead* a;      // the pass's phases and slot pairs
    int32_t e[SIZE + 1]; // Shift: the echo's output samples, newest first
    // The reduced window angles, the one of even quadrant for the sine polynomial and the
    // other for the cosine one, and for each sample whether the first angle is the other.
    double rs[SIZE], ls[SIZE], rc[SIZE], lc[SIZE];
    int64_t odd[SIZE];
    double w1[SIZE], w2[SIZE];           // the windows
    double u[SIZE], v[SIZE], echo[SIZE]; // the samples read at both points and (Shift) the echo
};

// dst[i] = last[-i] for i < n, eight at a time.
[[gnu::always_inline]] inline void reversed(int32_t* dst, const int32_t* last, int32_t n) {
    using I8 = Lanes<8>::I;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        I8 v = load<I8>(last - i - 7);
        store(dst + i, __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0));
    }
    for (; i < n; ++i)
        dst[i] = last[-i];
}
// R[top - j] = x[j] for j < n, slots modulo RING: at most two runs of slots.
[[gnu::always_inline]] inline void into_ring(int32_t* R, int32_t top, const int32_t* x, int32_t n) {
    const int32_t first = std::min(n, top + 1), rest = n - first;
    reversed(R + top - first + 1, x + first - 1, first);
    reversed(R + ZT_Effect_Shifter::RING - rest, x + n - 1, rest);
}
// out[q] = R[top - q] for q < n, slots modulo RING.
[[gnu::always_inline]] inline void out_of_ring(const int32_t* R, int32_t top, int32_t* out,
                                               int32_t n) {
    const int32_t first = std::min(n, top + 1);
    reversed(out, R + top, first);
    reversed(out + first, R + ZT_Effect_Shifter::RING - 1, n - first);
}

// The phases and the slots of both read points for `count` samples (whole vectors): the
// phases go on from p with one wrap per vector of N samples (N·|s| ≤ W), as they do with
// one wrap per sample. Answers the phase of sample m - 1.
template <int N>
[[gnu::always_inline]] inline int32_t phases(const Block& b, int32_t w0, int32_t m, int32_t count,
                                             Ahead& t) {
    using I = typename Lanes<N>::I;
    const int32_t W = int32_t(b.W);
    const I lane = iota<I>(std::make_index_sequence<N>{});
    auto wrap = [W](I p) __attribute__((always_inline)) {
        return p + ((p < 0) & W) - ((p >= W) & W);
    };
    I p = wrap(b.p + b.speed * (lane + 1));
    I w = (w0 - 1) - lane;
    for (int32_t j = 0; j < count; j += N) {
        store(t.p + j, p);
        store(t.iu + j, (w + (p >> 14)) & MASK);
        store(t.iv + j, (w + ((p + W) >> 14)) & MASK);
        p = wrap(p + N * b.speed);
        w -= N;
    }
    return t.p[m - 1];
}

// Each read point's slot and the one after it (X[RING] stands for slot 0), of the four
// samples from j.
[[gnu::always_inline]] inline void pairs(const int32_t* X, Ahead& t, int32_t j) {
    for (int32_t k = j; k < j + 4; ++k) {
        std::memcpy(t.u2 + 2 * k, X + t.iu[k], 8);
        std::memcpy(t.v2 + 2 * k, X + t.iv[k], 8);
    }
}

// The interpolated read of a slot pair: the newer sample r0, the older r1, the fraction f
// (a double holding an integer 0 .. 16383). Shift: floor((r1·f + r0·(16384 - f)) / 2^14) =
// r0 + floor((r1 - r0)·f / 2^14), exact in doubles. Nshift: the samples lose their low 14
// bits first; the sum never leaves the 32-bit range, so it too is exact.
template <bool Echo, class D, class I, class K>
[[gnu::always_inline]] inline D tap(I r0, I r1, D f, K lanes) {
    if constexpr (Echo) {
        D x0 = widen<D>(r0, lanes), x1 = widen<D>(r1, lanes);
        return x0 + floor14((x1 - x0) * (f * 0x1p-14));
    } else {
        D h0 = widen<D>(r0 >> 14, lanes), h1 = widen<D>(r1 >> 14, lanes);
        return h1 * f + h0 * (double(ONE) - f);
    }
}

// The window angles pi·p / 2W and pi·(p + W) / 2W of the phases at t.p + j. When 2W is a
// power of two, dividing by it scales exactly, before or after the rounding of pi·p
// alike: the angle is p times the one constant pi / 2W.
template <bool Pow2, int N>
[[gnu::always_inline]] inline void angles(const Block& b, const Pass& t, int32_t j,
                                          typename Lanes<N>::D& th1, typename Lanes<N>::D& th2) {
    using L = Lanes<N>;
    constexpr auto lanes = std::make_index_sequence<N>{};
    typename L::I p = load<typename L::I>(t.a->p + j);
    typename L::D p1 = widen<typename L::D>(p, lanes);
    typename L::D p2 = widen<typename L::D>(p + int32_t(b.W), lanes);
    if constexpr (Pow2) {
        const double step = PI / b.twoW;
        th1 = p1 * step, th2 = p2 * step;
    } else {
        th1 = PI * p1 / b.twoW, th2 = PI * p2 / b.twoW;
    }
}

// zt_sine::reduce of an angle x ≥ 0 whose quadrant k, the nearest integer to x·2/π (halves
// to even), is known to be Low or Low + 1, as the window angles' are (Low 0 for the first,
// whose phase lies in 0 .. W-1, and 1 for the second): one comparison of that product finds
// k, and k·pio2_1 and k·pio2_2, exact for such small k, are then constants. The same r and
// lo come out, by the same operations; up is the mask of k = Low + 1.
template <class D, class Q> struct Near {
    D r, lo;
    Q up;
};
template <int Low, class D, class Q> [[gnu::always_inline]] inline Near<D, Q> reduce_near(D x) {
    using namespace zt_sine;
    // reduce rounds x·2/π by adding and removing 1.5 × 2^52: Low + 1 above Low + 1/2, except
    // that the half itself goes to the even one of the two.
    D q = x * two_over_pi;
    Q up = Low % 2 == 0 ? Q(q > Low + 0.5) : Q(q >= Low + 0.5);
    D y = x - pick(up, D{} + (Low + 1) * pio2_1, D{} + Low * pio2_1);
    D w = pick(up, D{} + (Low + 1) * pio2_2, D{} + Low * pio2_2);
    D r = y - w;
    return {r, (y - r) - w, up};
}

// The window passes are split, so that each loop's chain of dependent operations is short
// beside the processor's window of instructions in flight, and vectors of several samples
// overlap.
//
// First: the samples read at both points and (Shift) the echo; and the reduced window
// angles, routed so that one sine polynomial and one cosine polynomial serve both windows
// of a sample: the angles lie a quarter turn apart, so their quadrants differ by one, unless
// both round to the boundary of the same quadrant. Answers whether some sample of the pass
// was such a one (its windows are then wrong).
template <bool Echo, bool Pow2, int N>
[[gnu::always_inline]] inline bool reads(const Block& b, Pass& t, int32_t fD, int32_t count) {
    using L = Lanes<N>;
    using D = typename L::D;
    using Q = typename L::Q;
    using I = typename L::I;
    using I2 = typename L::I2;
    constexpr auto lanes = std::make_index_sequence<N>{};
    const int32_t W = int32_t(b.W);
    const D f_echo = D{} + double(fD);
    Q rare{};
    for (int32_t j = 0; j < count; j += N) {
        I p = load<I>(t.a->p + j), pW = p + W;
        I2 up = load<I2>(t.a->u2 + 2 * j), vp = load<I2>(t.a->v2 + 2 * j);
        // W a power of two (of at least one sample) is a whole number of samples: both
        // points have the same fraction.
        D fu = widen<D>(p & (ONE - 1), lanes);
        D fv = Pow2 ? fu : widen<D>(pW & (ONE - 1), lanes);
        store(t.u + j, tap<Echo>(evens<I>(up, lanes), odds<I>(up, lanes), fu, lanes));
        store(t.v + j, tap<Echo>(evens<I>(vp, lanes), odds<I>(vp, lanes), fv, lanes));
        if constexpr (Echo)
            store(t.echo + j, tap<true>(load<I>(t.e + j + 1), load<I>(t.e + j), f_echo, lanes));
        D th1, th2;
        angles<Pow2, N>(b, t, j, th1, th2);
        // The first angle's quadrant is 0 or 1, the second's 1 or 2: the first is odd when it
        // is the higher, the second when it is the lower. Both odd or both even is the rare
        // kind.
        Near<D, Q> a = reduce_near<0, D, Q>(th1), c = reduce_near<1, D, Q>(th2);
        rare |= a.up ^ c.up;
        Q odd = a.up;
        store(t.rs + j, pick(odd, c.r, a.r));
        store(t.ls + j, pick(odd, c.lo, a.lo));
        store(t.rc + j, pick(odd, a.r, c.r));
        store(t.lc + j, pick(odd, a.lo, c.lo));
        store(t.odd + j, odd);
    }
    int64_t any = 0;
    for (int k = 0; k < N; ++k)
        any |= rare[k];
    return any != 0;
}

// Second: the squared sines, w1 = sin²θ1 and w2 = sin²θ2 (the sign of a sine does not
// matter for its square). In the same loop the slot pairs of the next pass's count_next
// samples, whose loads and stores fill the room that the polynomials' chains leave.
template <int N>
[[gnu::always_inline]] inline void windows(Pass& t, int32_t count, const int32_t* X, Ahead& next,
                                           int32_t count_next) {
    using D = typename Lanes<N>::D;
    using Q = typename Lanes<N>::Q;
    int32_t j = 0;
    for (; j < count; j += N) {
        if (j < count_next) pairs(X, next, j);
        D rs = load<D>(t.rs + j), rc = load<D>(t.rc + j);
        D s = zt_sine::sin_kernel(rs, load<D>(t.ls + j), rs * rs);
        D k = zt_sine::cos_kernel(rc, load<D>(t.lc + j), rc * rc);
        s = s * s, k = k * k;
        Q odd = load<Q>(t.odd + j);
        store(t.w1 + j, pick(odd, k, s));
        store(t.w2 + j, pick(odd, s, k));
    }
    for (; j < count_next; j += 4)
        pairs(X, next, j);
}

// Instead of both, for a pass with a sample of the rare kind: each sine with both
// polynomials, chosen by its quadrant, as ZT_sine does.
template <bool Pow2, int N>
[[gnu::always_inline]] inline void windows_unrouted(const Block& b, Pass& t, int32_t count) {
    using D = typename Lanes<N>::D;
    using Q = typename Lanes<N>::Q;
    auto square = [](D x) __attribute__((always_inline)) {
        zt_sine::Reduced<D> a = zt_sine::reduce(x);
        D z = a.r * a.r;
        D s = pick((bits<Q>(a.t) & 1) != 0, zt_sine::cos_kernel(a.r, a.lo, z),
                   zt_sine::sin_kernel(a.r, a.lo, z));
        return s * s;
    };
    for (int32_t j = 0; j < count; j += N) {
        D th1, th2;
        angles<Pow2, N>(b, t, j, th1, th2);
        store(t.w1 + j, square(th1));
        store(t.w2 + j, square(th2));
    }
}

// Last: the weighted sum a = u·w1 + v·w2 and (Shift) the normalisation and the echo,
// r = g·a - c·e; the output is r truncated, four samples from j.
template <bool Echo> [[gnu::always_inline]] inline Lanes<4>::I output(const Pass& t, int32_t j) {
    using D = Lanes<4>::D;
    using Q = Lanes<4>::Q;
    D w1 = load<D>(t.w1 + j), w2 = load<D>(t.w2 + j);
    D r = load<D>(t.u + j) * w1 + load<D>(t.v + j) * w2;
    if constexpr (Echo) {
        // The stronger point gets weight one; the weaker its relative weight c.
        Q second = w1 < w2;
        D strong = pick(second, w2, w1), weak = pick(second, w1, w2);
        r = 1.0 / strong * r - weak / strong * load<D>(t.echo + j);
    }
    // ZT_trunc of a finite value: clamped, then truncated.
    const D lo = D{} - 2147483648.0, hi = D{} + 2147483647.0;
    r = pick(r < lo, lo, r);
    r = pick(r > hi, hi, r);
    return __builtin_convertvector(r, Lanes<4>::I);
}
// For the m samples of a pass, the last vector stored in part.
template <bool Echo>
[[gnu::always_inline]] inline void outputs(const Pass& t, int32_t* y, int32_t m) {
    int32_t j = 0;
    for (; j + 4 <= m; j += 4)
        store(y + j, output<Echo>(t, j));
    if (j < m) {
        Lanes<4>::I last = output<Echo>(t, j);
        std::memcpy(y + j, &last, std::size_t(m - j) * sizeof(int32_t));
    }
}

// The start of a pass of m samples: its input into the ring and its phases and slots.
// Answers the number of samples its vectors cover.
template <int N>
[[gnu::always_inline]] inline int32_t begin(Block& b, const int32_t* x, int32_t m, Ahead& a) {
    const int32_t count = (m + 7) / 8 * 8;
    into_ring(b.X, (b.w - 1) & MASK, x, m);
    b.X[ZT_Effect_Shifter::RING] = b.X[0];
    b.p = phases<2 * N>(b, b.w, m, count, a);
    return count;
}

template <bool Echo, bool Pow2, int N>
[[gnu::always_inline]] inline void lanes_block(Block& b, int32_t* Y, const int32_t* x, int32_t* y,
                                               int32_t n) {
    const int32_t kD = b.D >> 14, fD = b.D & (ONE - 1);
    // The echo reads output at least kD samples old: a pass of at most kD samples reads
    // only output from before it.
    const int32_t most = Echo ? std::min(PASS, kD) : PASS;
    Pass t;
    Ahead ahead[2];
    // The passes overlap: the next one's input goes into the ring, and its phases and slot
    // pairs are found, while this one is read and weighted; this pass's slot pairs were
    // all taken before, so the ring holds what it held for them.
    int32_t m = std::min(most, n), count = begin<N>(b, x, m, ahead[0]);
    for (int32_t at = 0, k = 0; at < n; k ^= 1) {
        const int32_t w0 = b.w, top = (w0 - 1) & MASK;
        Ahead& next = ahead[k ^ 1];
        t.a = &ahead[k];
        if (at == 0)
            for (int32_t j = 0; j < count; j += 4)
                pairs(b.X, ahead[0], j);
        if constexpr (Echo) out_of_ring(Y, (w0 + kD) & MASK, t.e, count + 1);
        b.w = (w0 - m) & MASK;
        const int32_t m_next = std::min(most, n - at - m);
        const int32_t count_next = m_next > 0 ? begin<N>(b, x + at + m, m_next, next) : 0;
        if (reads<Echo, Pow2, N>(b, t, fD, count)) {
            windows_unrouted<Pow2, N>(b, t, count);
            for (int32_t j = 0; j < count_next; j += 4)
                pairs(b.X, next, j);
        } else {
            windows<N>(t, count, b.X, next, count_next);
        }
        outputs<Echo>(t, y + at, m);
        if constexpr (Echo) into_ring(Y, top, y + at, m);
        at += m, m = m_next, count = count_next;
    }
}

// Built for AVX2: with SSE2 alone the vectors of four doubles would be split in halves and
// lose more than they win, and the per-sample routines run instead (Shift.cpp). No fused
// operations, so the same bits.
template <bool Echo, bool Pow2>
[[gnu::target("avx2")]] void lanes_avx2(Block& b, int32_t* Y, const int32_t* x, int32_t* y,
                                        int32_t n) {
    lanes_block<Echo, Pow2, 4>(b, Y, x, y, n);
}

} // namespace

const Routine lanes_routines[4] = {
    &lanes_avx2<false, false>,
    &lanes_avx2<false, true>,
    &lanes_avx2<true, false>,
    &lanes_avx2<true, true>,
};

bool lanes_fit(std::int32_t p, std::int32_t speed, std::uint32_t W, bool echo, std::int32_t D) {
    const int64_t cycle = W, most_behind = (2 * cycle - 1) / ONE + 1;
    if (cycle < 8 || cycle > (1 << 30) || p < 0 || p >= cycle) return false;
    if (8 * std::abs(int64_t(speed)) > cycle) return false;
    if (most_behind + PASS + 8 >= ZT_Effect_Shifter::RING) return false;
    return !echo || (D >= 16 * ONE && D / ONE <= ZT_Effect_Shifter::RING - 2);
}

} // namespace zt_shift
