// The Fourier transform: constants and impulses, a forward and backward pair that reverses
// time, the Hann window's weights, the sliding history, sizes and names that are refused,
// and a backward input too short for its size.
#include "Fourier/Transform.h"
#include "library_rig.h"

#include <cmath>
#include <numbers>

namespace {

// Feeds signals with known spectra through transforms and noise gates and compares the integer
// results within small tolerances. A test makes an input buffer, attaches effects by text command,
// runs the pipe and reads the output buffers. A spectrum of 2 << s points lies in w as 2 · (2 <<
// s) integers, which an inverse transform or a gate takes as its input. Effects are created in the
// order the data flows, since one pass is expected to carry a block through the whole chain.
struct Fourier : Library_Rig {
    // The rest is joined to the command's format, so a percent sign in it would ask for an
    // argument that is not passed. With s = 5 the transform has 2 << 5 = 64 points and w holds 128
    // integers.
    ZT_Fourier_Transform* transform(ZT_Buffer* in, std::int32_t s, const std::string& rest = "") {
        return effect<ZT_Fourier_Transform>(
            "ZT_Fourier_Transform -i %o -s %i" + (rest.empty() ? "" : " " + rest), in, int(s));
    }
    // Point j of a spectrum as (real, imaginary).
    static std::pair<std::int32_t, std::int32_t> point(const ZT_Buffer* b, std::int32_t j) {
        // Real and imaginary parts alternate, so point 3 is samples 6 and 7. Nothing checks j: it
        // must stay below the number of points.
        return {b->samples()[2 * j], b->samples()[2 * j + 1]};
    }
};

// The unsigned seed wraps modulo 2^32, so a seed gives the same samples on each run. The cast
// comes before the shift, which keeps the sign: bits = 24 shifts by 8 and leaves values from -2^23
// to 2^23 - 1. Bits must lie in 1 to 32, as a shift by 32 is undefined.
Samples noise(std::size_t n, std::uint32_t seed, int bits) {
    Samples s(n);
    for (auto& v : s)
        v = std::int32_t(seed = seed * 1664525u + 1013904223u) >> (32 - bits);
    return s;
}

} // namespace

// The forward transform divides by n: the plain sum n · c would be about 4 · 10^11 for 4096
// points, yet c itself is expected. The tolerance s + 2 grows by one with each doubling of the
// size.
TEST_F(Fourier, AConstantHasOnlyPointZero) {
    for (std::int32_t s : {0, 3, 8, 11}) {
        const std::int32_t n = 2 << s, c = 100000000;
        ZT_Buffer* x = buffer(n);
        auto* f = transform(x, s);
        // A block as long as the frame replaces the whole history, so no zeros from the start
        // remain in the transformed samples.
        block(x, Samples(std::size_t(n), c), x);
        EXPECT_NEAR(point(f->w, 0).first, c, s + 2) << s;
        for (std::int32_t j = 0; j < n; ++j) {
            // Only the real part of point 0 holds the constant; its imaginary part is still
            // checked below.
            if (j) {
                ASSERT_NEAR(point(f->w, j).first, 0, s + 2) << s << " " << j;
            }
            ASSERT_NEAR(point(f->w, j).second, 0, s + 2) << s << " " << j;
        }
    }
}

TEST_F(Fourier, AnImpulseAtTheOldestSampleIsFlat) {
    for (std::int32_t s : {1, 5, 11}) {
        const std::int32_t n = 2 << s, a = 1000;
        ZT_Buffer* x = buffer(n);
        auto* f = transform(x, s);
        Samples in(std::size_t(n), 0);
        // The factor n cancels the division by n, so each point shows a. At index 0 the phase is
        // zero for every j; an impulse at a later sample would turn with j and fill the imaginary
        // parts too.
        in[0] = n * a;
        block(x, in, x);
        for (std::int32_t j = 0; j < n; ++j) {
            ASSERT_NEAR(point(f->w, j).first, a, s + 2) << s << " " << j;
            ASSERT_NEAR(point(f->w, j).second, 0, s + 2) << s << " " << j;
        }
    }
}

TEST_F(Fourier, BackwardAfterForwardReversesTime) {
    const std::int32_t s = 6, n = 128;
    ZT_Buffer* x = buffer(n);
    auto* f = transform(x, s);
    // The output is checked after a single pass, so this transform has to run after the forward
    // one it reads from.
    auto* b = effect<ZT_Fourier_Transform>("ZT_Fourier_Transform -i %o -s 6 -d backward", f->w);
    EXPECT_EQ(say("ZT_Fourier_Transform", b, "-d"), "backward");
    // The second frame shows that nothing of the first stays in either history.
    for (std::uint32_t seed : {1u, 2u}) {
        Samples in = noise(n, seed, 24);
        block(x, in, x);
        for (std::int32_t j = 0; j < n; ++j) {
            // The modulo maps j = 0 to sample 0 instead of the index n; j = 1 meets sample 127.
            // The tolerance of 256 is small beside samples of up to 2^23.
            ASSERT_NEAR(point(b->w, j).first, in[std::size_t((n - j) % n)], 2 * n) << j;
            ASSERT_NEAR(point(b->w, j).second, 0, 2 * n) << j;
        }
    }
}

