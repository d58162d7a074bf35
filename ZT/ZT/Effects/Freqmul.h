// ZT_Effect_Freqmul and ZT_Effect_Nefreqmul: multiply the pitch of a roughly periodic signal
// by an integer factor k and keep its duration. Both cut the input into periods at its upward
// zero crossings, write each period k times into a ring, and read the ring back k samples per
// output sample. Freqmul repeats every period unchanged; Nefreqmul accepts only crossings
// whose slope fits the recent ones (or that end an over-long period) and alternates mirrored
// and plain repetitions so that the joints stay continuous.
//
// Both read the first half of the input and write the first half of the output directly,
// so the base's switching crossfade does not apply to them; they read the clock every block.
#pragma once

#include "Effect.h"

#include <cstdint>

// The latency between writer and reader, seconds (as a single-precision value, just under
// 0.02, which is what makes 48000 Hz give 959 samples rather than 960).
constexpr float ZT_FREQMUL_LATENCY = 0.02f;

// What the two share: buffers, the factor and the ring's positions.
class ZT_API ZT_Effect_Freqmul_Base : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;         // "i": input
    ZT_Buffer* o = nullptr;         // "o": output
    std::atomic<std::int32_t> k{2}; // "k": the factor, at least 1 (smaller ones are refused)
    std::uint32_t w = 0;            // write position, masked to the ring
    std::uint32_t r = 0;            // read position, masked to the ring
    std::uint32_t m = 0;            // mark: start of the current period
    std::int32_t previous = -1;     // the previous input sample; -1 makes 0 a crossing

    static ZT_value m_i(ZT_Effect_Freqmul_Base& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Freqmul_Base& self, ZT_value v);
    static ZT_value m_k(ZT_Effect_Freqmul_Base& self, ZT_value v);

protected:
    // The samples of this block: the input's and the output's first halves, n of each (the
    // shorter of the two current lengths); false when either buffer is missing or empty.
    bool samples(const std::int32_t*& in, std::int32_t*& out, std::int32_t& n) const;
};

class ZT_API ZT_Effect_Freqmul : public ZT_Effect_Freqmul_Base {
public:
    static constexpr std::uint32_t RING = 16384;
    std::int32_t ring[RING] = {};

    void process() override;
    static const ZT_Row params[];
};

class ZT_API ZT_Effect_Nefreqmul : public ZT_Effect_Freqmul_Base {
public:
    static constexpr std::uint32_t RING = 32768;
    std::int32_t ring[RING] = {};
    double slope = 0.0;            // running average of accepted crossing slopes
    std::atomic<double> rand{0.6}; // "rand": lowest accepted slope, relative to the average
    std::atomic<double> stab{0.7}; // "stab": weight of the old average per crossing

    void process() override;
    void reset() override;

    static ZT_value m_rand(ZT_Effect_Nefreqmul& self, ZT_value v);
    static ZT_value m_stab(ZT_Effect_Nefreqmul& self, ZT_value v);
    static const ZT_Row params[];
};
