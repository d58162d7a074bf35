// ZT_Effect_Shift and ZT_Effect_Nshift: pitch shifters. The input is written into a ring
// of the last 8192 samples and read back at two moving delays one cycle length W apart;
// each read point is weighted by a squared sine window that is zero where it wraps, so the
// output plays ρ = 1 - s/16384 times as fast as the input without clicks.
//
// Shift normalises the weights so that the stronger read point has weight one and
// subtracts its own output of one cycle ago (W/ρ in output time), weighted by the weaker
// read point's relative weight; Nshift is the plain crossfade with a cheaper interpolation.
// Both always write with "set". The sines are the framework's own (Sine.h), so the output
// is the same bits on every build.
//
// Positions and lengths in the rings are in units of 1/16384 sample (14 fractional bits).
#pragma once

#include "Effect.h"

#include <atomic>
#include <cstdint>

class ZT_API ZT_Effect_Shifter : public ZT_Effect {
public:
    static constexpr std::int32_t RING = 8192;       // ring slots; indices are masked with RING - 1
    static constexpr std::uint32_t CYCLE = 1u << 23; // W before a clock is set: 512 samples

    ZT_Buffer* i = nullptr; // "i": input
    ZT_Buffer* o = nullptr; // "o": output
    std::int32_t w = 0;     // ring slot of the newest input sample; moves down by one
    // "p": delay of the first read point, 1/16384 sample, kept in 0 .. W-1 by one wrap per
    // sample. Processing reads it once per block and writes it back unless a command
    // changed it meanwhile.
    std::atomic<std::int32_t> p{0};
    std::atomic<std::int32_t> s{0};      // "s": change of p per sample, 1/16384 sample
    std::atomic<std::uint32_t> W{CYCLE}; // cycle length, 1/16384 sample: clock × 2^23 / 48000
    // The last 8192 input samples; X[RING] .. X[RING + MIRROR - 1] repeat slots 0 .. MIRROR-1
    // (the vector passes keep them), so that the 16 slots from any slot on lie one after
    // the other.
    static constexpr std::int32_t MIRROR = 16;
    std::int32_t X[RING + MIRROR] = {};

    // The routines a block may use, each level adding to the one before: the per-sample
    // ones with the window loop for SSE2; the loops built for AVX2 and FMA (whole-pass vector
    // loops where the settings allow, Shift_lanes.cpp); and Shift's smooth passes as one loop
    // for AVX-512 (Shift_avx512.cpp). Every level gives the same bits.
    enum Level : std::uint8_t { SSE2, AVX2, AVX512 };
    // The level blocks use: the processor's best at load time; tests set lower ones to try
    // them.
    static Level level;
    static const Level best; // the highest level the processor runs

    void clockChanged() override;
    void reset() override;

    // The cycle length for a clock: clock × 2^23 / 48000 exactly, truncated, at most
    // 2^31 - 1; 0 for a clock of 0 or below (which keeps the previous one).
    static std::uint32_t cycle(std::int32_t clock);

    static ZT_value m_i(ZT_Effect_Shifter& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Shifter& self, ZT_value v);
    static ZT_value m_s(ZT_Effect_Shifter& self, ZT_value v);
    static ZT_value m_p(ZT_Effect_Shifter& self, ZT_value v);

protected:
    ZT_Effect_Shifter() = default;
    // Runs the block, with the output ring (Shift) or without it (Nshift).
    void run(std::int32_t* Y);
};

class ZT_API ZT_Effect_Shift : public ZT_Effect_Shifter {
public:
    std::int32_t Y[RING] = {}; // the last 8192 output samples, in the same slots as X

    void process() override;
    void reset() override;

    // Ring R read a units (any 32-bit value) behind slot w: the samples k and k + 1 older
    // than R[w] (k = a / 16384 toward zero) weighted by the fraction f = a - 16384k, as
    // 64-bit products whose sum is shifted down by 14 bits; its low 32 bits.
    static std::int32_t tap(const std::int32_t* R, std::int32_t w, std::int32_t a);
    // The echo delay W / ρ, ρ = 1 - s/16384: the cycle length in output time.
    static std::int32_t delay(std::uint32_t W, std::int32_t s);
    static const ZT_Row params[];
};

class ZT_API ZT_Effect_Nshift : public ZT_Effect_Shifter {
public:
    void process() override;
    // As Shift's tap, but each sample loses its low 14 bits before the weighting, which
    // wraps at 32 bits.
    static std::int32_t tap(const std::int32_t* R, std::int32_t w, std::int32_t a);
    static const ZT_Row params[];
};
