// Shift's smooth passes (T from a series, see Shift_lanes.cpp) for AVX-512: the input into
// the ring, the echo's samples as doubles, then one loop over the pass, eight samples at a
// time, with no index stored and no sample loaded on its own; the undecided samples redone;
// the output into its ring.
//
// Within a smooth pass the phase does not wrap, so each read point's slot, w - j +
// ((p_j + offset) >> 14) for sample j, moves down by one slot per sample, and by one more
// (or one less, for a rising phase) whenever its delay crosses a whole sample: with a speed
// below one sample per sample, the slots of eight consecutive samples and the slots after
// them lie within the 16 slots from the slot of the eighth sample on. Those 16 are two
// vector loads (the ring's mirror keeps them consecutive past its end), and a permutation of
// them by each lane's offset from that slot gives the newer samples, the offset plus one
// the older ones. The interpolated reads are exact here as in the AVX2 smooth pass, and the
// rest is its operations in its order, on eight lanes instead of four: r and the decisions
// are the same bits.
//
// Eight lanes rather than four: the loop's cost is its vector arithmetic (about 30
// operations on eight doubles per eight samples, 7 of them for T), not its loads, and a
// four-lane form of it took markedly longer per sample, also where AVX-512 runs in halves.
#include "Shift_block.h"
#include "Shift_rings.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