TEST_F(Fourier, TheWindowWeighsTheOldestSampleZeroAndTheMiddleFully) {
    const std::int32_t n = 64, c = 1 << 26;
    ZT_Buffer* x = buffer(n);
    auto* f = transform(x, 5, "-win sin");
    // The backward transform gets no window, so the weights seen in its output were applied just
    // once.
    auto* b = effect<ZT_Fourier_Transform>("ZT_Fourier_Transform -i %o -s 5 -d backward", f->w);
    EXPECT_EQ(say("ZT_Fourier_Transform", f, "-win"), "sin");
    block(x, Samples(n, c), x);
    // Reversed in time: sample j is the windowed sample (n - j) mod n, c × sin²(π j / n).
    for (std::int32_t j = 0; j < n; ++j) {
        // For j = 16 the weight is sin²(π / 4) = 0.5, so 33554432 is expected at point 48.
        const double weight = std::pow(std::sin(std::numbers::pi * j / n), 2);
        ASSERT_NEAR(point(b->w, (n - j) % n).first, c * weight, 2 * n) << j;
    }
    // Indexes 0 and n / 2 are their own mirror images, so these two hold whichever way time runs.
    EXPECT_NEAR(point(b->w, 0).first, 0, 2 * n);
    EXPECT_NEAR(point(b->w, n / 2).first, c, 2 * n);
}

TEST_F(Fourier, TheHistorySlidesAndALongBlockKeepsItsLastSamples) {
    const std::int32_t n = 32;
    // For n = 32 the three inputs give 96, 32 and 8 samples a block, so one pass overfills,
    // exactly fills or quarter fills the history.
    ZT_Buffer *longer = buffer(3 * n), *exact = buffer(n), *part = buffer(n / 4);
    auto* a = transform(longer, 4);
    auto* b = transform(exact, 4);
    auto* c = transform(part, 4);
    Samples in = noise(3 * n, 5, 20);
    // This buffer is filled once, and each of the four passes below has to find the same frame in
    // it.
    std::copy(in.end() - n, in.end(), exact->samples());
    // Four blocks of a quarter each give the same frame as one block of all of it.
    for (int q = 0; q < 4; ++q) {
        // The quarters go in oldest first: q = 0 copies samples 64 to 71 and q = 3 copies 88 to
        // 95. Another order would give a different frame.
        std::copy(in.end() - n + q * n / 4, in.end() - n + (q + 1) * n / 4, part->samples());
        // This call refills only the long input, but its pass runs all three transforms.
        block(longer, in, longer);
    }
    const Samples want(b->w->samples(), b->w->samples() + 2 * n);
    EXPECT_EQ(Samples(a->w->samples(), a->w->samples() + 2 * n), want);
    EXPECT_EQ(Samples(c->w->samples(), c->w->samples() + 2 * n), want);
    // Three outputs of zeros would also agree, so the frame must hold something.
    EXPECT_NE(want, Samples(2 * n, 0));
}

TEST_F(Fourier, SizesAndNamesOutsideTheirListsAreRefused) {
    ZT_Buffer* x = buffer(16, noise(16, 3, 20));
    auto* f = transform(x, 3);
    pipe->process();
    // The output has to be non-zero here, or the check that a new size clears it would prove
    // nothing.
    ASSERT_NE(Samples(f->w->samples(), f->w->samples() + 32), Samples(32, 0));
    // Sizes 0 and 11 are used in the tests above, so -1 and 12 probe just outside both ends.
    for (const char* bad : {"-s 12", "-s -1", "-s 1000000"}) {
        say("ZT_Fourier_Transform", f, bad);
        EXPECT_EQ(say("ZT_Fourier_Transform", f, "-s"), "3") << bad;
        // The 32 integers for 16 points must remain: a refused size may not resize the output.
        EXPECT_EQ(f->w->allocated, 32) << bad;
    }
    // Names must match in full and in case, so "Backward" is refused like an unknown word.
    for (const char* bad : {"-d sideways", "-d Backward", "-win hann"})
        say("ZT_Fourier_Transform", f, bad);
    EXPECT_EQ(say("ZT_Fourier_Transform", f, "-d"), "forward");
    EXPECT_EQ(say("ZT_Fourier_Transform", f, "-win"), "none");
    EXPECT_EQ(say("ZT_Fourier_Transform", f, "-w"), ref_text(f->w));
    // A new size clears the history and the output.
    say("ZT_Fourier_Transform", f, "-s 2");
    // Size 2 means 8 points: 16 integers of output and 8 samples of history. Both buffers are
    // reached through f again, so the check holds even if the resize replaced them.
    EXPECT_EQ(Samples(f->w->samples(), f->w->samples() + 16), Samples(16, 0));
    EXPECT_EQ(Samples(f->history->samples(), f->history->samples() + 8), Samples(8, 0));
    EXPECT_EQ(say("ZT_Fourier_Transform", f, "-s"), "2");
}

