// The pitch shifters: the shipped block routines, at every level the processor runs, against
// the per-sample algorithm written out literally, the output hash that every build must
// reproduce, and the shifters' numbers (cycle length, echo delay, interpolation, wrapping of
// the phase, reset, clock).
#include "Effects/Shift.h"
#include "Num.h"
#include "Sine.h"
#include "library_rig.h"
#include "shift_literal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Literal = Literal_Shifter<ZT_sin>;
using Level = ZT_Effect_Shifter::Level;

// Every level of routines the processor runs, lowest first.
std::vector<Level> levels() {
    std::vector<Level> all;
    for (int l = ZT_Effect_Shifter::SSE2; l <= ZT_Effect_Shifter::best; ++l)
        all.push_back(Level(l));
    return all;
}
const char* name(Level l) {
    return l == ZT_Effect_Shifter::SSE2   ? " SSE2"
           : l == ZT_Effect_Shifter::AVX2 ? " AVX2"
                                          : " AVX-512";
}
// The blocks of every shifter use the level given while it lives.
struct At_Level {
    const Level before = ZT_Effect_Shifter::level;
    explicit At_Level(Level l) { ZT_Effect_Shifter::level = l; }
    ~At_Level() { ZT_Effect_Shifter::level = before; }
};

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

// One shifter's settings: Shift (with the echo) or Nshift, the speed, the clock and the
// starting phase.
struct Setting {
    bool echo;
    std::int32_t s, clock, p;
};
std::ostream& operator<<(std::ostream& o, const Setting& c) {
    return o << (c.echo ? "Shift" : "Nshift") << " s " << c.s << " clock " << c.clock << " p "
             << c.p;
}

// The first sample where two outputs differ, or -1.
std::ptrdiff_t differs(const Samples& a, const Samples& b) {
    if (a.size() != b.size()) return 0;
    auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : m.first - a.begin();
}

struct Shift : Library_Rig {
    ZT_Buffer *in = nullptr, *out = nullptr;

    // A new pipe, with nothing made.
    void fresh() {
        TearDown();
        made.clear();
        SetUp();
    }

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
    static std::string command(const Setting& c) {
        return std::string(c.echo ? "ZT_Effect_Shift" : "ZT_Effect_Nshift") + " -s " +
               std::to_string(c.s) + " -p " + std::to_string(c.p);
    }
    ZT_Effect_Shifter* clocked(ZT_Effect_Shifter* e, const Setting& c) {
        ZT_exec("ZT_Effect %o -clock %i", e, c.clock);
        return e;
    }
    ZT_Effect_Shifter* shifter(const Setting& c, bool in_place = false) {
        return clocked(shifter(command(c), in_place), c);
    }
    ZT_Effect_Shifter* another(const Setting& c) { return clocked(another(command(c)), c); }
    // Another shifter on the same input, into an output buffer of its own (now `out`).
    ZT_Effect_Shifter* another(const std::string& command) {
        out = new ZT_Buffer(-1);
        made.push_back(out);
        return effect<ZT_Effect_Shifter>(command + " -i %o -o %o", in, out);
    }
    // The input through the pipe in blocks whose lengths cycle through the sizes given; the
    // output of each buffer given, in order.
    std::vector<Samples> streams(const Samples& x, const std::vector<ZT_Buffer*>& outs,
                                 std::initializer_list<std::int32_t> sizes) {
        std::vector<Samples> y(outs.size());
        auto size = sizes.begin();
        for (std::size_t at = 0; at < x.size();) {
            std::int32_t n = std::int32_t(std::min<std::size_t>(std::size_t(*size), x.size() - at));
            pipe->bl = n;
            std::copy(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(at) + n,
                      in->samples());
            pipe->process();
            for (std::size_t k = 0; k < outs.size(); ++k)
                y[k].insert(y[k].end(), outs[k]->samples(), outs[k]->samples() + n);
            at += std::size_t(n);
            if (++size == sizes.end()) size = sizes.begin();
        }
        return y;
    }
    Samples stream(const Samples& x, std::initializer_list<std::int32_t> sizes) {
        return streams(x, {out}, sizes)[0];
    }
    static Samples literal(const Setting& c, const Samples& x) {
        auto l = std::make_unique<Literal>();
        l->echo = c.echo, l->s = c.s, l->W = ZT_Effect_Shifter::cycle(c.clock), l->p = c.p;
        Samples y;
        y.reserve(x.size());
        for (std::int32_t v : x)
            y.push_back(l->step(v));
        return y;
    }
    // The shifter's output at every level against the literal algorithm's, over blocks whose
    // lengths cycle through the sizes given; answers the literal algorithm's.
    Samples matches_literal(const Setting& c, const Samples& x,
                            std::initializer_list<std::int32_t> sizes, bool in_place = false) {
        const Samples want = literal(c, x);
        for (Level l : levels()) {
            At_Level at(l);
            shifter(c, in_place);
            EXPECT_EQ(differs(stream(x, sizes), want), -1) << c << name(l);
            fresh();
        }
        return want;
    }
};

} // namespace

