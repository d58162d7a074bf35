// The one-pole low-pass and high-pass and the two-pole band-pass: their coefficients, their
// first outputs, the complement of the two one-pole filters, the band-pass in its modes and
// its response, coefficients kept for undefined settings, and the reset.
#include "Effects/Filters.h"
#include "library_rig.h"

#include <cmath>
#include <numbers>

namespace {

// Full scale is an eighth of the 2^31 sample range, so a filter fed at this level has headroom
// before its output wraps.
constexpr std::int32_t FULL = 1 << 28; // host full scale

using Filters = Library_Rig;

// A signal that moves through the whole sample range, so that differences wrap.
Samples wild(std::size_t n, std::uint32_t seed) {
    // The generator steps modulo 2^32 in unsigned arithmetic, where overflow is defined, and equal
    // seeds give equal signals.
    Samples s(n);
    for (auto& v : s)
        v = std::int32_t(seed = seed * 1664525u + 1013904223u);
    return s;
}

// `from` is the index of the first sample: passing b * n for block b continues the phase, so a
// filter sees one unbroken sine rather than a click at each block.
Samples sine(std::size_t n, double hz, double rate, double amplitude, std::size_t from = 0) {
    Samples s(n);
    for (std::size_t j = 0; j < n; ++j)
        s[j] =
            std::int32_t(amplitude * std::sin(2 * std::numbers::pi * hz * double(from + j) / rate));
    return s;
}

} // namespace

// k is a fraction of 2^32, w / (1 + w) with w = 2 pi f / fs: here w = 0.1309, giving 0.11575. The
// first output is that share of the step, 2^28 * 497135075 / 2^32 = 31070942 after rounding down.
TEST_F(Filters, LowpassCoefficientAndStepFromSilence) {
    ZT_Buffer *x = buffer(64), *y = buffer(64);
    auto* lp = effect<ZT_Effect_Lopass>("ZT_Effect_Lopass -i %o -o %o -f 1000", x, y);
    say("ZT_Effect", lp, "-clock 48000");
    EXPECT_EQ(lp->k.load(), 497135075u);
    EXPECT_EQ(say("ZT_Effect_Lopass", lp, "-f"), "1000");

    Samples out = block(x, constant(64, FULL), y);
    EXPECT_EQ(out[0], 31070942);
    for (int b = 0; b < 8; ++b) { // the step approaches full scale from below
        for (std::size_t j = 1; j < out.size(); ++j) {
            EXPECT_GE(out[j], out[j - 1]);
            EXPECT_LT(out[j], FULL);
        }
        out = block(x, constant(64, FULL), y);
    }
    // The margin allows for rounding: once the gap to full scale is 8, the gap times 0.11575 is
    // below one unit, so a step rounded down no longer moves the output.
    EXPECT_GT(out.back(), FULL - 16);
}

TEST_F(Filters, TheCoefficientFollowsFrequencyAndClockAndKeepsItsValueForZero) {
    auto* lp = effect<ZT_Effect_Lopass>("ZT_Effect_Lopass -f 1000.9");
    EXPECT_EQ(say("ZT_Effect_Lopass", lp, "-f"), "1000"); // truncated
    EXPECT_EQ(lp->k.load(), 0u) << "no clock yet";
    say("ZT_Effect", lp, "-clock 48000");
    // Equal to the value for exactly 1000 Hz, so the coefficient comes from the truncated setting
    // and not from 1000.9.
    EXPECT_EQ(lp->k.load(), 497135075u);
    say("ZT_Effect_Lopass", lp, "-f 0");
    say("ZT_Effect", lp, "-clock 0");
    EXPECT_EQ(lp->k.load(), 497135075u);
    say("ZT_Effect", lp, "-clock 24000");
    EXPECT_EQ(lp->k.load(), 497135075u) << "f is 0";
    say("ZT_Effect_Lopass", lp, "-f 500");
    EXPECT_EQ(lp->k.load(), 497135075u) << "the same ratio f / fs";
    // The ratio 1/2 makes w = pi and k = pi / (1 + pi) = 0.7585 of 2^32, which fits only because k
    // is unsigned.
    say("ZT_Effect_Lopass", lp, "-f 12000");
    EXPECT_EQ(lp->k.load(), 3257934527u) << "past 2^31 at half the clock";
}

TEST_F(Filters, HighpassPlusLowpassIsTheInputExactly) {
    ZT_Buffer *x = buffer(256), *hi = buffer(256), *lo = buffer(256), *sum = buffer(256);
    const char* clock = " -clock 44100";
    effect(std::string("ZT_Effect_Hipass -i %o -o %o -f 3000 -mode add") + clock, x, hi);
    effect(std::string("ZT_Effect_Lopass -i %o -o %o -f 3000") + clock, x, lo);
    // The high-pass writes by "set" whatever its mode; the low-pass adds onto it.
    effect(std::string("ZT_Effect_Hipass -i %o -o %o -f 3000") + clock, x, sum);
    // This effect has to run after the high-pass on the same buffer, which overwrites what it
    // finds there.
    effect(std::string("ZT_Effect_Lopass -i %o -o %o -f 3000 -mode add") + clock, x, sum);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        Samples in = wild(256, seed);
        // If the high-pass honoured its "add" mode, this fill would put the sums below off by
        // 12345.
        std::fill(hi->samples(), hi->samples() + 256, 12345);
        Samples both = block(x, in, sum);
        EXPECT_EQ(both, in);
        // The two parts may wrap, so they are added as unsigned numbers, where the sum is exact
        // modulo 2^32.
        for (std::size_t j = 0; j < in.size(); ++j)
            ASSERT_EQ(std::uint32_t(hi->samples()[j]) + std::uint32_t(lo->samples()[j]),
                      std::uint32_t(in[j]))
                << j;
    }
}

