// The delay line: a tap one sample late, delays in seconds, feedback, groups without output,
// the output modes, clearing a group's taps, silencing a tap, the reset, and the refusals
// that keep every read and write inside the ring, the table and the buffers.
#include "Effects/Blocks.h"
#include "Effects/Deline.h"
#include "library_rig.h"

#include <atomic>
#include <thread>

namespace {

constexpr std::int32_t FULL = 1 << 28;

struct Deline : Library_Rig {
    ZT_Buffer *x = nullptr, *y = nullptr;
    ZT_Effect_Deline* line = nullptr;

    // A line on x with one group writing into y, configured by the rest of the command (as
    // text: the queries "-g" and "-d" that create would take a result argument).
    void make(std::int32_t length, const std::string& rest, const char* mode = "set") {
        x = buffer(length), y = buffer(length);
        line = effect<ZT_Effect_Deline>(
            std::string("ZT_Effect_Deline -i %o -clock 48000 -mode ") + mode, x);
        set("-g -go " + ref_text(y) + " " + rest);
    }
    std::string set(const std::string& rest) { return say("ZT_Effect_Deline", line, rest); }
    // Blocks of an impulse of height h at sample 0 and silence after it.
    Samples impulse(std::size_t blocks, std::int32_t h) {
        Samples all;
        const auto n = std::size_t(x->allocated);
        for (std::size_t b = 0; b < blocks; ++b) {
            Samples in(n, 0);
            if (b == 0) in[0] = h;
            Samples out = block(x, in, y);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }
};

} // namespace

TEST_F(Deline, ATapOfDelayZeroIsOneSampleLate) {
    make(16, "-ga 1.0 -gf 0 -d -dt 0 -da 1.0");
    Samples want(32, 0);
    want[1] = 268435423; // 2^28 × (2^31 - 1) / 2^31, then × (2^23 - 1) / 2^23, each floored
    EXPECT_EQ(impulse(2, FULL), want);
    EXPECT_EQ(set("-da"), "0") << "asked without a value, the tap is silenced";
    EXPECT_EQ(impulse(2, FULL), Samples(32, 0));
}

TEST_F(Deline, ARealDelayIsInSecondsAtTheClock) {
    make(512, "-d -dt 0.5 -da 1.0");
    EXPECT_EQ(set("-dt"), "0.500000");
    Samples out = impulse(48, FULL);
    for (std::size_t t = 0; t < out.size(); ++t)
        ASSERT_EQ(out[t] != 0, t == 24001) << t;
}

TEST_F(Deline, FeedbackReentersEveryHundredSamplesAtHalfAmplitude) {
    make(256, "-gf 0.5 -d -dt 99 -da 1.0");
    Samples out = impulse(4, FULL);
    double level = FULL;
    for (std::size_t t = 0; t < out.size(); ++t) {
        if (t % 100 || t == 0) {
            ASSERT_EQ(out[t], 0) << t;
            continue;
        }
        EXPECT_NEAR(out[t], level, 64) << t; // each gain is just under its value
        level /= 2;
    }
}

TEST_F(Deline, AGroupWithoutOutputStillFeedsBack) {
    // The first group only feeds back; the second reads the ring one sample late.
    make(256, "-ga 1.0 -d -dt 0 -da 1.0");
    set("-g");
    set("-gf 0.5 -d -dt 99 -da 1.0");
    Samples out = impulse(2, FULL);
    EXPECT_NEAR(out[1], FULL, 64);
    EXPECT_NEAR(out[101], FULL / 2, 64);
    EXPECT_NEAR(out[201], FULL / 4, 64);
    for (std::size_t t = 0; t < out.size(); ++t) {
        if (t % 100 != 1) {
            ASSERT_EQ(out[t], 0) << t;
        }
    }
}

TEST_F(Deline, GroupOutputsAreWrittenByEveryMode) {
    using zt_blocks::combine;
    std::int32_t (*const rule[ZT_MODES])(std::int32_t, std::int32_t) = {
        &combine<0>, &combine<1>, &combine<2>, &combine<3>, &combine<4>, &combine<5>};
    for (int mode = 0; mode < ZT_MODES; ++mode) {
        make(64, "-gf 0.3 -d -dt 5 -da 0.7 -d -dt 17 -da -0.4", "set");
        ZT_Buffer* moded = buffer(64);
        auto* other = effect(std::string("ZT_Effect_Deline -i %o -mode ") + ZT_mode_names[mode], x);
        say("ZT_Effect_Deline", other,
            "-g -go " + ref_text(moded) + " -gf 0.3 -d -dt 5 -da 0.7 -d -dt 17 -da -0.4");
        for (int b = 0; b < 3; ++b) {
            std::fill(moded->samples(), moded->samples() + 64, 1000);
            Samples in(64, 0);
            in[3] = FULL, in[40] = -FULL / 3;
            Samples plain = block(x, in, y);
            for (std::size_t j = 0; j < 64; ++j)
                ASSERT_EQ(moded->samples()[j], rule[mode](1000, plain[j]))
                    << ZT_mode_names[mode] << " " << j;
        }
    }
}

TEST_F(Deline, ClearingAGroupLeavesOnlyItsGains) {
    make(32, "-d -dt 1 -da 0.5 -d -dt 2 -da 0.5 -d -dt 3 -da 0.5");
    impulse(1, FULL);
    EXPECT_EQ(line->length, 4 + 6);
    set("-gc");
    EXPECT_EQ(impulse(2, FULL), Samples(64, 0));
    EXPECT_EQ(line->length, 4);
    EXPECT_EQ(line->current->current, nullptr) << "no current tap after gc";
}

TEST_F(Deline, AResetClearsTheEchoes) {
    make(64, "-gf 0.9 -d -dt 30 -da 1.0");
    impulse(1, FULL);
    pipe->reset();
    EXPECT_EQ(impulse(4, 0), Samples(256, 0));
}

TEST_F(Deline, DelaysOutsideTheRingAreRefused) {
    make(16, "-d -dt 7");
    for (const char* bad : {"-dt 65535", "-dt -1", "-dt 1.5", "-dt -0.1", "-dt 100000"}) {
        set(bad);
        EXPECT_EQ(set("-dt"), "7.000000") << bad;
    }
    set("-dt 65534");
    EXPECT_EQ(set("-dt"), "65534.000000");
    set("-dt 1.0"); // 48000 samples
    impulse(1, 0);
    EXPECT_EQ(line->length, 6);
    // A clock that takes a delay in seconds out of the ring leaves the tap out of the table.
    set("-clock 96000");
    impulse(1, 0);
    EXPECT_EQ(line->length, 4);
}

TEST_F(Deline, HandlesMustBeThisLinesAndTheTableHasALimit) {
    make(16, "-d");
    ZT_Effect_Deline::Group* group = line->current;
    ZT_Effect_Deline::Tap* tap = group->current;
    set("-g");
    set("-d");
    ASSERT_NE(line->current, group);
    auto* other = effect<ZT_Effect_Deline>("ZT_Effect_Deline");
    say("ZT_Effect_Deline", other, "-g -d");
    // Another line's group and tap, and a buffer, are not this line's.
    ZT_Effect_Deline::Group* second = line->current;
    ZT_Effect_Deline::Tap* second_tap = second->current;
    for (const void* stranger : {static_cast<const void*>(other->current),
                                 static_cast<const void*>(other->current->current),
                                 static_cast<const void*>(y), static_cast<const void*>(tap)}) {
        set("-g " + ref_text(stranger));
        EXPECT_EQ(line->current, second);
        set("-d " + ref_text(stranger));
        EXPECT_EQ(second->current, second_tap) << "the first group's tap is not the current's";
    }
    set("-g " + ref_text(group));
    EXPECT_EQ(line->current, group);
    set("-d " + ref_text(tap));
    EXPECT_EQ(group->current, tap);
    // 16384 words: two groups of 4 and two taps, and room for 8186 more taps.
    for (int n = 0; n < 8186; ++n)
        set("-d");
    ZT_Effect_Deline::Tap* last = group->current;
    set("-d");
    EXPECT_EQ(group->current, last) << "refused: the table is full";
    set("-g");
    EXPECT_EQ(line->current, group) << "no room for a group either";
    EXPECT_EQ(line->groups.size(), 2u);
    impulse(1, FULL);
    EXPECT_EQ(line->length, ZT_Effect_Deline::TABLE);
}

TEST_F(Deline, CommandsWhileAnotherThreadProcessesSettleOnTheLastTable) {
    make(64, "-d -dt 3 -da 0.5");
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            pipe->process();
    });
    for (int n = 0; n < 300; ++n) {
        set("-d -dt " + std::to_string(n % 50) + " -da 0.1 -gf 0.2");
        if (n % 40 == 39) set("-gc -g -go " + ref_text(y));
        if (n % 70 == 0) set("-clock " + std::to_string(44100 + n));
    }
    stop.store(true);
    audio.join();
    // Only silence went in, so the ring is clear; one group now holds one tap.
    for (auto& g : line->groups)
        line->current = g.get(), set("-gc -gf 0 -ga 0");
    set("-ga 1.0 -d -dt 0 -da 1.0");
    Samples want(128, 0);
    want[1] = 268435423;
    EXPECT_EQ(impulse(2, FULL), want);
}
