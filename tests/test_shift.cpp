// The pitch shifters: the shipped block routine against the per-sample algorithm written
// out literally, the output hash that every build must reproduce, and the shifters' numbers
// (cycle length, echo delay, interpolation, wrapping of the phase, reset, clock).
#include "Effects/Shift.h"
#include "Num.h"
#include "Sine.h"
#include "library_rig.h"
#include "shift_literal.h"

#include <cstdint>
#include <memory>

namespace {

using Literal = Literal_Shifter<ZT_sin>;

// A few seconds of a sine sweeping from 100 Hz to 8 kHz at 0.4 of full scale (2^28), plus
// noise at about 1/64 of it; only integer and IEEE arithmetic, so every build makes the
// same samples.
Samples chirp_and_noise(int seconds) {
    const int n = seconds * 48000;
    const double T = seconds, two_pi = 6.283185307179586;
    Samples x(static_cast<std::size_t>(n));
    std::uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        double t = i / 48000.0;
        double phase = two_pi * (100.0 * t + (8000.0 - 100.0) * t * t / (2.0 * T));
        seed = seed * 1664525u + 1013904223u;
        std::int32_t noise = std::int32_t(seed >> 10) - (1 << 21);
        x[std::size_t(i)] = ZT_trunc(0.4 * 268435456.0 * ZT_sin(phase)) + noise;
    }
    return x;
}

std::uint64_t fnv1a(const Samples& y) {
    std::uint64_t h = 14695981039346656037u;
    for (std::int32_t v : y)
        for (int b = 0; b < 4; ++b)
            h = (h ^ ((std::uint32_t(v) >> (8 * b)) & 0xFF)) * 1099511628211u;
    return h;
}

struct Shift : Library_Rig {
    ZT_Buffer *in = nullptr, *out = nullptr;

    // Buffers that follow the pipe's block length, up to 1024 samples; in place, the
    // output is the input buffer.
    ZT_Effect_Shifter* shifter(const std::string& command, bool in_place = false) {
        pipe->bl = 1024;
        in = new ZT_Buffer(-1);
        made.push_back(in);
        out = in_place ? in : new ZT_Buffer(-1);
        if (!in_place) made.push_back(out);
        return effect<ZT_Effect_Shifter>(command + " -i %o -o %o", in, out);
    }
    // The input through the pipe in blocks whose lengths cycle through the sizes given.
    Samples stream(const Samples& x, std::initializer_list<std::int32_t> sizes) {
        Samples y;
        auto size = sizes.begin();
        for (std::size_t at = 0; at < x.size();) {
            std::int32_t n = std::int32_t(std::min<std::size_t>(std::size_t(*size), x.size() - at));
            pipe->bl = n;
            std::copy(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(at) + n,
                      in->samples());
            pipe->process();
            y.insert(y.end(), out->samples(), out->samples() + n);
            at += std::size_t(n);
            if (++size == sizes.end()) size = sizes.begin();
        }
        return y;
    }
    static Samples literal(bool echo, const Samples& x, std::int32_t s, std::uint32_t W = 1u << 23,
                           std::int32_t p = 0) {
        auto l = std::make_unique<Literal>();
        l->echo = echo, l->s = s, l->W = W, l->p = p;
        Samples y;
        for (std::int32_t v : x)
            y.push_back(l->step(v));
        return y;
    }
};

// The first sample where two outputs differ, or -1.
std::ptrdiff_t differs(const Samples& a, const Samples& b) {
    if (a.size() != b.size()) return 0;
    auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : m.first - a.begin();
}

} // namespace

TEST_F(Shift, BlocksGiveTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(1);
    const struct {
        const char* cls;
        bool echo;
        const char* settings;
        std::int32_t s, clock, p;
        std::uint32_t W;
    } cases[] = {
        {"ZT_Effect_Shift", true, "-s -300", -300, 48000, 0, 8388608},
        {"ZT_Effect_Shift", true, "-s 1200 -p 77", 1200, 44100, 77, 7707033},
        {"ZT_Effect_Shift", true, "-s -5000 -p 40000000", -5000, 96000, 40000000, 16777216},
        {"ZT_Effect_Shift", true, "-s 0", 0, 44100, 0, 7707033},
        {"ZT_Effect_Nshift", false, "-s -300", -300, 48000, 0, 8388608},
        {"ZT_Effect_Nshift", false, "-s 3000 -p -20000000", 3000, 44100, -20000000, 7707033},
    };
    const bool wide = ZT_Effect_Shifter::wide; // both window loops where the processor can
    for (const auto& c : cases)
        for (bool loop : {false, wide}) {
            ZT_Effect_Shifter::wide = loop;
            ZT_Effect_Shifter* e = shifter(std::string(c.cls) + " " + c.settings);
            ZT_exec("ZT_Effect %o -clock %i", e, c.clock);
            Samples want = literal(c.echo, x, c.s, c.W, c.p);
            EXPECT_EQ(differs(stream(x, {512, 1, 300, 1024, 37}), want), -1)
                << c.cls << " " << c.settings << (loop ? " AVX2" : " SSE2");
            TearDown();
            made.clear();
            SetUp();
        }
    ZT_Effect_Shifter::wide = wide;
}