TEST_F(Filters, WithoutAClockTheHighpassPassesAndTheOthersAreSilent) {
    // The band-pass output starts at 3, so zeros there show that the effect wrote silence and did
    // not just skip the block.
    ZT_Buffer *x = buffer(8), *h = buffer(8), *l = buffer(8), *b = buffer(8, constant(8, 3));
    effect("ZT_Effect_Hipass -i %o -o %o -f 1000", x, h);
    effect("ZT_Effect_Lopass -i %o -o %o -f 1000", x, l);
    effect("ZT_Effect_Bapass -i %o -o %o -f 1000 -q 0.5", x, b);
    Samples in = {5, -7, FULL, -FULL, 0, 1, 2, 3};
    EXPECT_EQ(block(x, in, h), in);
    EXPECT_EQ(Samples(l->samples(), l->samples() + 8), Samples(8, 0));
    EXPECT_EQ(Samples(b->samples(), b->samples() + 8), Samples(8, 0));
}

TEST_F(Filters, BandpassCoefficientsAndUndefinedRatios) {
    auto* bp = effect<ZT_Effect_Bapass>("ZT_Effect_Bapass -f 1000 -q 0.5 -clock 48000");
    EXPECT_EQ(bp->c0.load(), 208734526);
    EXPECT_EQ(bp->c1.load(), 383962042);
    EXPECT_EQ(bp->c2.load(), 191981021);
    EXPECT_EQ(say("ZT_Effect_Bapass", bp, "-f"), "1000.000000");
    // q of 1 or 0 (an integer or a real) and f of 0 leave the coefficients in force.
    for (const char* set : {"-q 1", "-q 0", "-q 0.0", "-q 1.0", "-f 0"}) {
        say("ZT_Effect_Bapass", bp, set);
        EXPECT_EQ(bp->c0.load(), 208734526) << set;
        EXPECT_EQ(bp->c1.load(), 383962042) << set;
        EXPECT_EQ(bp->c2.load(), 191981021) << set;
        // Restoring both settings leaves one undefined value per case; otherwise "-f 0" would run
        // with q still at 1.0 and prove nothing about f.
        say("ZT_Effect_Bapass", bp, "-f 1000 -q 0.5");
    }
    // The setting itself takes the undefined value and reads back as 0, although the coefficients
    // ignore it.
    say("ZT_Effect_Bapass", bp, "-q 0");
    EXPECT_EQ(say("ZT_Effect_Bapass", bp, "-q"), "0.000000");
}

TEST_F(Filters, BandpassPassesItsCentreAndAttenuatesFarBelow) {
    // Peak amplitude of a settled sine through the band 500 .. 2000 Hz.
    auto peak = [&](double hz) {
        ZT_Buffer *x = buffer(480), *y = buffer(480);
        effect("ZT_Effect_Bapass -i %o -o %o -f 1000 -q 0.5 -clock 48000", x, y);
        std::int32_t top = 0;
        // The first 10 blocks, 4800 samples or 100 ms, let the start-up transient die away; the
        // peak is taken over the next 10. Each call makes its own effect and buffers, so no state
        // passes between frequencies.
        for (std::size_t b = 0; b < 20; ++b) {
            Samples out = block(x, sine(480, hz, 48000, FULL / 2, b * 480), y);
            if (b >= 10)
                for (std::int32_t v : out)
                    top = std::max(top, std::abs(v));
        }
        return double(top) / (FULL / 2);
    };
    // At 48 samples per period the samples can miss the crest by up to 0.2 percent, well inside
    // the tolerance.
    EXPECT_NEAR(peak(1000), 1.0, 0.02);
    EXPECT_LT(peak(50), 0.12);
    EXPECT_LT(peak(12000), 0.25);
}

TEST_F(Filters, BandpassInStnIsTheExactNegationOfSet) {
    ZT_Buffer *x = buffer(128), *a = buffer(128), *b = buffer(128);
    effect("ZT_Effect_Bapass -i %o -o %o -f 2000 -q 0.7 -clock 48000", x, a);
    effect("ZT_Effect_Bapass -i %o -o %o -f 2000 -q 0.7 -clock 48000 -mode stn", x, b);
    for (std::uint32_t seed : {7u, 8u, 9u, 10u}) {
        // State carries over the four blocks, so a negated output fed back as filter history would
        // show up as a difference.
        Samples in = wild(128, seed);
        for (auto& v : in)
            v >>= 4; // within host range, so that the filter stays meaningful
        block(x, in, a);
        for (std::size_t j = 0; j < 128; ++j)
            ASSERT_EQ(std::uint32_t(b->samples()[j]), 0u - std::uint32_t(a->samples()[j]));
    }
}

TEST_F(Filters, AResetGivesExactSilenceFromTheFirstSample) {
    ZT_Buffer *x = buffer(64), *l = buffer(64), *b = buffer(64);
    effect("ZT_Effect_Lopass -i %o -o %o -f 300 -clock 48000", x, l);
    effect("ZT_Effect_Bapass -i %o -o %o -f 300 -q 0.6 -clock 48000", x, b);
    // The assertions after this block ensure that both filters are ringing before the reset;
    // otherwise silence afterwards would prove nothing.
    block(x, sine(64, 700, 48000, FULL), l);
    ASSERT_NE(l->samples()[63], 0);
    ASSERT_NE(b->samples()[63], 0);
    pipe->reset();
    EXPECT_EQ(block(x, constant(64, 0), l), Samples(64, 0));
    EXPECT_EQ(Samples(b->samples(), b->samples() + 64), Samples(64, 0));
}