// At 8 kHz the echo delay (84 samples) is shorter than a pass, so the passes are shorter
// too, and no multiple of the vectors' width.
TEST_F(Shift, BlocksGiveTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(1);
    const Setting cases[] = {
        {true, -300, 48000, 0},
        {true, 1200, 44100, 77},
        {true, -5000, 96000, 40000000},
        {true, 0, 44100, 0},
        {true, -30, 8000, 0},
        {false, -300, 48000, 0},
        {false, 3000, 44100, -20000000},
    };
    for (const Setting& c : cases)
        matches_literal(c, x, {512, 1, 300, 1024, 37});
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
    const Setting cases[] = {
        {true, -300, 48000, 0},        {true, -3, 44100, 123456}, {true, 77, 96000, 7000000},
        {true, -4000, 48000, 4194304}, {false, -300, 48000, 0},   {false, 500, 44100, 3000000},
    };
    for (const Setting& c : cases)
        matches_literal(c, x, {512, 129, 1024, 7});
}

// The output overwrites the input it was made from, in whole passes and in a pass cut
// short by the block's end.
TEST_F(Shift, InPlaceGivesTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(1);
    for (bool echo : {true, false})
        matches_literal({echo, -300, 48000, 0}, x, {512, 1, 300, 1024, 37}, true);
}

// The application's voices: six shifters on one input at once, at speeds of -300 times
// 0.01 .. 1 and at the usual clocks, where W is a power of two (48000 Hz) and where it is
// not (44100 Hz), from phases spread over the cycle.
TEST_F(Shift, TheApplicationsVoicesGiveTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(2);
    const std::int32_t speeds[] = {-3, -45, -90, -171, -270, -300};
    for (std::int32_t clock : {48000, 44100}) {
        const std::uint32_t W = ZT_Effect_Shifter::cycle(clock);
        std::vector<Setting> voices;
        std::vector<Samples> want;
        for (std::int32_t k = 0; k < 6; ++k) {
            voices.push_back({true, speeds[k], clock, std::int32_t(W / 6 * std::uint32_t(k))});
            want.push_back(literal(voices.back(), x));
        }
        for (Level l : levels()) {
            At_Level at(l);
            std::vector<ZT_Buffer*> outs;
            for (const Setting& v : voices) {
                if (outs.empty())
                    shifter(v);
                else
                    another(v);
                outs.push_back(out);
            }
            const std::vector<Samples> y = streams(x, outs, {512, 1, 300, 1024, 37});
            for (std::size_t k = 0; k < voices.size(); ++k)
                EXPECT_EQ(differs(y[k], want[k]), -1) << voices[k] << name(l);
            fresh();
        }
    }
}

// A minute of input: each read point passes the ring's end some 350 times, with the
// blocks' varied lengths at every alignment of the vector passes' lane groups to it, and
// the phases go through many cycles (passes that wrap and that cross W/2 among them).
TEST_F(Shift, LongRunsGiveTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(63);
    const Setting cases[] = {{true, -300, 44100, 0}, {true, -3, 48000, 5000000}};
    for (const Setting& c : cases)
        matches_literal(c, x, {512, 1, 300, 1024, 37, 128, 8});
}