// Most outputs of the vector passes come from cheaper weights than the algorithm's and are
// checked to lie far enough from a step of the truncation; the others are redone with the
// algorithm's arithmetic. Noise over the whole 32-bit range puts outputs everywhere, also
// beyond the range (clamped), at several speeds, phases and clocks.
TEST_F(Shift, FullRangeNoiseGivesTheLiteralAlgorithmsSamples) {
    Samples x(96000);
    std::uint32_t seed = 99;
    for (std::int32_t& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = std::int32_t(seed);
    }
    x[5000] = INT32_MIN, x[5001] = INT32_MAX, x[5002] = INT32_MIN;
    const struct {
        bool echo;
        std::int32_t s, clock, p;
    } cases[] = {
        {true, -300, 48000, 0},        {true, -3, 44100, 123456}, {true, 77, 96000, 7000000},
        {true, -4000, 48000, 4194304}, {false, -300, 48000, 0},   {false, 500, 44100, 3000000},
    };
    for (const auto& c : cases) {
        const std::uint32_t W = ZT_Effect_Shifter::cycle(c.clock);
        ZT_Effect_Shifter* e =
            shifter(std::string(c.echo ? "ZT_Effect_Shift" : "ZT_Effect_Nshift") + " -s " +
                    std::to_string(c.s) + " -p " + std::to_string(c.p));
        ZT_exec("ZT_Effect %o -clock %i", e, c.clock);
        EXPECT_EQ(differs(stream(x, {512, 129, 1024, 7}), literal(c.echo, x, c.s, W, c.p)), -1)
            << c.echo << " s " << c.s << " clock " << c.clock;
        TearDown();
        made.clear();
        SetUp();
    }
}

// The output overwrites the input it was made from, in whole passes and in a pass cut
// short by the block's end.
TEST_F(Shift, InPlaceGivesTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(1);
    for (bool echo : {true, false}) {
        ZT_Effect_Shifter* e =
            shifter(echo ? "ZT_Effect_Shift -s -300" : "ZT_Effect_Nshift -s -300", true);
        ZT_exec("ZT_Effect %o -clock %i", e, 48000);
        EXPECT_EQ(differs(stream(x, {512, 1, 300, 1024, 37}), literal(echo, x, -300)), -1) << echo;
        TearDown();
        made.clear();
        SetUp();
    }
}

TEST_F(Shift, WindowsExactWhereBothAnglesMeetAQuadrantBoundary) {
    // At p = W/2 both window angles (pi/4 and 3pi/4) round onto the boundary between two
    // quadrants, and the sine of each takes the sine polynomial. With a steady input of
    // 2^30 the plain crossfade's sum u·w1 + v·w2 is 2^30 exactly only with both windows
    // exact; one unit off in the last place of one of them gives 2^30 - 1. The phase
    // reaches W/2 at sample 3000, after the rings are full.
    const Samples x(6000, 1 << 30);
    const bool wide = ZT_Effect_Shifter::wide;
    for (bool loop : {false, wide})
        for (bool echo : {false, true})
            for (std::int32_t clock : {48000, 96000}) {
                ZT_Effect_Shifter::wide = loop;
                const std::uint32_t W = ZT_Effect_Shifter::cycle(clock);
                const std::int32_t p = std::int32_t(W / 2 + 3000 * 300);
                ZT_Effect_Shifter* e =
                    shifter(std::string(echo ? "ZT_Effect_Shift" : "ZT_Effect_Nshift") +
                            " -s -300 -p " + std::to_string(p));
                ZT_exec("ZT_Effect %o -clock %i", e, clock);
                Samples y = stream(x, {512, 100});
                EXPECT_EQ(differs(y, literal(echo, x, -300, W, p)), -1)
                    << echo << " " << clock << (loop ? " AVX2" : " SSE2");
                if (!echo) {
                    EXPECT_EQ(y[2999], 1 << 30) << clock << (loop ? " AVX2" : " SSE2");
                }
                TearDown();
                made.clear();
                SetUp();
            }
    ZT_Effect_Shifter::wide = wide;
}

