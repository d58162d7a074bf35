// The framework's sine: accuracy against the long double sine over the shifter's range, the
// exact values the shifter relies on, and its symmetries further out.
#include "Sine.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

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
        double e = ulps(ZT_sin(x), sinl((long double)x));
        if (e > worst) worst = e, at = x;
    }
    EXPECT_LE(worst, 1.0) << "at " << at;
    // Next to pi, where the result is small and the reduction must keep its digits.
    for (std::int64_t p = 1; p < 64; ++p) {
        double x = 3.141592653589793 * double((1 << 25) - p) / double(1 << 25);
        EXPECT_LE(ulps(ZT_sin(x), sinl((long double)x)), 1.0) << p;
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
        EXPECT_LE(ulps(ZT_sin(x), sinl((long double)x)), 1.0) << x;
    }
}
