// ZT_Effect_Ampdet: an amplitude detector. Each input sample is rectified (written to "a"
// as it is) and followed by a one-pole envelope that rises with the coefficient of f1 and
// falls with that of f2; the envelope goes to "o" by the output mode. Either output may be
// left unset; without "o" the envelope does not move.
#pragma once

#include "Effect.h"

#include <atomic>
#include <cstdint>

class ZT_API ZT_Effect_Ampdet : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr; // "i": input
    ZT_Buffer* o = nullptr; // "o": envelope output, by the output mode
    ZT_Buffer* a = nullptr; // "a": rectified output, always "set"
    float f1 = 0.0f;        // "f1": rise corner frequency, Hz
    float f2 = 0.0f;        // "f2": fall corner frequency, Hz
    // Q31 one-pole coefficients: k[1] of f1 (rise), k[0] of f2 (fall); recomputed only
    // while the clock is above 0.
    std::atomic<std::int32_t> k[2] = {0, 0};
    std::int32_t e = 0; // the envelope, sample units

    void process() override;
    // A detector directly followed by another one runs both envelopes in one loop.
    bool processWith(ZT_Effect& next) override;
    void clockChanged() override;
    void reset() override { e = 0; }

    // The Q31 coefficient 2^31 × πf / (πf + clock/2) of a corner frequency; 2^31 - 1 for
    // f = 0 (no smoothing).
    static std::int32_t coefficient(double f, std::int32_t clock);

    static ZT_value m_i(ZT_Effect_Ampdet& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Ampdet& self, ZT_value v);
    static ZT_value m_a(ZT_Effect_Ampdet& self, ZT_value v);
    static ZT_value m_f1(ZT_Effect_Ampdet& self, ZT_value v);
    static ZT_value m_f2(ZT_Effect_Ampdet& self, ZT_value v);
    static const ZT_Row params[];

private:
    static ZT_value frequency(ZT_Effect_Ampdet& self, float& f, ZT_value v);
};
