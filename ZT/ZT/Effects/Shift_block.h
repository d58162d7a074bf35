// What the pitch shifters' block routines share (Shift.cpp, Shift_lanes.cpp): the block's
// settings and running state in locals, the units of the rings, and the table of the
// routines that process a block as whole-block vector passes.
//
// Positions and lengths in the rings are in units of 1/16384 sample (14 fractional bits).
#pragma once

#include "Shift.h"

#include <cstdint>

namespace zt_shift {

constexpr std::int32_t MASK = ZT_Effect_Shifter::RING - 1;
constexpr std::int32_t ONE = 16384; // one sample in ring positions (14 fractional bits)
constexpr double PI = 3.141592653589793;
// Samples per pass of the per-sample routines: their scratch stays small and on the stack.
constexpr std::int32_t CHUNK = 256;

// The settings and the running state of one block, in locals.
struct Block {
    std::int32_t* X;
    std::int32_t w, p, speed;
    std::uint32_t W;
    double twoW;
    std::int32_t D; // Shift: the echo delay W / ρ
};

using Routine = void (*)(Block&, std::int32_t* Y, const std::int32_t* x, std::int32_t* y,
                         std::int32_t n);

// Whether a block can run as vector passes: the phase stays in 0 .. W-1 and moves, by at
// most W/8 per sample (but moves: a still phase of 0 would put every output on a step of
// the truncation, see Shift_lanes.cpp), so eight samples' phases follow from the eight
// before with one wrap; every read point of a pass lies behind all the samples the pass
// writes, so the pass's input can be written first; and (Shift) the echo reads only output
// written before the pass. D is the echo delay (Shift) or 0.
bool lanes_fit(std::int32_t p, std::int32_t speed, std::uint32_t W, bool echo, std::int32_t D);

// The vector routines, built for AVX2 with FMA (only a processor with both runs them), at
// index echo (Shift) × 2 + (W a power of two, at least one sample).
extern const Routine lanes_routines[4];

// One sample's output by the algorithm's own arithmetic (the framework's sine, the
// normalisation's divisions, in the algorithm's order): p the phase, u and v the samples
// read at both points, e the echo (Shift). The vector passes take it for the few samples
// their cheaper arithmetic cannot decide.
std::int32_t exact_output(std::int32_t p, std::uint32_t W, double twoW, double u, double v,
                          double e, bool echo);

} // namespace zt_shift