namespace zt_shift {
namespace {

using rings::into_ring;
using std::int32_t;

#define WIDE [[gnu::always_inline, gnu::target("avx512f,avx512vl,avx512dq,avx512bw,fma")]] inline

// Eight doubles; eight 32-bit integers.
using D8 = __m512d;
using I8 = __m256i;

// The conversions and the rounding, by the intrinsics' forms with a mask (of all lanes here)
// and a source of the lanes left out: the plain forms' undefined source trips GCC 12's check
// for uninitialized values.
constexpr __mmask8 ALL = 0xFF;
WIDE D8 widen(I8 v) {
    return _mm512_mask_cvtepi32_pd(_mm512_setzero_pd(), ALL, v);
}
WIDE D8 floor(D8 v) {
    return _mm512_mask_roundscale_pd(v, ALL, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
WIDE I8 truncate(D8 v) {
    return _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), ALL, v);
}

WIDE I8 load8(const int32_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
WIDE void store8(int32_t* at, I8 v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// The fraction f of each lane's delay a as the older sample's weight k = f / 2^14.
WIDE D8 fraction(I8 a) {
    const I8 f = _mm256_and_si256(a, _mm256_set1_epi32(ONE - 1));
    return _mm512_mul_pd(widen(f), _mm512_set1_pd(0x1p-14));
}

// The interpolated read of eight slot pairs, the newer samples r0 and the older r1, with
// the older ones' weights k: floor((r1·f + r0·(16384 - f)) / 2^14) as floor(r0 + (r1 - r0)·k),
// one operation fewer than the sum of two products. Exact in doubles, as that sum is: r1 - r0
// is below 2^32, and r0 + (r1 - r0)·k is the quotient itself, a multiple of 2^-14 below
// 2^31, 45 bits.
WIDE D8 tap(D8 r0, D8 r1, D8 k) {
    return floor(_mm512_fmadd_pd(_mm512_sub_pd(r1, r0), k, r0));
}

// One read point over the pass: in lane k its delay plus 7 - k whole samples, the slots that
// lane k's sample lies before the group's last (which leaves the fraction as it is); and the
// last lane's delay on its own, for the address.
struct Point {
    I8 a;
    int32_t a7;
};
WIDE Point point(int32_t delay, int32_t speed) {
    const I8 lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const I8 before =
        _mm256_setr_epi32(7 * ONE, 6 * ONE, 5 * ONE, 4 * ONE, 3 * ONE, 2 * ONE, ONE, 0);
    const I8 a = _mm256_add_epi32(_mm256_set1_epi32(delay),
                                  _mm256_mullo_epi32(lane, _mm256_set1_epi32(speed)));
    return {_mm256_add_epi32(a, before), delay + 7 * speed};
}
WIDE void advance(Point& q, int32_t speed) {
    q.a = _mm256_add_epi32(q.a, _mm256_set1_epi32(8 * speed));
    q.a7 += 8 * speed;
}

// Each lane's slot from the slot of the group's last lane: 7 - k for lane k plus the whole
// samples its delay is ahead of the last lane's, 0 .. 14 (the speed is below one sample per
// sample).
WIDE I8 offsets(const Point& q) {
    return _mm256_sub_epi32(_mm256_srai_epi32(q.a, 14), _mm256_set1_epi32(q.a7 >> 14));
}

// The samples of the point's slot pairs, interpolated with the weights k, the group's last
// lane writing to slot `w7` (not yet masked).
WIDE D8 read(const int32_t* X, int32_t w7, const Point& q, I8 offset, D8 k) {
    const int32_t* at = X + ((w7 + (q.a7 >> 14)) & MASK);
    const I8 lo = load8(at), hi = load8(at + 8);
    const I8 newer = _mm256_permutex2var_epi32(lo, offset, hi);
    const I8 older =
        _mm256_permutex2var_epi32(lo, _mm256_add_epi32(offset, _mm256_set1_epi32(1)), hi);
    return tap(widen(newer), widen(older), k);
}

// The 64-byte boundary at or after `at`.
WIDE double* aligned(double* at) {
    return reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(at) + 63) &
                                     ~std::uintptr_t(63));
}

// E[q] = Y[(top - q) & MASK] as doubles for q = 0 .. n: the echo's samples, newest first.
WIDE void echo_samples(double* E, const int32_t* Y, int32_t top, int32_t n) {
    const I8 reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int32_t q = 0;
    for (; q + 8 <= n + 1; q += 8) {
        const int32_t oldest = (top - q - 7) & MASK;
        if (oldest <= ZT_Effect_Shifter::RING - 8) {
            _mm512_store_pd(E + q, widen(_mm256_permutexvar_epi32(reverse, load8(Y + oldest))));
        } else { // across the ring's end
            for (int32_t i = q; i < q + 8; ++i)
                E[i] = Y[(top - i) & MASK];
        }
    }
    for (; q <= n; ++q)
        E[q] = Y[(top - q) & MASK];
}

// The series' first N terms at q: pairs of terms a_k + a_k+1·q, summed in powers of q², as
// the AVX2 pass sums them.
template <int N> WIDE D8 series_at(const D8* a, D8 q) {
    const D8 q2 = _mm512_mul_pd(q, q);
    D8 T = N % 2 ? a[N - 1] : _mm512_fmadd_pd(a[N - 1], q, a[N - 2]);
#pragma GCC unroll 4
    for (int k = N % 2 ? N - 2 : N - 3; k > 0; k -= 2)
        T = _mm512_fmadd_pd(T, q2, _mm512_fmadd_pd(a[k], q, a[k - 1]));
    return T;
}

// r truncated into out, and the lanes not decided marked in t.open (from sample j on): a lane
// is decided where both ends of r ± DECIDE truncate alike and inside the 32-bit range (a
// value beyond it converts to -2^31 whatever its sign).
WIDE void decide(int32_t* out, D8 r, Pass& t, int32_t j) {
    const D8 margin = _mm512_set1_pd(DECIDE);
    const I8 y0 = truncate(_mm512_sub_pd(r, margin)), y1 = truncate(_mm512_add_pd(r, margin));
    store8(out, y1);
    const __mmask8 decided = _mm256_mask_cmpneq_epi32_mask(_mm256_cmpeq_epi32_mask(y0, y1), y1,
                                                           _mm256_set1_epi32(INT32_MIN));
    mark_open(t, j, ~unsigned(decided) & 0xFF);
}

template <int N, bool Pow2>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,fma")]] void
smooth_pass(const Block& b, Pass& t, const Series& s, int32_t count) {
    const int32_t W = int32_t(b.W), speed = b.speed;
    const int32_t strong = s.first + (s.first_weak ? W : 0),
                  weak = s.first + (s.first_weak ? 0 : W);
    double* const E = aligned(t.E_);
    echo_samples(E, t.Y, (t.w0 + (b.D >> 14)) & MASK, count);
    Point qs = point(strong, speed), qo = point(weak, speed);
    D8 a[N];
    for (int k = 0; k < N; ++k)
        a[k] = _mm512_set1_pd(s.a[k]);
    D8 q = _mm512_sub_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(s.middle));
    const D8 echo = _mm512_set1_pd(double(t.fD) * 0x1p-14);
    const int32_t* const X = b.X;
    int32_t* const out = t.out;
    int32_t w7 = t.w0 - 8; // the slot of each group's last sample
    for (int32_t j = 0; j < count; j += 8) {
        const I8 offset = offsets(qs);
        const D8 ks = fraction(qs.a);
        const D8 S = read(X, w7, qs, offset, ks);
        // W a whole number of samples: both points have the same offsets and fractions.
        const D8 O =
            Pow2 ? read(X, w7, qo, offset, ks) : read(X, w7, qo, offsets(qo), fraction(qo.a));
        const D8 e = tap(_mm512_loadu_pd(E + j + 1), _mm512_load_pd(E + j), echo);
        const D8 r = _mm512_fmadd_pd(series_at<N>(a, q), _mm512_sub_pd(O, e), S);
        decide(out + j, r, t, j);
        advance(qs, speed), advance(qo, speed);
        q = _mm512_add_pd(q, _mm512_set1_pd(8));
        w7 -= 8;
    }
}

template <bool Pow2>
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw,fma")]] void
smooth(const Block& b, int32_t* Y, const int32_t* x, Pass& t, const Series& s, int32_t m,
       int32_t count) {
    const int32_t top = (t.w0 - 1) & MASK;
    into_ring(b.X, top, x, m);
    rings::mirror(b.X);
    switch (s.terms) {
    case 5: smooth_pass<5, Pow2>(b, t, s, count); break;
    case 6: smooth_pass<6, Pow2>(b, t, s, count); break;
    case 7: smooth_pass<7, Pow2>(b, t, s, count); break;
    default: smooth_pass<8, Pow2>(b, t, s, count); break;
    }
    redo(b, t, &s, m, true);
    into_ring(Y, top, t.out, m);
}

#undef WIDE

} // namespace

const Smooth smooth_avx512[2] = {&smooth<false>, &smooth<true>};

} // namespace zt_shift
