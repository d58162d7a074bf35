// Hosts keep the effect's state through its 27 parameters: what getParameter answers, set
// again, must change nothing, neither the value nor the sound, however often a project is
// saved and loaded, and a second instance given the first one's values must sound like it
// bit for bit. Through the built module, on every build.
#include "plugin_fixture.h"

#include "Main_Vst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int count = ZT_Application::paramCount;

// The value words behind an instance, read in place through the effect class this program
// is compiled against (the class's type information stays inside the module).
__attribute__((no_sanitize("vptr"))) std::vector<std::int32_t> words(Varnel& v) {
    const auto* vst = static_cast<ZT_Main_Vst*>(static_cast<AudioEffect*>(v.effect->object));
    std::vector<std::int32_t> w;
    for (const ZT_Application::Param* p : vst->application.params)
        w.push_back(p->word());
    return w;
}

std::vector<float> host_values(Varnel& v) {
    std::vector<float> x(count);
    for (int i = 0; i < count; ++i)
        x[std::size_t(i)] = v.get(i);
    return x;
}

// Host values a host may send: the ends, the switches' threshold, neighbours of those, the
// smallest floats, and random ones.
std::vector<float> values_to_try(std::uint32_t seed) {
    std::vector<float> x = {0.0f,
                            1.0f,
                            0.5f,
                            std::nextafter(0.5f, 1.0f),
                            std::nextafter(0.5f, 0.0f),
                            std::nextafter(1.0f, 0.0f),
                            std::nextafter(0.0f, 1.0f),
                            std::numeric_limits<float>::min(),
                            0.3635097f,
                            1.0f / 3.0f,
                            -0.0f};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int n = 0; n < 300; ++n)
        x.push_back(any(rng));
    for (int n = 0; n < 40; ++n) // bit patterns of all magnitudes below 1
        x.push_back(std::ldexp(any(rng), -int(rng() % 40)));
    return x;
}

Stereo settled_render(Varnel& v) {
    v.settle();
    return v.render(test_signal(4000, 9));
}

} // namespace

TEST(ParamRoundTrip, SettingWhatGetAnsweredChangesNothing) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start();
    int drifted = 0;
    for (int i = 0; i < count; ++i)
        for (float x : values_to_try(std::uint32_t(i))) {
            v.set(i, x);
            const std::int32_t word = words(v)[std::size_t(i)];
            const float answered = v.get(i);
            v.set(i, answered);
            if (words(v)[std::size_t(i)] != word || v.get(i) != answered) {
                if (++drifted <= 10)
                    ADD_FAILURE() << "parameter " << i << " set to " << x << " answered "
                                  << answered << ", which moved it";
            }
        }
    EXPECT_EQ(drifted, 0);
}

TEST(ParamRoundTrip, AThousandSavesAndLoadsKeepEveryBit) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start();
    std::mt19937 rng(11);
    for (int i = 0; i < count; ++i)
        v.set(i, float(rng()) / 4294967296.0f);
    const std::vector<std::int32_t> first = words(v);
    const std::vector<float> answered = host_values(v);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        const std::vector<float> saved = host_values(v);
        for (int i = 0; i < count; ++i)
            v.set(i, saved[std::size_t(i)]);
    }
    EXPECT_EQ(words(v), first);
    EXPECT_EQ(host_values(v), answered);
}

// The first instance with random values, a second restored from its answers, and the first
// again after a thousand restores of its own answers: all three sound the same.
TEST(ParamRoundTrip, ARestoredInstanceSoundsBitForBitTheSame) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        Varnel first, second, again;
        ASSERT_TRUE(first.effect) << varnel_module_error;
        for (Varnel* v : {&first, &second, &again})
            v->start();
        std::mt19937 rng(seed);
        for (int i = 0; i < count; ++i) {
            const float x = float(rng()) / 4294967296.0f;
            first.set(i, x);
            again.set(i, x);
        }
        const std::vector<float> saved = host_values(first);
        for (int i = 0; i < count; ++i)
            second.set(i, saved[std::size_t(i)]);
        for (int cycle = 0; cycle < 1000; ++cycle) {
            const std::vector<float> mine = host_values(again);
            for (int i = 0; i < count; ++i)
                again.set(i, mine[std::size_t(i)]);
        }
        EXPECT_EQ(words(second), words(first)) << "seed " << seed;
        const Stereo sound = settled_render(first);
        EXPECT_FALSE(sound.bounded(0.001f)) << "silence";
        EXPECT_EQ(settled_render(second).differs(sound), -1) << "seed " << seed;
        EXPECT_EQ(settled_render(again).differs(sound), -1) << "seed " << seed;
    }
}

// Values no host value gives (the defaults: the voices' pans, -0.38 … 1.14) stay exactly
// as they are when a host restores what it read, on a fresh instance and on the same one.
TEST(ParamRoundTrip, DefaultsComeBackBitForBit) {
    Varnel fresh, restored;
    ASSERT_TRUE(fresh.effect) << varnel_module_error;
    fresh.start();
    restored.start();
    const std::vector<float> saved = host_values(fresh);
    for (int i = 0; i < count; ++i) {
        restored.set(i, saved[std::size_t(i)]);
        fresh.set(i, saved[std::size_t(i)]);
    }
    EXPECT_EQ(words(restored), words(fresh));
    const std::vector<std::int32_t> before = words(fresh);
    Varnel untouched;
    untouched.start();
    EXPECT_EQ(before, words(untouched));
}
