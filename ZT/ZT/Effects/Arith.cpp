#include "Arith.h"

#include "Blocks.h"
#include "Cpu.h"
#include "Num.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

const char* const ZT_oper_names[4] = {"add", "sub", "mul", "div"};

namespace {

using zt_blocks::s;
using zt_blocks::u;

std::int32_t sat(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

struct Add_Wrap {
    static std::int32_t y(std::int32_t a, std::int32_t b) { return s(u(a) + u(b)); }
};
struct Add_Sat {
    static std::int32_t y(std::int32_t a, std::int32_t b) { return sat(std::int64_t(a) + b); }
};
struct Sub {
    static std::int32_t y(std::int32_t a, std::int32_t b) { return s(u(a) - u(b)); }
};
// Q7.24 product; >> on a negative 64-bit value is an arithmetic shift (floor).
struct Mul {
    static std::int32_t y(std::int32_t a, std::int32_t b) {
        return sat((std::int64_t(a) * b) >> 24);
    }
};
// The same for a coefficient below 2^24 in magnitude: |a × b| < 2^55, so the product
// shifted down always fits and the saturation never acts.
struct Mul_Small {
    static std::int32_t y(std::int32_t a, std::int32_t b) {
        return std::int32_t((std::int64_t(a) * b) >> 24);
    }
};

// The quotient (|a| + 1) × 2^24 / (|b| + 1), negative when exactly one operand is; the +1
// keeps the divisor from being zero. Koef counts zero as negative, Oper as positive.
template <bool ZeroNegative> struct Div {
    static bool negative(std::int32_t v) { return ZeroNegative ? v <= 0 : v < 0; }
    static std::uint64_t magnitude(std::int32_t v) {
        return v < 0 ? std::uint64_t(-std::int64_t(v)) : std::uint64_t(v);
    }
    static std::int32_t y(std::int32_t a, std::int32_t b) {
        bool neg = negative(a) != negative(b);
        std::uint64_t q = ((magnitude(a) + 1) << 24) / (magnitude(b) + 1);
        if (q >= 0x80000000u) return neg ? INT32_MIN : INT32_MAX;
        return neg ? -std::int32_t(q) : std::int32_t(q);
    }
};

constexpr auto oper_routines =
    zt_blocks::table<zt_blocks::Samples, Add_Sat, Sub, Mul, Div<false>>();
// After Koef's four operations, "mul" with a coefficient below 2^24 in magnitude.
constexpr auto koef_routines =
    zt_blocks::table<zt_blocks::Constant, Add_Wrap, Sub, Mul, Div<true>, Mul_Small>();

// Koef's loops built once more for AVX2, which widens them (the 64-bit products of "mul"
// above all); integer arithmetic, so the same results. As in the loops of Blocks.h, an
// output that is not the input shares no sample with it.
template <class Op, int M>
[[gnu::always_inline]] inline void koef_distinct(std::int32_t* __restrict out,
                                                 const std::int32_t* __restrict a, std::int32_t k,
                                                 std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = zt_blocks::combine<M>(out[i], Op::y(a[i], k));
}
// Koef "mul" by a small coefficient k in the output mode M, eight samples at a time. The
// low 32 bits of (a × k) >> 24 are bits 24 to 55 of the product, which a logical shift
// finds as well as an arithmetic one: the even samples' products are shifted down by 24,
// the odd ones' up by 8 into the upper halves of their 64-bit lanes, and the two merged.
// Each lane reads only its own output sample, so the output may be the input.
template <int M>
[[gnu::target("avx2")]] void koef_small_avx2(std::int32_t* out, const std::int32_t* a,
                                             std::int32_t k, std::int32_t n) {
    typedef std::uint32_t U8 __attribute__((vector_size(32)));
    const __m256i kk = _mm256_set1_epi32(k);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(x, kk), 24);
        const __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), kk), 8);
        const U8 y = U8(_mm256_blend_epi32(even, odd, 0xAA));
        U8 o = U8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i)));
        zt_blocks::combine_into<M>(o, y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), __m256i(o));
    }
    for (; i < n; ++i)
        out[i] = zt_blocks::combine<M>(out[i], Mul_Small::y(a[i], k));
}

// The same sixteen samples at a time. The shifts are written on vectors and the products
// with an explicit zero for their unused lanes, since the plain intrinsics pass an undefined
// vector that GCC 12 warns of.
template <int M>
[[gnu::target("avx512f")]] void koef_small_avx512(std::int32_t* out, const std::int32_t* a,
                                                  zt_blocks::Constant b, std::int32_t n) {
    typedef std::uint32_t U16 __attribute__((vector_size(64)));
    typedef std::uint64_t Q8 __attribute__((vector_size(64)));
    const __m512i kk = _mm512_set1_epi32(b.k);
    constexpr __mmask8 ALL = 0xFF;
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const Q8 x = Q8(_mm512_loadu_si512(a + i));
        const Q8 even = Q8(_mm512_maskz_mul_epi32(ALL, __m512i(x), kk)) >> 24;
        const Q8 odd = Q8(_mm512_maskz_mul_epi32(ALL, __m512i(x >> 32), kk)) << 8;
        const U16 y = U16(_mm512_mask_blend_epi32(0xAAAA, __m512i(even), __m512i(odd)));
        U16 o = U16(_mm512_loadu_si512(out + i));
        zt_blocks::combine_into<M>(o, y);
        _mm512_storeu_si512(out + i, __m512i(o));
    }
    for (; i < n; ++i)
        out[i] = zt_blocks::combine<M>(out[i], Mul_Small::y(a[i], b.k));
}