// The window angles' quadrants (nearest multiple of pi/2, halves to even) change near p = W/2:
// the first angle's from 0 to 1, the second's from 1 to 2, not always at the same phase. On
// both sides of each change, with the phase held still, every sample matches the literal
// algorithm's, whichever path computes it: a sine taken with the other quadrant's polynomial
// can be one unit in the last place off.
TEST_F(Shift, WindowsExactOnBothSidesOfEachQuadrantChange) {
    // The quadrant of the angle pi·a / 2W, found as the sine's reduction finds it.
    auto quadrant = [](std::int64_t a, std::uint32_t W) {
        const double theta = 3.141592653589793 * double(a) / double(2 * std::uint64_t(W));
        return (theta * zt_sine::two_over_pi + zt_sine::round_magic) - zt_sine::round_magic;
    };
    // The first phase in 0 .. W-1 at which the quadrant of pi·(p + offset) / 2W reaches q.
    auto first = [&](std::uint32_t W, std::int64_t offset, double q) {
        std::int64_t lo = 0, hi = W; // quadrant(lo + offset) < q <= quadrant(hi + offset)
        while (hi - lo > 1) {
            std::int64_t mid = (lo + hi) / 2;
            (quadrant(mid + offset, W) < q ? lo : hi) = mid;
        }
        return std::int32_t(hi);
    };
    // A steady 2^30: the plain crossfade's output is then 2^30 or 2^30 - 1 by whether
    // w1 + w2 reaches 1, so one unit in the last place of either window shows.
    const Samples part(3000, 1 << 30);
    const bool wide = ZT_Effect_Shifter::wide;
    for (std::int32_t clock : {48000, 44100}) {
        const std::uint32_t W = ZT_Effect_Shifter::cycle(clock);
        for (std::int32_t change : {first(W, 0, 1.0), first(W, W, 2.0)})
            for (std::int32_t p : {change - 1, change})
                for (bool echo : {false, true})
                    for (bool loop : {false, wide}) {
                        ZT_Effect_Shifter::wide = loop;
                        ZT_Effect_Shifter* e =
                            shifter(std::string(echo ? "ZT_Effect_Shift" : "ZT_Effect_Nshift") +
                                    " -s 0 -p " + std::to_string(p));
                        ZT_exec("ZT_Effect %o -clock %i", e, clock);
                        EXPECT_EQ(differs(stream(part, {512, 100}), literal(echo, part, 0, W, p)),
                                  -1)
                            << clock << " p " << p << " echo " << echo
                            << (loop ? " AVX2" : " SSE2");
                        TearDown();
                        made.clear();
                        SetUp();
                    }
    }
    ZT_Effect_Shifter::wide = wide;
}

TEST_F(Shift, OutputHashIsTheSameOnEveryBuild) {
    const Samples x = chirp_and_noise(3);
    ZT_Effect_Shifter* e = shifter("ZT_Effect_Shift -s -300");
    ZT_exec("ZT_Effect %o -clock %i", e, 48000);
    Samples y = stream(x, {512});
    EXPECT_EQ(differs(y, literal(true, x, -300)), -1);
    EXPECT_EQ(fnv1a(x), 4915367307523414078u) << "input";
    EXPECT_EQ(fnv1a(y), 1168751430524103254u) << "output";
    // Not silence: the output carries the input's level.
    std::int64_t peak = 0;
    for (std::int32_t v : y)
        peak = std::max<std::int64_t>(peak, std::abs(std::int64_t(v)));
    EXPECT_GT(peak, 100000000);
}

TEST_F(Shift, CycleLengthFollowsTheClockAndIgnoresNoClock) {
    const struct {
        std::int32_t clock;
        std::uint32_t W;
    } steps[] = {
        {48000, 8388608},   {44100, 7707033}, {96000, 16777216},        {0, 16777216},
        {-44100, 16777216}, {1, 174},         {2147483647, 2147483647}, // at most 2^31 - 1
    };
    ZT_Effect_Shifter* e = shifter("ZT_Effect_Shift");
    EXPECT_EQ(e->W, 1u << 23); // before any clock
    for (const auto& c : steps) {
        ZT_exec("ZT_Effect %o -clock %i", e, c.clock);
        EXPECT_EQ(e->W, c.W) << c.clock;
    }
}

TEST_F(Shift, EchoDelay) {
    EXPECT_EQ(ZT_Effect_Shift::delay(8388608, -300), 8237769); // about 502.8 samples
    EXPECT_EQ(ZT_Effect_Shift::delay(8388608, 0), 8388608);
    EXPECT_EQ(ZT_Effect_Shift::delay(8388608, 8192), 16777216); // half speed, twice the time
}

