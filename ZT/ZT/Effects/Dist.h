// ZT_Effect_Dist: a saturating distortion. The input, taken at a quarter of its scale and
// less a tracked bias z, passes linearly up to the clip level E; the excess beyond it is
// bent by a soft knee of size G = 2F into the remaining share of the ceiling D, so the
// output stays below 4D. What clipping removes moves the bias at the rate K. In the
// asymmetric mode (bit 0 of "l") the lower limit follows the bias and its knee is harder.
// Always writes with "set".
#pragma once

#include "Effect.h"

#include <atomic>
#include <cstdint>

class ZT_API ZT_Effect_Dist : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;               // "i": input
    ZT_Buffer* o = nullptr;               // "o": output
    std::int32_t z = 0;                   // the tracked bias, quarter scale
    std::atomic<std::int32_t> K{1 << 26}; // bias rate: the bias moves by (a - y) × K / 2^32
    float k = 0.0f;                       // "k": bias rate relative to a 48000 Hz clock
    std::atomic<std::int32_t> D{1 << 24}; // "d": ceiling, d × 2^29
    std::atomic<std::int32_t> F{1 << 22}; // knee width (D - E) / 2
    std::atomic<std::int32_t> E{1 << 23}; // clip level D × (1 - s)
    std::atomic<std::int32_t> l{0};       // "l": flags; bit 0 the asymmetric mode
    double s = 0.5;                       // "s": share of the ceiling given to the knee

    void process() override;
    void clockChanged() override;
    void reset() override { z = 0; }

    static ZT_value m_i(ZT_Effect_Dist& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Dist& self, ZT_value v);
    static ZT_value m_d(ZT_Effect_Dist& self, ZT_value v);
    static ZT_value m_s(ZT_Effect_Dist& self, ZT_value v);
    static ZT_value m_k(ZT_Effect_Dist& self, ZT_value v);
    static ZT_value m_l(ZT_Effect_Dist& self, ZT_value v);
    static const ZT_Row params[];

private:
    void knee(); // E and F from D and s
};
