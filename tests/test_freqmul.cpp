// The frequency multipliers: their delays for k = 1, the doubled sine, the first sample as a
// crossing, the acceptance of crossings by slope and by length, Nefreqmul's output modes and
// reset, and the refused factors.
#include "Effects/Blocks.h"
#include "Effects/Freqmul.h"
#include "library_rig.h"

#include <cmath>
#include <numbers>

namespace {

using Freqmul = Library_Rig;
constexpr std::int32_t L = 64;

// Runs blocks of the input through the pipe and answers everything written to out.
Samples stream(Library_Rig& rig, ZT_Buffer* in, ZT_Buffer* out, const Samples& x) {
    Samples all;
    for (std::size_t at = 0; at < x.size(); at += L) {
        Samples part(x.begin() + long(at), x.begin() + long(at + L));
        Samples y = rig.block(in, part, out);
        all.insert(all.end(), y.begin(), y.end());
    }
    return all;
}

Samples ramp(std::size_t n) {
    Samples s(n);
    for (std::size_t t = 0; t < n; ++t)
        s[t] = std::int32_t(t + 1);
    return s;
}

} // namespace

TEST_F(Freqmul, WithFactorOneBothOnlyDelay) {
    const struct {
        const char* cls;
        std::size_t delay; // 959 + L + 1 and 960 at 48000 Hz
    } cases[] = {{"ZT_Effect_Freqmul", 959 + L + 1}, {"ZT_Effect_Nefreqmul", 960}};
    for (const auto& c : cases) {
        ZT_Buffer *x = buffer(L), *y = buffer(L);
        effect(std::string(c.cls) + " -i %o -o %o -k 1 -clock 48000", x, y);
        Samples in = ramp(40 * L), out = stream(*this, x, y, in);
        for (std::size_t t = 0; t < out.size(); ++t)
            ASSERT_EQ(out[t], t < c.delay ? 0 : in[t - c.delay]) << c.cls << " at " << t;
        pipe->reset();
        delete made.back(), made.pop_back();
    }
}

TEST_F(Freqmul, AnEvenPeriodSineComesOutAtTwiceItsFrequency) {
    ZT_Buffer *x = buffer(L), *y = buffer(L);
    effect("ZT_Effect_Freqmul -i %o -o %o -k 2 -clock 48000", x, y);
    Samples period(48), in(60 * L);
    for (std::size_t t = 0; t < period.size(); ++t)
        period[t] =
            std::int32_t(std::lround(1e8 * std::sin(2 * std::numbers::pi * double(t) / 48)));
    for (std::size_t t = 0; t < in.size(); ++t)
        in[t] = period[t % 48];
    Samples out = stream(*this, x, y, in);
    // Once the reader has reached written material: every second sample of the period.
    const std::size_t from = 20 * L;
    std::size_t phase = 0;
    while (phase < 48 && period[phase] != out[from])
        ++phase;
    ASSERT_LT(phase, 48u);
    for (std::size_t t = from; t < out.size(); ++t)
        ASSERT_EQ(out[t], period[(phase + 2 * (t - from)) % 48]) << t;
}

TEST_F(Freqmul, TheFirstSampleOfSilenceIsTheOnlyCrossing) {
    ZT_Buffer *x = buffer(L), *y = buffer(L);
    auto* f = effect<ZT_Effect_Freqmul>("ZT_Effect_Freqmul -i %o -o %o -clock 48000", x, y);
    block(x, constant(L, 0), y);
    EXPECT_EQ(f->w, std::uint32_t(L + 1)) << "one repetition of the one-sample period";
    block(x, constant(L, 0), y);
    EXPECT_EQ(f->w, std::uint32_t(2 * L + 1));
    EXPECT_EQ(f->m, 2u);
}

TEST_F(Freqmul, CrossingsAreAcceptedBySlopeOrByLength) {
    ZT_Buffer *x = buffer(L), *y = buffer(L);
    // With "stab" 0 the average is the last accepted slope.
    auto* e = effect<ZT_Effect_Nefreqmul>(
        "ZT_Effect_Nefreqmul -i %o -o %o -clock 48000 -stab 0 -rand 0.6", x, y);
    EXPECT_EQ(say("ZT_Effect_Nefreqmul", e, "-rand"), "0.600000");
    // Each step: a block that ends in one crossing from -g/2 to g/2, after `before` samples
    // below zero, and the average slope afterwards.
    const struct {
        std::int32_t g;
        std::size_t before;
        double slope;
    } steps[] = {
        {100, 8, 100},        // the first is always accepted
        {200, 8, 100},        // steeper than the average
        {50, 8, 100},         // below 0.6 of it
        {70, 8, 70},          // fits
        {1000, 16 * L, 1000}, // steeper, but the period has grown past 20 ms
    };
    for (const auto& s : steps) {
        Samples in(s.before, -5);
        in.push_back(-s.g / 2), in.push_back(s.g / 2);
        in.resize((in.size() + L - 1) / L * L, 3);
        stream(*this, x, y, in);
        EXPECT_EQ(e->slope, s.slope) << s.g;
    }
}