// Each read point moves one slot per sample and one more whenever its delay crosses a whole
// sample. A speed of -2048 at 192 kHz crosses one every eight samples, at the lane that the
// starting phase's fraction gives, so the phases below put that step at each of the eight
// lanes of a group of samples; a speed one off moves the step through the lanes over the
// run, rising phases step the other way, and the fastest speeds that still take the smooth
// passes (at a long cycle, 360 kHz) step more than once in a group.
TEST_F(Shift, SlotStepsAtEveryLaneGiveTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(1);
    std::vector<Setting> cases;
    for (std::int32_t lane = 0; lane < 8; ++lane)
        cases.push_back({true, -2048, 192000, 4194304 + 2048 * lane + 1000});
    for (std::int32_t s : {-2047, 2047, 2048})
        cases.push_back({true, s, 192000, 5000000});
    for (std::int32_t s : {-5000, 5000})
        cases.push_back({true, s, 360000, 10000000});
    for (const Setting& c : cases)
        matches_literal(c, x, {512, 64, 1024});
}

// One shifter through blocks that each take another level and another speed: still (0, left
// to the per-sample routine), too fast for the series (-3000), rising, the application's.
// Each level carries on from the rings and the phase that another left.
TEST_F(Shift, LevelsAndSpeedsChangingBetweenBlocksGiveTheLiteralAlgorithmsSamples) {
    const Samples x = chirp_and_noise(1);
    const std::int32_t sizes[] = {512, 37, 300, 1, 1024, 129};
    const std::int32_t speeds[] = {-300, -300, 0, 77, -3000, -300, -171};
    const std::vector<Level> all = levels();
    for (std::int32_t clock : {48000, 44100}) {
        auto l = std::make_unique<Literal>();
        l->W = ZT_Effect_Shifter::cycle(clock);
        ZT_Effect_Shifter* e = shifter(Setting{true, speeds[0], clock, 0});
        Samples want, y;
        for (std::size_t at = 0, k = 0; at < x.size(); ++k) {
            const std::int32_t n =
                std::int32_t(std::min<std::size_t>(std::size_t(sizes[k % 6]), x.size() - at));
            const std::int32_t speed = speeds[k % 7];
            l->s = speed;
            e->s = speed;
            for (std::int32_t j = 0; j < n; ++j)
                want.push_back(l->step(x[at + std::size_t(j)]));
            At_Level level(all[k % all.size()]);
            const Samples part(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(at) + n);
            const Samples out_part = stream(part, {n});
            y.insert(y.end(), out_part.begin(), out_part.end());
            at += std::size_t(n);
        }
        EXPECT_EQ(differs(y, want), -1) << clock;
        fresh();
    }
}

TEST_F(Shift, WindowsExactWhereBothAnglesMeetAQuadrantBoundary) {
    // At p = W/2 both window angles (pi/4 and 3pi/4) round onto the boundary between two
    // quadrants, and the sine of each takes the sine polynomial. With a steady input of
    // 2^30 the plain crossfade's sum u·w1 + v·w2 is 2^30 exactly only with both windows
    // exact; one unit off in the last place of one of them gives 2^30 - 1. The phase
    // reaches W/2 at sample 3000, after the rings are full.
    const Samples x(6000, 1 << 30);
    for (bool echo : {false, true})
        for (std::int32_t clock : {48000, 96000}) {
            const std::uint32_t W = ZT_Effect_Shifter::cycle(clock);
            const Setting c{echo, -300, clock, std::int32_t(W / 2 + 3000 * 300)};
            const Samples y = matches_literal(c, x, {512, 100});
            if (!echo) {
                EXPECT_EQ(y[2999], 1 << 30) << clock;
            }
        }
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
    for (std::int32_t clock : {48000, 44100}) {
        const std::uint32_t W = ZT_Effect_Shifter::cycle(clock);
        for (std::int32_t change : {first(W, 0, 1.0), first(W, W, 2.0)})
            for (std::int32_t p : {change - 1, change})
                for (bool echo : {false, true})
                    matches_literal({echo, 0, clock, p}, part, {512, 100});
    }
}

TEST_F(Shift, OutputHashIsTheSameOnEveryBuild) {
    const Samples x = chirp_and_noise(3);
    EXPECT_EQ(fnv1a(x), 4915367307523414078u) << "input";
    for (Level l : levels()) {
        At_Level at(l);
        shifter(Setting{true, -300, 48000, 0});
        Samples y = stream(x, {512});
        EXPECT_EQ(fnv1a(y), 1168751430524103254u) << "output" << name(l);
        // Not silence: the output carries the input's level.
        std::int64_t peak = 0;
        for (std::int32_t v : y)
            peak = std::max<std::int64_t>(peak, std::abs(std::int64_t(v)));
        EXPECT_GT(peak, 100000000) << name(l);
        fresh();
    }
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