TEST_F(Fourier, ABackwardInputShorterThanItsSpectrumIsNotRead) {
    ZT_Buffer* x = buffer(15, noise(15, 4, 20));
    auto* b = transform(x, 2, "-d backward"); // 8 points need 16 samples
    pipe->process();
    // One missing sample stops the whole transform: the output stays zero, not partly computed.
    EXPECT_EQ(Samples(b->w->samples(), b->w->samples() + 16), Samples(16, 0));
    auto* idle = effect<ZT_Fourier_Transform>("ZT_Fourier_Transform -i %o", x);
    pipe->process(); // without a size the transform does nothing
    EXPECT_EQ(idle->w, nullptr);
}

#include "Fourier/Noisegate.h"

namespace {

// A signal of N samples a block, its spectrum and a gate on both; another windowed transform
// beside them sees what the gate's analysis sees.
struct Noisegate : Fourier {
    // This must equal 2 << 5, the size given to both transforms in SetUp.
    static constexpr std::int32_t n = 64;
    ZT_Buffer* sig = nullptr;
    ZT_Fourier_Transform *spectrum = nullptr, *analysis = nullptr;
    ZT_Fourier_Noisegate* gate = nullptr;

    void SetUp() override {
        Fourier::SetUp();
        sig = buffer(n);
        spectrum = transform(sig, 5);
        analysis = transform(sig, 5, "-win sin");
        gate = effect<ZT_Fourier_Noisegate>("ZT_Fourier_Noisegate -i %o -s %o", spectrum->w, sig);
        // Asked without a value, the gate makes these outputs itself. It needs the length from -i
        // first; without one no output is made.
        say("ZT_Fourier_Noisegate", gate, "-o1 -o2");
    }
    Samples out(const ZT_Buffer* b) const { return {b->samples(), b->samples() + 2 * n}; }
};

// The sum runs in double because 128 large magnitudes can exceed 32 bits.
double total(const Samples& s) {
    double t = 0;
    for (std::int32_t v : s)
        t += std::abs(double(v));
    return t;
}

} // namespace

TEST_F(Noisegate, AFreshGatePassesItsInputAndItsFirstBlockOfO1IsZero) {
    ASSERT_NE(gate->o1, nullptr);
    ASSERT_NE(gate->o2, nullptr);
    EXPECT_EQ(gate->o1->allocated, 2 * n);
    // Each block has its own seed, so an output left over from the block before would not match.
    for (std::uint32_t b = 0; b < 3; ++b) {
        block(sig, noise(n, 11 + b, 26), sig);
        const Samples x = out(spectrum->w);
        double largest = 0;
        for (std::int32_t v : x)
            largest = std::max(largest, std::abs(double(v)));
        for (std::int32_t j = 0; j < 2 * n; ++j) {
            // To within rounding: the unity gain and the filter's spectrum are just under one.
            const double near = 3 + 1e-5 * largest;
            ASSERT_NEAR(gate->o2->samples()[j], x[std::size_t(j)], near) << b << " " << j;
            // From the second block on, o1 must match the current spectrum, not the previous one.
            if (b == 0) {
                ASSERT_EQ(gate->o1->samples()[j], 0) << j;
            } else {
                ASSERT_NEAR(gate->o1->samples()[j], x[std::size_t(j)], near) << b << " " << j;
            }
        }
    }
}

