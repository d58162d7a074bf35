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

// The vector routines by level: [0] built for AVX2 with FMA (only a processor with both
// runs them), [1] the same with Shift's smooth passes for AVX-512; each at index echo
// (Shift) × 2 + (W a power of two, at least one sample).
extern const Routine lanes_routines[2][4];

// One sample's output by the algorithm's own arithmetic (the framework's sine, the
// normalisation's divisions, in the algorithm's order): p the phase, u and v the samples
// read at both points, e the echo (Shift). The vector passes take it for the few samples
// their cheaper arithmetic cannot decide.
std::int32_t exact_output(std::int32_t p, std::uint32_t W, double twoW, double u, double v,
                          double e, bool echo);

// The vector passes (Shift_lanes.cpp, Shift_avx512.cpp).

// How far from the algorithm's value the vector passes' r may be and still decide the
// output (see Shift_lanes.cpp): 2^-11, five times the bound worked out there.
constexpr double DECIDE = 0x1p-11;

// Samples per pass: all the scratch of a pass stays in the first-level cache. Shift's
// smooth passes for AVX-512 keep little scratch and take LONG where the series allows it:
// their fixed costs (the series, the setting up of the loop) then weigh half as much.
constexpr std::int32_t PASS = 128, LONG = 256;
constexpr std::int32_t SIZE = LONG + 8; // room for the lanes past a pass's end

// The scratch of one pass.
struct Pass {
    const std::int32_t* Y;           // Shift: the output ring
    std::int32_t w0;                 // the ring slot of the newest sample before the pass
    std::int32_t fD;                 // Shift: the echo delay's fraction, 0 .. 16383
    std::int32_t p[SIZE];            // the first read point's delay (series: of redone samples)
    std::int32_t iu[SIZE], iv[SIZE]; // the ring slot of each read point
    std::int32_t e[SIZE + 1];        // Shift: the echo's output samples, newest first
    // The weaker point's share of the cycle h, the stronger point's sample S and the
    // difference O - e (Shift) or O - S (Nshift), O the weaker point's sample.
    double h[SIZE], S[SIZE], d[SIZE];
    double k[SIZE]; // the weaker point's weight: T (Shift) or the weak window (Nshift)
    // Shift's smooth passes for AVX-512: e as doubles, from the first 64-byte boundary in E_
    // on (its stores and half its loads then each stay within one cache line)
    double E_[SIZE + 1 + 8];
    std::int32_t y[SIZE]; // the output, where the vectors run past the block's end
    std::int32_t* out;    // where the output goes: the block's output, or y
    // Bit j % 64 of word j / 64: sample j's output is not decided (see Shift_lanes.cpp).
    std::uint64_t open[(SIZE + 63) / 64];
};

// Marks which of the samples of a vector from sample j on are not decided: bit i of `lanes`
// for sample j + i. Vectors start at multiples of their width (4 or 8), so a vector's bits
// never straddle two words; most vectors have none.
inline void mark_open(Pass& t, std::int32_t j, unsigned lanes) {
    if (lanes) t.open[j >> 6] |= std::uint64_t(lanes) << (j & 63);
}

// Shift's weight T as a Taylor series over a pass in which the weaker point's share of the
// cycle moves linearly (Shift_lanes.cpp).
constexpr int TERMS = 8;
struct Series {
    double a[TERMS];    // the coefficients a_k, the first `terms` of them
    double middle;      // the middle sample's index
    bool first_weak;    // the first read point is the weaker throughout the pass
    std::int32_t first; // the phase of the pass's first sample
    int terms;          // how many of the terms the pass takes
};

// Redoes the output of each of the pass's first m samples that the vectors left undecided,
// with the algorithm's own arithmetic (exact_output): the samples read and the echo again,
// one by one. s: the pass's series, which gives the phases that a smooth pass does not keep
// in t.p; echo: Shift, else Nshift.
void redo(const Block& b, Pass& t, const Series* s, std::int32_t m, bool echo);

// Shift's smooth pass for AVX-512, whole: the pass's m input samples x into the input ring
// (and its mirror); the output of its `count` samples (whole vectors) into t.out, the first
// m of them (redone where undecided) into the output ring Y too.
using Smooth = void (*)(const Block& b, std::int32_t* Y, const std::int32_t* x, Pass& t,
                        const Series& s, std::int32_t m, std::int32_t count);

// The smooth pass for AVX-512 (Shift_avx512.cpp), at index W a power of two; for speeds
// below one sample per sample.
extern const Smooth smooth_avx512[2];

} // namespace zt_shift
