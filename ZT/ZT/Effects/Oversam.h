// ZT_Effect_Oversam: raises the sample rate by 8. Every input sample becomes eight output
// samples on a curve that blends the line leaving one input sample with the central slope
// there into the line arriving at the next with its slope; the output lags the input by two
// input samples. It writes as many samples as its output's declared length, always by "set".
#pragma once

#include "Effect.h"

#include <cstdint>

class ZT_API ZT_Effect_Oversam : public ZT_Effect {
public:
    static constexpr std::int32_t FACTOR = 8;

    ZT_Buffer* i = nullptr;         // "i": input
    ZT_Buffer* o = nullptr;         // "o": output, at most 8 times as long as the input
    std::atomic<std::int32_t> k{1}; // "k": stored and answered; the factor is always 8
    // The curve's state, in sample units divided by 8: the input two frames back (A), one
    // frame back (B) and now (C), and the slopes per output step at A (E) and at B (F).
    std::int32_t A = 0, B = 0, C = 0, E = 0, F = 0;

    void process() override;
    void reset() override { A = B = C = E = F = 0; }

    static ZT_value m_i(ZT_Effect_Oversam& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Oversam& self, ZT_value v);
    static ZT_value m_k(ZT_Effect_Oversam& self, ZT_value v);
    static const ZT_Row params[];

private:
    // Whether an output of that buffer fits eight times the input's current length.
    static bool fits(const ZT_Buffer* in, const ZT_Buffer* out);
};