TEST_F(Freqmul, NefreqmulWritesInEveryOutputMode) {
    using zt_blocks::combine;
    const std::int32_t held = 1000;
    std::int32_t (*const rule[ZT_MODES])(std::int32_t, std::int32_t) = {
        &combine<0>, &combine<1>, &combine<2>, &combine<3>, &combine<4>, &combine<5>};
    for (int mode = 0; mode < ZT_MODES; ++mode) {
        ZT_Buffer *x = buffer(L), *a = buffer(L), *b = buffer(L);
        effect("ZT_Effect_Nefreqmul -i %o -o %o -k 1 -clock 4000", x, a);
        effect(std::string("ZT_Effect_Nefreqmul -i %o -o %o -k 1 -clock 4000 -mode ") +
                   ZT_mode_names[mode],
               x, b);
        for (int n = 0; n < 4; ++n) {
            std::fill(b->samples(), b->samples() + L, held);
            block(x, ramp(L), a);
            for (std::int32_t j = 0; j < L; ++j)
                ASSERT_EQ(b->samples()[j], rule[mode](held, a->samples()[j]))
                    << ZT_mode_names[mode] << " " << j;
        }
        EXPECT_NE(a->samples()[L - 1], 0) << "the delay has been reached";
    }
}

TEST_F(Freqmul, NefreqmulResetClearsTheRingAndTheAverage) {
    ZT_Buffer *x = buffer(L), *y = buffer(L);
    auto* e = effect<ZT_Effect_Nefreqmul>("ZT_Effect_Nefreqmul -i %o -o %o -k 1 -clock 4000", x, y);
    stream(*this, x, y, ramp(4 * L));
    ASSERT_NE(y->samples()[0], 0);
    pipe->reset();
    EXPECT_EQ(e->slope, 0.0);
    EXPECT_EQ(stream(*this, x, y, Samples(2 * L, 0)), Samples(2 * L, 0));
}

TEST_F(Freqmul, AFactorBelowOneIsRefused) {
    for (const char* cls : {"ZT_Effect_Freqmul", "ZT_Effect_Nefreqmul"}) {
        auto* e = effect(cls);
        EXPECT_EQ(say(cls, e, "-k"), "2");
        for (const char* bad : {"0", "-3", "0.5", "-0.5"}) {
            say(cls, e, std::string("-k ") + bad);
            EXPECT_EQ(say(cls, e, "-k"), "2") << cls << " " << bad;
        }
        say(cls, e, "-k 3.7");
        EXPECT_EQ(say(cls, e, "-k"), "3");
    }
}

TEST_F(Freqmul, NefreqmulMirrorsRampsAndCrossfadesItsRepetitions) {
    // The crossing -1 → 4 ends the period {B[0], B[1]} = {0, -1}; x + p = 3. Mirrored, the
    // period is 3 - B[1 - i] = {4, 3}; ramped back by 3 i / 2 it is {4, 1}; crossfaded from
    // mirrored to plain, (i · orig + (2 - i) · mirr) / 2, also {4, 1}, since the plain
    // period is {0, -1}.
    const struct {
        std::int32_t k;
        Samples ring; // B[1] on
    } cases[] = {
        {2, {-1, 4, 1, 4}},              // crossfaded
        {3, {-1, 4, 1, 0, -1, 4}},       // mirrored and ramped, then plain
        {4, {-1, 4, 1, 0, -1, 4, 1, 4}}, // mirrored, plain, crossfaded
    };
    for (const auto& c : cases) {
        ZT_Buffer *x = buffer(2), *y = buffer(2);
        auto* e = effect<ZT_Effect_Nefreqmul>("ZT_Effect_Nefreqmul -i %o -o %o -clock 100 -k %i", x,
                                              y, int(c.k));
        block(x, {-1, 4}, y);
        EXPECT_EQ(Samples(e->ring + 1, e->ring + 1 + c.ring.size()), c.ring) << c.k;
        EXPECT_EQ(e->m, std::uint32_t(2 * c.k)) << c.k;
    }
}
