// The framework's sine: accuracy against the long double sine over the shifter's range, the
// exact values the shifter relies on, and its symmetries further out.
#include "Sine.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The reference: x less k·pi/2 in long double, with pi/2 in three parts carrying about 130
// bits, so that only small arguments reach the long double sine and cosine, which every
// platform's library gets right there (an x87 fsin near pi is many units off).
long double reference(double x) {
    const long double c1 = 0x1.921fb544p+0L, c2 = 0x1.0b4611a6p-34L,
                      c3 = 2.022266248795950732399685e-21L;
    long double k = std::nearbyint((long double)x / c1);
    long double r = (((long double)x - k * c1) - k * c2) - k * c3;
    switch ((long long)k & 3) { // two's complement: k mod 4 also for k < 0
    case 0: return sinl(r);
    case 1: return cosl(r);
    case 2: return -sinl(r);
    default: return -cosl(r);
    }
}

// The error of y in units of the last place of the true value t.
double ulps(double y, long double t) {
    double unit = std::ldexp(1.0, std::ilogb(double(t)) - 52);
    return double(std::fabs((long double)y - t)) / unit;
}

} // namespace

TEST(Sine, WithinOneUnitInTheLastPlaceOverTheShiftersRange) {
    // The shifter's arguments: pi·p / 2W for p in 0 .. 2W - 1, with W up to 2^24.
    double worst = 0, at = 0;
    const int n = 2000000;
    for (int i = 0; i < n; ++i) {
        double x = 3.141592653589793 * double(i) / double(n);
        if (!i) continue;
        double e = ulps(ZT_sin(x), reference(x));
        if (e > worst) worst = e, at = x;
    }
    EXPECT_LE(worst, 1.0) << "at " << at;
    // Next to pi, where the result is small and the reduction must keep its digits.
    for (std::int64_t p = 1; p < 64; ++p) {
        double x = 3.141592653589793 * double((1 << 25) - p) / double(1 << 25);
        EXPECT_LE(ulps(ZT_sin(x), reference(x)), 1.0) << p;
    }
}

TEST(Sine, ExactWhereTheShifterNeedsIt) {
    EXPECT_EQ(ZT_sin(0.0), 0.0);
    EXPECT_FALSE(std::signbit(ZT_sin(0.0)));
    EXPECT_EQ(ZT_sin(1.5707963267948966), 1.0); // the double nearest pi/2
    EXPECT_EQ(ZT_sin(-1.5707963267948966), -1.0);
}

TEST(Sine, OddAndPeriodicFurtherOut) {
    for (double x : {0.1, 1.0, 2.5, 4.0, 5.5, 100.0, 12345.678, 800000.0}) {
        EXPECT_EQ(ZT_sin(-x), -ZT_sin(x)) << x;
        EXPECT_LE(ulps(ZT_sin(x), reference(x)), 1.0) << x;
    }
}
