// The pitch shifters' ring copies for their vector routines (Shift_lanes.cpp,
// Shift_avx512.cpp): a pass's samples into a ring and out of it, and the input ring's mirror.
// The rings hold the newest sample in the lowest slot, so both copies reverse the order,
// eight samples at a time.
// Built for AVX2, which every processor that runs the AVX-512 routines also has, so that
// both kinds of routine inline them.
#pragma once

#include "Shift.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zt_shift::rings {

#define ZT_SHIFT_RINGS [[gnu::always_inline, gnu::target("avx2,fma")]] inline

// dst[i] = last[-i] for i < n.
ZT_SHIFT_RINGS void reversed(std::int32_t* dst, const std::int32_t* last, std::int32_t n) {
    typedef std::int32_t I8 __attribute__((vector_size(32)));
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        I8 v;
        std::memcpy(&v, last - i - 7, sizeof v);
        v = __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
        std::memcpy(dst + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        dst[i] = last[-i];
}
// R[top - j] = x[j] for j < n, slots modulo RING: at most two runs of slots.
ZT_SHIFT_RINGS void into_ring(std::int32_t* R, std::int32_t top, const std::int32_t* x,
                              std::int32_t n) {
    const std::int32_t first = std::min(n, top + 1), rest = n - first;
    reversed(R + top - first + 1, x + first - 1, first);
    reversed(R + ZT_Effect_Shifter::RING - rest, x + n - 1, rest);
}
// out[q] = R[top - q] for q < n, slots modulo RING.
ZT_SHIFT_RINGS void out_of_ring(const std::int32_t* R, std::int32_t top, std::int32_t* out,
                                std::int32_t n) {
    const std::int32_t first = std::min(n, top + 1);
    reversed(out, R + top, first);
    reversed(out + first, R + ZT_Effect_Shifter::RING - 1, n - first);
}

// The input ring's mirror: its first MIRROR slots again past its end.
ZT_SHIFT_RINGS void mirror(std::int32_t* X) {
    std::memcpy(X + ZT_Effect_Shifter::RING, X, sizeof(std::int32_t) * ZT_Effect_Shifter::MIRROR);
}

#undef ZT_SHIFT_RINGS

} // namespace zt_shift::rings
