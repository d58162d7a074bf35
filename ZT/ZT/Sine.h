// The framework's own double-precision sine. Each platform's C library rounds sin
// differently; the pitch shifter's output must be the same bits on every build, so it uses
// this one, written only with IEEE additions and multiplications (never fused: the project
// compiles with -ffp-contract=off) and a few bit operations.
//
// Accuracy: within 1 unit in the last place for |x| up to 2^19 × pi/2 (the shifter uses
// 0 .. pi) except within about 2^-30 of a nonzero multiple of pi, where the sine is tiny;
// exactly 0 at 0 and exactly 1 at the double nearest pi/2. Further out the result is still
// deterministic but loses accuracy. x must be finite.
//
// ZT_sine is inline and free of branches, so that a loop over an array of arguments
// vectorizes; ZT_sin is the same function as a plain call.
#pragma once

#include <bit>
#include <cstdint>

namespace zt_sine {

// pi/2 in two parts: the first carries 33 significant bits, so that k times it is exact for
// |k| < 2^20, and the two together about 86 bits.
constexpr double pio2_1 = 0x1.921fb544p+0;
constexpr double pio2_2 = 0x1.0b4611a626331p-34;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
// Adding 1.5 × 2^52 rounds to the nearest integer, held in the low bits of the mantissa.
constexpr double round_magic = 0x1.8p52;

// Polynomials fitted to sin and cos on |r| ≤ pi/4 (Chebyshev, in z = r²), their error far
// below half a unit in the last place. The argument is r + lo, lo below half a unit of r.
// sin = r + r·z·P(z) + lo·(1 - z/2): the correction is at most a tenth of r.
inline double sin_kernel(double r, double lo, double z) {
    double p = z * 0x1.5e0b19f8b1451p-33 - 0x1.ae600b02b6262p-26;
    p = p * z + 0x1.71de37968a100p-19;
    p = p * z - 0x1.a01a019e83aaep-13;
    p = p * z + 0x1.1111111110bb2p-7;
    p = p * z - 0x1.5555555555555p-3; // 1/3!
    return r + ((r * z * p - 0.5 * z * lo) + lo);
}
// cos = 1 - z/2 + z²·Q(z) - r·lo. 1 - z/2 is rounded, and its rounding error, found
// exactly, is added back with the small terms.
inline double cos_kernel(double r, double lo, double z) {
    double q = z * -0x1.907da367a37cbp-37 + 0x1.1eeb68e93b64cp-29;
    q = q * z - 0x1.27e4fa17da09ep-22;
    q = q * z + 0x1.a01a019f4eb01p-16;
    q = q * z - 0x1.6c16c16c16967p-10;
    q = q * z + 0x1.5555555555555p-5; // 1/4!
    double hz = 0.5 * z, w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * z * q - r * lo));
}

// x = k·pi/2 + r + lo with |r| ≤ pi/4; t holds k in the lowest bits of its mantissa (k mod 4
// in the lowest two bits of its bit pattern).
struct Reduced {
    double r, lo, t;
};
inline Reduced reduce(double x) {
    double t = x * two_over_pi + round_magic;
    double k = t - round_magic;
    // x - k·pio2_1 is exact; r + lo is x - k·pi/2, with lo the rounding error of the second
    // subtraction found exactly. k·pio2_2 is rounded, which matters only within about
    // 2^-30 of a multiple of pi, where the sine is tiny; the shifter stays further away.
    double y = x - k * pio2_1, w = k * pio2_2;
    double r = y - w;
    return {r, (y - r) - w, t};
}

} // namespace zt_sine

// By k mod 4 the sine is sin r, cos r, -sin r or -cos r. Both kernels are evaluated and one
// is chosen by bit masks, so there is no branch.
inline double ZT_sine(double x) {
    using namespace zt_sine;
    Reduced a = reduce(x);
    double z = a.r * a.r;
    std::uint64_t q = std::bit_cast<std::uint64_t>(a.t); // k mod 4 in the lowest two bits
    std::uint64_t odd = 0 - (q & 1);
    std::uint64_t bits = (std::bit_cast<std::uint64_t>(sin_kernel(a.r, a.lo, z)) & ~odd) |
                         (std::bit_cast<std::uint64_t>(cos_kernel(a.r, a.lo, z)) & odd);
    return std::bit_cast<double>(bits ^ ((q & 2) << 62));
}

// The same as ZT_sine, as a function to call.
double ZT_sin(double x);
