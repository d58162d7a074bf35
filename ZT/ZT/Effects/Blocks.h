// The sample loops of the elementary effects, written once: each per-block routine is one
// instantiation of an operation and an output mode, and every effect picks its routine from
// a table once per block, so the loops themselves carry no decision.
//
// Samples wrap modulo 2^32 unless an operation saturates; the wrapping is done on unsigned
// words, never through signed overflow.
#pragma once

#include "Effect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zt_blocks {

inline std::uint32_t u(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
inline std::int32_t s(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// The output mode M applied to the result y and the sample already in the output, on
// unsigned words: one of them, or a vector of them (by reference, so that a vector never
// passes by value through code built without its instruction set).
template <int M, class U> inline void combine_into(U& out, const U& y) {
    if constexpr (M == ZT_SET) out = y;
    if constexpr (M == ZT_ADD) out = out + y;
    if constexpr (M == ZT_SUB) out = out - y;
    if constexpr (M == ZT_STN) out = 0u - y;
    if constexpr (M == ZT_ADN) out = 0u - (out + y);
    if constexpr (M == ZT_SBN) out = y - out;
}
template <int M> inline std::int32_t combine(std::int32_t out, std::int32_t y) {
    std::uint32_t w = u(out);
    combine_into<M>(w, u(y));
    return s(w);
}

// The second operand of an operation: a constant (a coefficient, a limit) or a buffer.
struct Constant {
    std::int32_t k;
    std::int32_t operator[](std::int32_t) const { return k; }
};
using Samples = const std::int32_t*;

inline bool same(const std::int32_t*, Constant) {
    return false;
}
inline bool same(const std::int32_t* out, Samples b) {
    return out == b;
}

// The operand as the loop over distinct arrays reads it.
template <class B> struct Distinct { using type = B; };
template <> struct Distinct<Samples> { using type = const std::int32_t* __restrict; };

// out[i] = M(out[i], Op(a[i], b[i])) over n samples.
template <class Op, int M, class B>
void loop(std::int32_t* out, const std::int32_t* a, B b, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = combine<M>(out[i], Op::y(a[i], b[i]));
}
template <class Op, int M, class B>
void loop_distinct(std::int32_t* __restrict out, const std::int32_t* __restrict a,
                   typename Distinct<B>::type b, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = combine<M>(out[i], Op::y(a[i], b[i]));
}

// Views of one buffer are one array and views of two buffers never overlap, so the output
// either is an input or shares no sample with one; the second case is told to the compiler,
// which then vectorizes without checking.
template <class Op, int M, class B>
void run(std::int32_t* out, const std::int32_t* a, B b, std::int32_t n) {
    if (out == a || same(out, b))
        loop<Op, M, B>(out, a, b, n);
    else
        loop_distinct<Op, M, B>(out, a, b, n);
}

template <class B> using Routine = void (*)(std::int32_t*, const std::int32_t*, B, std::int32_t);

// The routines of the operations Ops in all six modes, at index operation × 6 + mode.
template <class B, class... Ops> constexpr auto table() {
    std::array<Routine<B>, ZT_MODES * sizeof...(Ops)> t{};
    std::size_t k = 0;
    auto modes = [&]<class Op, std::size_t... M>(Op*, std::index_sequence<M...>) {
        ((t[k++] = &run<Op, int(M), B>), ...);
    };
    (modes(static_cast<Ops*>(nullptr), std::make_index_sequence<ZT_MODES>{}), ...);
    return t;
}

} // namespace zt_blocks