TEST_F(Shift, InterpolatedReads) {
    std::int32_t R[8192] = {};
    // Slot 10 is the newest; the samples 3 and 4 older sit in slots 13 and 14.
    R[13] = 1001, R[14] = 2000;
    const std::int32_t half = 3 * 16384 + 8192;
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 10, half), 1500);
    R[13] = 1000, R[14] = 2001;
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 10, half), 1500); // 1500.5 rounds down
    R[13] = -1000, R[14] = -2001;
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 10, half), -1501);
    R[13] = 1 << 28, R[14] = 3 << 27;
    EXPECT_NEAR(ZT_Effect_Nshift::tap(R, 10, half), 5 << 26, 1 << 14);
    // Whole samples, negative delays (newer slots, modulo 8192) and the ends of the ring.
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 10, 3 * 16384), 1 << 28);
    R[8190] = 77, R[8191] = 88, R[0] = 99;
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 0, -2 * 16384), 77);
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 8191, 16384), 99);
    EXPECT_EQ(ZT_Effect_Shift::tap(R, 8191, -8192), (88 + 77) / 2);
}

TEST_F(Shift, StillPhaseDelaysExactly) {
    // s = 0, p = 0: the first point has weight 0 and the second weight 1, W behind.
    Samples x = chirp_and_noise(1);
    x.resize(4096);
    for (const char* cls : {"ZT_Effect_Shift", "ZT_Effect_Nshift"}) {
        ZT_Effect_Shifter* e = shifter(cls);
        ZT_exec("ZT_Effect %o -clock %i", e, 48000);
        Samples y = stream(x, {512});
        bool nshift = cls[10] == 'N';
        for (std::size_t i = 0; i < x.size(); ++i) {
            std::int32_t want = i < 512 ? 0 : x[i - 512];
            if (nshift) want = std::int32_t(std::uint32_t(want >> 14) << 14);
            ASSERT_EQ(y[i], want) << cls << " " << i;
        }
        TearDown();
        made.clear();
        SetUp();
    }
}

TEST_F(Shift, PhaseWrapsOncePerSample) {
    ZT_Effect_Shifter* e = shifter("ZT_Effect_Shift -s -300");
    ZT_exec("ZT_Effect %o -clock %i", e, 48000);
    stream({5}, {1});
    EXPECT_EQ(say("ZT_Effect_Shift", e, "-p"), "8388308"); // W - 300
    // Far above W: one W per sample comes off until it is in range.
    say("ZT_Effect_Shift", e, "-s 0 -p 25165829"); // 3W + 5
    const char* after[] = {"16777221", "8388613", "5", "5"};
    for (const char* p : after) {
        stream({0}, {1});
        EXPECT_EQ(say("ZT_Effect_Shift", e, "-p"), p);
    }
    EXPECT_EQ(say("ZT_Effect_Shift", e, "-s -300.7 -s"), "-300");
    // A clock change keeps the phase.
    ZT_exec("ZT_Effect %o -clock %i", e, 44100);
    EXPECT_EQ(say("ZT_Effect_Shift", e, "-p"), "5");
    EXPECT_EQ(e->W, 7707033u);
}

TEST_F(Shift, ResetSilencesBothRings) {
    for (const char* cls : {"ZT_Effect_Shift", "ZT_Effect_Nshift"}) {
        ZT_Effect_Shifter* e = shifter(std::string(cls) + " -s -300");
        ZT_exec("ZT_Effect %o -clock %i", e, 48000);
        stream(chirp_and_noise(1), {512});
        std::string p = say(cls, e, "-p");
        pipe->reset();
        EXPECT_EQ(say(cls, e, "-p"), p) << cls; // the phase stays
        Samples y = stream(Samples(2048, 0), {512});
        EXPECT_EQ(y, Samples(2048, 0)) << cls;
        TearDown();
        made.clear();
        SetUp();
    }
}

TEST_F(Shift, ParametersAndUnsetBuffers) {
    ZT_Effect_Shifter* e = effect<ZT_Effect_Shifter>("ZT_Effect_Nshift -s 12 -p -7");
    EXPECT_EQ(say("ZT_Effect_Nshift", e, "-s -p -i -o"), "12 -7 0x0 0x0");
    pipe->bl = 16;
    pipe->process(); // nothing to read or write: skipped
    EXPECT_EQ(say("ZT_Effect_Nshift", e, "-p"), "-7");
}
