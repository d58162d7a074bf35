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

// Taylor series with the coefficients 1/n! correctly rounded: on |r| ≤ pi/4 the first
// omitted term is far below half a unit in the last place. The argument is r + lo, lo
// below half a unit of r; z = r².
// sin = r + r·z·P(z) + lo·(1 - z/2): the correction is at most a tenth of r.
inline double sin_kernel(double r, double lo, double z) {
    double p = 0x1.952c77030ad4ap-49;  // 1/17!
    p = p * z - 0x1.ae7f3e733b81fp-41; // 1/15!
    p = p * z + 0x1.6124613a86d09p-33; // 1/13!
    p = p * z - 0x1.ae64567f544e4p-26; // 1/11!
    p = p * z + 0x1.71de3a556c734p-19; // 1/9!
    p = p * z - 0x1.a01a01a01a01ap-13; // 1/7!
    p = p * z + 0x1.1111111111111p-7;  // 1/5!
    p = p * z - 0x1.5555555555555p-3;  // 1/3!
    return r + ((r * z * p - 0.5 * z * lo) + lo);
}
// cos = 1 - z/2 + z²·Q(z) - r·lo. 1 - z/2 is rounded, and its rounding error, found
// exactly, is added back with the small terms.
inline double cos_kernel(double r, double lo, double z) {
    double q = 0x1.ae7f3e733b81fp-45;  // 1/16!
    q = q * z - 0x1.93974a8c07c9dp-37; // 1/14!
    q = q * z + 0x1.1eed8eff8d898p-29; // 1/12!
    q = q * z - 0x1.27e4fb7789f5cp-22; // 1/10!
    q = q * z + 0x1.a01a01a01a01ap-16; // 1/8!
    q = q * z - 0x1.6c16c16c16c17p-10; // 1/6!
    q = q * z + 0x1.5555555555555p-5;  // 1/4!
    double hz = 0.5 * z, w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * z * q - r * lo));
}

} // namespace zt_sine

// x = k·pi/2 + r with |r| ≤ pi/4; by k mod 4 the sine is sin r, cos r, -sin r or -cos r.
// Both kernels are evaluated and one is chosen by bit masks, so there is no branch.
inline double ZT_sine(double x) {
    using namespace zt_sine;
    double t = x * two_over_pi + round_magic;
    double k = t - round_magic;
    // x - k·pio2_1 is exact; r + lo is x - k·pi/2, with lo the rounding error of the second
    // subtraction found exactly. k·pio2_2 is rounded, which matters only within about
    // 2^-30 of a multiple of pi, where the sine is tiny; the shifter stays further away.
    double y = x - k * pio2_1, w = k * pio2_2;
    double r = y - w;
    double lo = (y - r) - w;
    double z = r * r;
    std::uint64_t q = std::bit_cast<std::uint64_t>(t); // k mod 4 in the lowest two bits
    std::uint64_t odd = 0 - (q & 1);
    std::uint64_t bits = (std::bit_cast<std::uint64_t>(sin_kernel(r, lo, z)) & ~odd) |
                         (std::bit_cast<std::uint64_t>(cos_kernel(r, lo, z)) & odd);
    return std::bit_cast<double>(bits ^ ((q & 2) << 62));
}

// The same as ZT_sine, as a function to call.
double ZT_sin(double x);
