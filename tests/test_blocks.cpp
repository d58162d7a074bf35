// The application's output whatever the host's block sizes: one test signal through sequences
// of host calls of many sizes, with switches changed between two calls at given frames, gives
// the same samples bit for bit as the render in the application's own 512-frame chunks.
#include "Headless.h"
#include "Sine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t total = 6000;

// A host's parameter change, made between two calls exactly at a frame.
struct Change {
    std::int32_t frame, index;
    float value;
};

// Switches: the main one is parameter 0, voice k's is parameter k. The build leaves voices 5
// and 6 off, so the first frames hold their fade-out.
const std::vector<Change> voiceChanges = {
    {1000, 5, 1.0f},                  // voice 5 on
    {1700, 2, 0.0f},                  // voice 2 off
    {3301, 3, 0.0f}, {3450, 3, 1.0f}, // a voice off and back on within its fade
    {4100, 4, 0.0f}, {4100, 6, 1.0f}, // two switches at one frame, the other way round
    {4300, 1, 0.0f},                  // another fade on the outputs that voice 4's is on
    {4600, 1, 1.0f},
};
const std::vector<Change> mainChanges = {
    {1000, 5, 1.0f}, {2600, 0, 0.0f}, // main off while voice 5 is still fading in
    {2900, 0, 1.0f},                  // and on again before its fade has ended
    {3200, 2, 0.0f},                  // a voice fades out while the main switch fades in
    {5123, 0, 0.0f},
};

// A sum of partials and a little noise, below full scale; the framework's sine, so that every
// build makes the same samples.
std::vector<float> signal() {
    std::vector<float> v(total);
    std::uint32_t noise = 12345;
    for (std::int32_t i = 0; i < total; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = i / 44100.0;
        v[std::size_t(i)] = float(0.4 * ZT_sin(2 * 3.141592653589793 * 220 * t) +
                                  0.3 * ZT_sin(2 * 3.141592653589793 * 1377 * t + 0.5) +
                                  0.05 * (double(noise >> 8) / double(1 << 24) - 0.5));
    }
    return v;
}

// Left then right, every frame.
using Render = std::vector<float>;

// Renders the signal through a new instance in calls of the sizes `next` gives, each call
// also cut short at the next change.
Render render(const std::vector<Change>& changes, const std::function<std::int32_t()>& next) {
    static const std::vector<float> in = signal();
    ZT_Main_Headless h;
    Render out(2 * std::size_t(total));
    std::size_t c = 0;
    for (std::int32_t at = 0; at < total;) {
        while (c < changes.size() && changes[c].frame == at) {
            h.setParameter(changes[c].index, changes[c].value);
            ++c;
        }
        const std::int32_t end = c < changes.size() ? changes[c].frame : total;
        const std::int32_t n = std::min(next(), end - at);
        h.process(in.data() + at, out.data() + at, out.data() + total + at, n);
        at += n;
    }
    return out;
}

// Call sizes: always n, or drawn between lo and hi by a fixed generator.
std::function<std::int32_t()> fixed(std::int32_t n) {
    return [n] { return n; };
}
std::function<std::int32_t()> drawn(std::uint32_t seed, std::int32_t lo, std::int32_t hi) {
    return [seed, lo, hi]() mutable {
        seed = seed * 1103515245u + 12345u;
        return lo + std::int32_t((seed >> 8) % std::uint32_t(hi - lo + 1));
    };
}

// Where and by how much two renders differ: none when they agree bit for bit.
std::string differences(const Render& a, const Render& b) {
    std::int32_t count = 0, firstAt = -1, lastAt = -1;
    double most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) == std::bit_cast<std::uint32_t>(b[i])) continue;
        const auto frame = std::int32_t(i % std::size_t(total));
        if (firstAt < 0 || frame < firstAt) firstAt = frame;
        lastAt = std::max(lastAt, frame);
        most = std::max(most, double(std::abs(a[i] - b[i])));
        ++count;
    }
    if (!count) return {};
    char text[120];
    std::snprintf(text, sizeof text, "%d samples, frames %d to %d, by up to %.3g", int(count),
                  int(firstAt), int(lastAt), most);
    return text;
}

// FNV-1a over the samples' bits.
std::uint64_t hash(const Render& r) {
    std::uint64_t h = 14695981039346656037u;
    for (float v : r)
        for (int b = 0; b < 4; ++b)
            h = (h ^ ((std::bit_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF)) * 1099511628211u;
    return h;
}

// Every sequence of call sizes against the application's own 512-frame chunks, whose render
// it answers.
Render expect_the_same_samples(const std::vector<Change>& changes) {
    const Render reference = render(changes, fixed(512));
    // The changes must be heard at all, or agreeing would prove nothing.
    EXPECT_FALSE(differences(reference, render({}, fixed(total))).empty());
    const struct {
        const char* name;
        std::function<std::int32_t()> sizes;
    } sequences[] = {
        {"1", fixed(1)},
        {"7", fixed(7)},
        {"64", fixed(64)},
        {"504", fixed(504)},
        {"511", fixed(511)},
        {"513", fixed(513)},
        {"4096", fixed(4096)},
        {"random 1..40", drawn(1, 1, 40)},
        {"random 1..1100", drawn(2, 1, 1100)},
        {"random 300..700", drawn(3, 300, 700)},
    };
    for (const auto& s : sequences)
        EXPECT_EQ(differences(render(changes, s.sizes), reference), "") << "calls of " << s.name;
    return reference;
}

} // namespace

TEST(Blocks, VoiceSwitchesSoundTheSameWhateverTheCallSizes) {
    // And the same bits on every build.
    EXPECT_EQ(hash(expect_the_same_samples(voiceChanges)), 12084275307940799713u) << "render";
}

TEST(Blocks, TheMainSwitchSoundsTheSameWhateverTheCallSizes) {
    expect_the_same_samples(mainChanges);
}