TEST_F(Noisegate, TheProfileLearnsSteadyNoiseAndThenGatesIt) {
    const Samples steady = noise(n, 21, 26); // the same frame every block
    say("ZT_Fourier_Noisegate", gate, "-a 1");
    EXPECT_EQ(say("ZT_Fourier_Noisegate", gate, "-a"), "1");
    EXPECT_EQ(say("ZT_Fourier_Noisegate", gate, "-w"), ref_text(gate->profile));
    // A real signal's spectrum is mirrored about its middle, so points 0 to 32 carry all the
    // magnitudes.
    std::vector<double> m(n / 2 + 1);
    for (int b = 0; b < 80; ++b) {
        block(sig, steady, sig);
        for (std::int32_t j = 0; j <= n / 2; ++j) {
            const auto [re, im] = point(analysis->w, j);
            m[std::size_t(j)] = std::hypot(double(re), double(im));
            const double floor = gate->profile->samples()[j];
            if (b == 0) {
                // The profile starts at zero and moves a tenth of the way: a magnitude of 1234567
                // gives 123456.
                ASSERT_EQ(floor, std::trunc(0.1 * m[std::size_t(j)])) << j;
            } else if (b == 20) { // 10 % of the way a block, each step truncated
                // After 21 blocks the profile stands at 1 - 0.9^21, about 0.89 of the magnitude.
                // Truncation loses less than one a step, and such losses add up to less than 1 /
                // (1 - 0.9) = 10, within the 12 allowed.
                ASSERT_NEAR(floor, m[std::size_t(j)] * (1 - std::pow(0.9, 21)), 12) << j;
            }
        }
    }
    // After 80 blocks the profile is within about 0.02 % of the magnitude, apart from truncation.
    // Learning stops here so that the next block is gated by a fixed profile.
    say("ZT_Fourier_Noisegate", gate, "-a 0");
    const Samples learned(gate->profile->samples(), gate->profile->samples() + n / 2 + 1);
    block(sig, steady, sig);
    EXPECT_LT(total(out(gate->o2)), 0.01 * total(out(spectrum->w)));
    EXPECT_EQ(Samples(gate->profile->samples(), gate->profile->samples() + n / 2 + 1), learned);
}

TEST_F(Noisegate, SpectraOfOtherLengthsAreRefused) {
    auto* fresh = effect<ZT_Fourier_Noisegate>("ZT_Fourier_Noisegate");
    // 2048 points and more would wrap the filter's impulse response: refused as well.
    for (std::int32_t length : {24, 2, 0, 16384, 100, 4096, 8192}) {
        // Two integers make a point: 24 and 100 give 12 and 50 points, no powers of two, and 2
        // gives a single point.
        say("ZT_Fourier_Noisegate", fresh, "-i " + ref_text(buffer(length)));
        EXPECT_EQ(fresh->i, nullptr) << length;
        EXPECT_EQ(fresh->points, 0) << length;
    }
    say("ZT_Fourier_Noisegate", fresh, "-o1");
    EXPECT_EQ(fresh->o1, nullptr) << "no length to make an output of";
    // A refused input leaves the previous one and its length in use, rather than disconnecting the
    // gate.
    say("ZT_Fourier_Noisegate", gate, "-i " + ref_text(buffer(24)));
    EXPECT_EQ(gate->i, spectrum->w);
    EXPECT_EQ(gate->points, n);
}

TEST_F(Noisegate, ItsPartsStayOutOfThePipeAndItDeletesOnlyWhatItOwns) {
    EXPECT_EQ(pipe->effects.count, 3) << "the two transforms, the gate and nothing of its own";
    // Each transform brings its output and its history, so 1 + 2 · 2 = 5; the gate's outputs and
    // profile must not be counted.
    EXPECT_EQ(pipe->buffers.count, 5) << "the signal and the two transforms' buffers";
    ZT_Buffer* mine = buffer(2 * n);
    auto* other = effect<ZT_Fourier_Noisegate>("ZT_Fourier_Noisegate -i %o -s %o -o1 %o",
                                               spectrum->w, sig, mine);
    say("ZT_Fourier_Noisegate", other, "-o2");
    block(sig, noise(n, 3, 20), sig);
    // The gate is deleted by command next, so it must leave the fixture's list first or it would
    // be deleted twice.
    made.pop_back();
    say("ZT_Fourier_Noisegate", other, "-delete");
    mine->samples()[2 * n - 1] = 7; // still alive; the fixture deletes it
    EXPECT_EQ(mine->samples()[2 * n - 1], 7);
}

TEST_F(Fourier, TheLargestGatePassesItsInputToo) {
    const std::int32_t n = ZT_Fourier_Noisegate::LARGEST;
    ZT_Buffer* sig = buffer(n, noise(std::size_t(n), 9, 26));
    // 2 << 9 = 1024 points must match LARGEST, which the assertion on the gate's points confirms.
    auto* f = transform(sig, 9);
    auto* gate = effect<ZT_Fourier_Noisegate>("ZT_Fourier_Noisegate -i %o -s %o", f->w, sig);
    say("ZT_Fourier_Noisegate", gate, "-o1 -o2");
    ASSERT_EQ(gate->points, n);
    pipe->process();
    double largest = 0;
    for (std::int32_t j = 0; j < 2 * n; ++j)
        largest = std::max(largest, std::abs(double(f->w->samples()[j])));
    for (std::int32_t j = 0; j < 2 * n; ++j)
        ASSERT_NEAR(gate->o2->samples()[j], f->w->samples()[j], 3 + 1e-5 * largest) << j;
}