template <class Op, int M>
[[gnu::target("avx2")]] void koef_avx2(std::int32_t* out, const std::int32_t* a,
                                       zt_blocks::Constant b, std::int32_t n) {
    if constexpr (std::is_same_v<Op, Mul_Small>)
        koef_small_avx2<M>(out, a, b.k, n);
    else if (out == a)
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = zt_blocks::combine<M>(out[i], Op::y(a[i], b.k));
    else
        koef_distinct<Op, M>(out, a, b.k, n);
}
template <class... Ops> constexpr auto koef_avx2_table() {
    std::array<zt_blocks::Routine<zt_blocks::Constant>, ZT_MODES * sizeof...(Ops)> t{};
    std::size_t k = 0;
    auto modes = [&]<class Op, std::size_t... M>(Op*, std::index_sequence<M...>) {
        ((t[k++] = &koef_avx2<Op, int(M)>), ...);
    };
    (modes(static_cast<Ops*>(nullptr), std::make_index_sequence<ZT_MODES>{}), ...);
    return t;
}
constexpr auto koef_avx2_routines = koef_avx2_table<Add_Wrap, Sub, Mul, Div<true>, Mul_Small>();
// Operation indices in Koef's tables.
constexpr std::size_t MUL = 2, MUL_SMALL = 4;
// The AVX2 table with the AVX-512 loop for "mul" by a small coefficient.
constexpr auto koef_avx512_routines = [] {
    auto t = koef_avx2_routines;
    [&]<std::size_t... M>(std::index_sequence<M...>) {
        ((t[MUL_SMALL * ZT_MODES + M] = &koef_small_avx512<int(M)>), ...);
    }
    (std::make_index_sequence<ZT_MODES>{});
    return t;
}();

std::size_t routine(const std::atomic<int>& oper, const std::atomic<int>& mode) {
    return std::size_t(oper.load(std::memory_order_relaxed) * ZT_MODES +
                       mode.load(std::memory_order_relaxed));
}

} // namespace

const ZT_Row ZT_Effect_Oper::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Oper>),
    ZT_ROW(ZT_Effect_Oper, i1),
    ZT_ROW(ZT_Effect_Oper, i2),
    ZT_ROW(ZT_Effect_Oper, o),
    ZT_ROW(ZT_Effect_Oper, oper),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Oper::process() {
    ZT_View v[3];
    if (std::int32_t n = take({i1, i2, o}, v))
        oper_routines[routine(oper, mode)](v[2].s, v[0].s, v[1].s, n);
}

ZT_value ZT_Effect_Oper::m_i1(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_buffer_param(self.i1, v);
}
ZT_value ZT_Effect_Oper::m_i2(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_buffer_param(self.i2, v);
}
ZT_value ZT_Effect_Oper::m_o(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Oper::m_oper(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_name_param(self.oper, v, ZT_oper_names, 4);
}

const ZT_Row ZT_Effect_Koef::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Koef>), ZT_ROW(ZT_Effect_Koef, i), ZT_ROW(ZT_Effect_Koef, o),
    ZT_ROW(ZT_Effect_Koef, oper),          ZT_ROW(ZT_Effect_Koef, k), ZT_ROW_BASE(ZT_Effect),
};

bool ZT_Effect_Koef::wide = zt_cpu::avx2();
bool ZT_Effect_Koef::widest = zt_cpu::avx512f();

void ZT_Effect_Koef::process() {
    ZT_View v[2];
    std::int32_t n = take({i, o}, v);
    if (!n) return;
    const std::int32_t K = k.load(std::memory_order_relaxed);
    std::size_t at = routine(oper, mode);
    if (at / ZT_MODES == MUL && K > -(1 << 24) && K < (1 << 24)) at += (MUL_SMALL - MUL) * ZT_MODES;
    const auto& routines = !wide    ? koef_routines
                           : widest ? koef_avx512_routines
                                    : koef_avx2_routines;
    routines[at](v[1].s, v[0].s, zt_blocks::Constant{K}, n);
}

// 1/127 first, then 2^31 (exact); values of k that do not fit saturate.
std::int32_t ZT_Effect_Koef::coefficient(double k) {
    return ZT_trunc(k / 127.0 * 2147483648.0);
}

ZT_value ZT_Effect_Koef::m_i(ZT_Effect_Koef& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Koef::m_o(ZT_Effect_Koef& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Koef::m_oper(ZT_Effect_Koef& self, ZT_value v) {
    return ZT_name_param(self.oper, v, ZT_oper_names, 4);
}
ZT_value ZT_Effect_Koef::m_k(ZT_Effect_Koef& self, ZT_value v) {
    if (v.kind == ZT_value::INT) self.k.store(coefficient(v.value.i), std::memory_order_relaxed);
    if (v.kind == ZT_value::REAL) self.k.store(coefficient(v.value.f), std::memory_order_relaxed);
    return ZT_value::integer(self.k.load(std::memory_order_relaxed));
}
