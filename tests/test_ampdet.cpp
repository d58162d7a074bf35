// The amplitude detector and the distortion: coefficients from the clock, the follower's
// rise and fall, its optional outputs and modes, two detectors in a row run together; the
// distortion's pass-through, knee and saturation, its bias tracking and its settings.
#include "Effects/Ampdet.h"
#include "Effects/Dist.h"
#include "Effects/Zero.h"
#include "library_rig.h"

#include <cmath>

namespace {

constexpr std::int32_t FULL = 1 << 28; // the host's full scale

struct Ampdet : Library_Rig {
    ZT_Buffer *in = nullptr, *env = nullptr, *rect = nullptr;
    ZT_Effect_Ampdet* det = nullptr;
    // A detector over blocks of n samples, with the application's settings at 48000 Hz.
    void make(std::int32_t n, const std::string& outputs = "-o %o -a %o") {
        in = buffer(n), env = buffer(n), rect = buffer(n);
        std::string command = "ZT_Effect_Ampdet -i %o " + outputs + " -f1 5000 -f2 .5";
        det = outputs.find("-o") == std::string::npos
                  ? effect<ZT_Effect_Ampdet>(command, in, rect)
                  : effect<ZT_Effect_Ampdet>(command, in, env, rect);
        ZT_exec("ZT_Effect %o -clock %i", det, 48000);
    }
};

struct Dist : Library_Rig {
    ZT_Buffer *in = nullptr, *out = nullptr;
    ZT_Effect_Dist* dist = nullptr;
    void make(const std::string& settings, std::int32_t n = 1) {
        in = buffer(n), out = buffer(n);
        std::string command = "ZT_Effect_Dist -i %o -o %o";
        if (!settings.empty()) command += " " + settings;
        dist = effect<ZT_Effect_Dist>(command, in, out);
        ZT_exec("ZT_Effect %o -clock %i", dist, 48000);
    }
    std::int32_t one(std::int32_t x) { return block(in, {x}, out)[0]; }
};

} // namespace

TEST(AmpdetCoefficient, AtTheApplicationsFrequencies) {
    const struct {
        double f;
        std::int32_t clock, k;
    } cases[] = {
        {5000, 44100, 893390197}, {0.5, 44100, 152971},  {5000, 48000, 849517111},
        {0.5, 48000, 140543},     {0, 48000, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZT_Effect_Ampdet::coefficient(c.f, c.clock), c.k) << c.f << " " << c.clock;
}

TEST_F(Ampdet, CoefficientsWaitForAClock) {
    ZT_Buffer* b = buffer(4);
    auto* d = effect<ZT_Effect_Ampdet>("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", b, b);
    EXPECT_EQ(d->k[1], 0);
    EXPECT_EQ(block(b, {FULL, FULL, FULL, FULL}, b), Samples(4, 0)); // no clock: no movement
    for (std::int32_t clock : {44100, 0, -5}) {
        ZT_exec("ZT_Effect %o -clock %i", d, clock);
        EXPECT_EQ(d->k[1], 893390197) << clock;
        EXPECT_EQ(d->k[0], 152971) << clock;
    }
    ZT_exec("ZT_Effect %o -clock %i", d, 44100);
    EXPECT_EQ(say("ZT_Effect_Ampdet", d, "-f1 0 -f1 -f2 words -f2"), "0.000000 0.500000");
    EXPECT_EQ(d->k[1], INT32_MAX); // no smoothing
}

TEST_F(Ampdet, RisesFastAndFallsSlowly) {
    make(10);
    Samples y = block(in, constant(10, FULL), env);
    // Each step closes about 40 % of the gap: within 1 % after 10 samples.
    EXPECT_GT(y[9], FULL - FULL / 100);
    EXPECT_LE(y[9], FULL);
    for (int k = 1; k < 10; ++k)
        EXPECT_GT(y[std::size_t(k)], y[std::size_t(k) - 1]);
    // Falling with a time constant of about 0.32 s (15280 samples): 1/e of the way by then.
    std::int32_t start = y[9], e = start;
    for (int k = 0; k < 1528; ++k)
        e = block(in, constant(10, 0), env)[9];
    EXPECT_NEAR(double(e) / start, std::exp(-1.0), 0.01);
    EXPECT_EQ(block(in, constant(10, 0), rect), constant(10, 0));
}

TEST_F(Ampdet, RectifiesAndCountsTheMostNegativeSampleAsTheLargest) {
    make(4);
    det->k[1] = INT32_MAX; // as f1 = 0: a rising envelope jumps to the magnitude less one
    Samples r = block(in, {-1000, 1000, INT32_MIN, 5}, rect);
    EXPECT_EQ(r, (Samples{1000, 1000, INT32_MIN, 5}));
    Samples y{env->samples(), env->samples() + 4};
    EXPECT_EQ(y[0], 999);
    EXPECT_EQ(y[1], 999); // r = 1000 ≥ e rises: 999 + floor(1 × (2^31 - 1) / 2^31) = 999
    // 2^31 as unsigned rises; the difference 2^31 - 999, taken modulo 2^32, is positive.
    EXPECT_EQ(y[2], INT32_MAX);
}

// Every envelope sample as the follower's formula gives it, step by step, over many blocks:
// noise of every magnitude, -2^31 while the envelope is 0 (its difference wraps and the
// envelope goes below 0, where it stays for a while) and later again, silence down to 0, and
// both coefficients at the application's settings and at their largest.
TEST_F(Ampdet, EnvelopeFollowsTheFormulaStepByStep) {
    auto follow = [](std::int32_t e, std::int32_t x, std::int32_t rise, std::int32_t fall) {
        const std::uint32_t r = x < 0 ? 0u - std::uint32_t(x) : std::uint32_t(x);
        const std::int64_t d = std::int32_t(r - std::uint32_t(e));
        const std::int64_t k = r >= std::uint32_t(e) ? rise : fall;
        return std::int32_t(std::uint32_t(e) + std::uint32_t((d * k) >> 31));
    };
    const std::int32_t n = 512;
    for (std::int32_t rise : {849517111, INT32_MAX}) {
        make(n, "-o %o");
        det->k[1] = rise;
        const std::int32_t fall = det->k[0];
        std::uint32_t seed = std::uint32_t(rise);
        std::int32_t e = 0;
        for (int b = 0; b < 40; ++b) {
            Samples x(static_cast<std::size_t>(n));
            for (std::size_t j = 0; j < x.size(); ++j) {
                seed = seed * 1664525u + 1013904223u;
                const int shift = b % 8 == 7 ? 31 : int(seed >> 27); // silence now and then
                x[j] = std::int32_t(seed) >> shift;
            }
            if (b == 0) x[0] = INT32_MIN; // while the envelope is 0
            if (b == 20) x[100] = INT32_MIN;
            Samples want(x.size());
            for (std::size_t j = 0; j < x.size(); ++j)
                want[j] = e = follow(e, x[j], rise, fall);
            ASSERT_EQ(block(in, x, env), want) << "rise " << rise << " block " << b;
        }
    }
}

TEST_F(Ampdet, OutputsAreOptionalAndOnlyTheEnvelopeHasAMode) {
    // Without "o" the rectified samples are written and the envelope stays where it was.
    make(3, "-a %o");
    det->e = 77;
    EXPECT_EQ(block(in, {-3, 4, -5}, rect), (Samples{3, 4, 5}));
    EXPECT_EQ(det->e, 77);
    TearDown(), made.clear(), SetUp();
    // "add": the envelope is added to what the output held; "a" is still overwritten.
    make(2);
    say("ZT_Effect_Ampdet", det, "-mode add");
    det->k[1] = INT32_MAX;
    std::fill(env->samples(), env->samples() + 2, 1000);
    std::fill(rect->samples(), rect->samples() + 2, 1000);
    EXPECT_EQ(block(in, {-10, 20}, env), (Samples{1009, 1019}));
    EXPECT_EQ((Samples{rect->samples(), rect->samples() + 2}), (Samples{10, 20}));
    // A reset starts from silence.
    pipe->reset();
    EXPECT_EQ(det->e, 0);
}

// Two detectors wired by buffer index (-1 for none), each with a mode and coefficients.
struct Pair_Rig : Library_Rig {
    struct Wiring {
        int i, o, a;
        const char* mode = "set";
        std::int32_t rise = 849517111, fall = 140543; // the application's at 48000 Hz
    };
    // One graph: its buffers, and the two detectors right after each other, or with an
    // effect on a buffer of its own between them; each output is settled after them, so
    // that a switch's crossfade reaches the first halves.
    struct Graph {
        std::vector<ZT_Buffer*> b;
        ZT_Effect_Ampdet* d[2] = {};
    };
    ZT_Effect_Ampdet* detector(const Graph& g, const Wiring& w) {
        auto* d = effect<ZT_Effect_Ampdet>("ZT_Effect_Ampdet");
        ZT_Buffer* const none = nullptr;
        say("ZT_Effect_Ampdet", d, std::string("-mode ") + w.mode);
        d->i = w.i < 0 ? none : g.b[std::size_t(w.i)];
        d->o = w.o < 0 ? none : g.b[std::size_t(w.o)];
        d->a = w.a < 0 ? none : g.b[std::size_t(w.a)];
        d->k[1] = w.rise;
        d->k[0] = w.fall;
        return d;
    }
    Graph graph(const std::vector<std::int32_t>& lengths, const Wiring (&w)[2], bool apart) {
        Graph g;
        for (std::int32_t n : lengths)
            g.b.push_back(buffer(n));
        g.d[0] = detector(g, w[0]);
        if (apart) effect("ZT_Effect_Zero -o %o", buffer(4));
        g.d[1] = detector(g, w[1]);
        for (ZT_Buffer* out : g.b)
            effect("ZT_Effect_Copy -i %o -o %o", out, out);
        return g;
    }
};

// Two detectors right after each other run as one loop; whatever they share, however long
// their buffers are, in every mode and with every kind of input, each block leaves every
// buffer and both envelopes as the same two with another effect between them do, also
// while one of them switches off and on again (when the pipe does not take them together).
TEST_F(Pair_Rig, TwoDetectorsInARowGiveWhatTheyGiveApart) {
    struct Case {
        std::string what;
        std::vector<std::int32_t> lengths;
        Wiring w[2];
        int switching = -1; // the detector switched off for blocks 2 and 3, if any
    };
    std::vector<Case> cases = {
        {"apart, as in the application", {512, 512, 512, 512}, {{0, 1, -1}, {2, 3, -1}}},
        {"both rectify", {64, 64, 64, 64, 64, 64}, {{0, 1, 2}, {3, 4, 5}}},
        {"only the first rectifies", {64, 64, 64, 64, 64}, {{0, 1, 2}, {3, 4, -1}}},
        {"two modes", {64, 64, 64, 64}, {{0, 1, -1, "add"}, {2, 3, -1, "sub"}}},
        {"the second follows the first", {64, 64, 64}, {{0, 1, -1}, {1, 2, -1, "add"}}},
        {"the second follows the first's rectified samples",
         {64, 64, 64, 64, 64},
         {{0, 1, 2, "sbn"}, {2, 3, 4, "sbn"}}},
        {"one output for both", {64, 64, 64}, {{0, 2, -1, "add"}, {1, 2, -1, "add"}}},
        {"the first in place, the second from it", {64, 64}, {{0, 0, 1}, {0, 1, 0}}},
        {"the second shorter", {512, 512, 300, 300}, {{0, 1, -1}, {2, 3, -1}}},
        {"the first shorter", {100, 100, 512, 512}, {{0, 1, -1}, {2, 3, -1}}},
        {"one input, other coefficients",
         {64, 64, 64},
         {{0, 1, -1, "adn", INT32_MAX, 140543}, {0, 2, -1, "adn", 5, 849517111}}},
        {"falling faster than rising",
         {64, 64, 64, 64},
         {{0, 1, -1, "set", 140543, 849517111}, {2, 3, -1, "set", -7, INT32_MIN}}},
        {"the second rectifies only", {64, 64, 64, 64}, {{0, 1, -1}, {2, -1, 3}}},
        {"the second without an input", {64, 64, 64}, {{0, 1, -1}, {-1, 2, -1}}},
        {"the second switching", {64, 64, 64, 64}, {{0, 1, -1}, {2, 3, -1}}, 1},
        {"the first switching", {64, 64, 64, 64}, {{0, 1, -1}, {2, 3, -1}}, 0},
    };
    for (const char* mode : {"set", "add", "sub", "stn", "adn", "sbn"})
        cases.push_back({std::string("both in ") + mode,
                         {64, 64, 64, 64},
                         {{0, 1, -1, mode}, {2, 3, -1, mode}}});
    for (const Case& c : cases) {
        Graph g[2] = {graph(c.lengths, c.w, false), graph(c.lengths, c.w, true)};
        std::uint32_t seed = 99;
        for (int block = 0; block < 6; ++block) {
            for (std::size_t k = 0; k < c.lengths.size(); ++k)
                for (std::int32_t j = 0; j < c.lengths[k]; ++j) {
                    seed = seed * 1664525u + 1013904223u;
                    const int shift = block == 3 ? 31 : int(seed >> 27); // silence in one
                    std::int32_t x = std::int32_t(seed) >> shift;
                    if (j == 7 * block) x = block % 2 ? INT32_MIN : INT32_MAX;
                    g[0].b[k]->samples()[j] = g[1].b[k]->samples()[j] = x;
                }
            for (Graph& each : g)
                if (c.switching >= 0) each.d[c.switching]->on = block < 2 || block > 3;
            pipe->process();
            for (std::size_t k = 0; k < c.lengths.size(); ++k) {
                const ZT_Buffer *paired = g[0].b[k], *apart = g[1].b[k];
                ASSERT_TRUE(std::equal(paired->samples(), paired->samples() + paired->allocated,
                                       apart->samples()))
                    << c.what << ": buffer " << k << " after block " << block;
            }
            for (int d = 0; d < 2; ++d)
                ASSERT_EQ(g[0].d[d]->e, g[1].d[d]->e) << c.what << ": detector " << d;
        }
        TearDown(), made.clear(), SetUp();
    }
}

// Asked directly, a detector takes only another detector along.
TEST_F(Pair_Rig, ADetectorTakesOnlyADetectorAlong) {
    const Wiring w[2] = {{0, 1, -1}, {2, 3, -1}};
    Graph g = graph({8, 8, 8, 8}, w, false);
    auto* zero = effect<ZT_Effect_Zero>("ZT_Effect_Zero -o %o", g.b[3]);
    std::fill(g.b[0]->samples(), g.b[0]->samples() + 8, 1 << 20);
    std::fill(g.b[3]->samples(), g.b[3]->samples() + 8, 5);
    EXPECT_FALSE(g.d[1]->processWith(*zero));
    EXPECT_EQ(g.b[3]->samples()[7], 5); // nothing ran
    EXPECT_TRUE(g.d[0]->processWith(*g.d[1]));
    EXPECT_GT(g.b[1]->samples()[7], 0);
    EXPECT_EQ(g.b[3]->samples()[7], 0); // the second's silent input gave its envelope, 0
}

TEST_F(Dist, DefaultsPassSmallSignalsAndSaturateLargeOnes) {
    make("");
    EXPECT_EQ(dist->K, 0); // the default 2^26 gives way to k = 0 at the clock
    EXPECT_EQ(one(1 << 24), 1 << 24);
    EXPECT_EQ(one(-(1 << 24)), -(1 << 24));
    for (std::int32_t x : {1 << 28, INT32_MAX}) {
        std::int32_t y = one(x);
        EXPECT_LT(y, 1 << 26) << x; // never past 4D
        EXPECT_GT(y, (1 << 26) - (1 << 23)) << x;
    }
    EXPECT_GT(one(INT32_MAX), one(1 << 28)); // the knee keeps rising
}

TEST_F(Dist, NoKneeClipsHard) {
    make("-s 0");
    EXPECT_EQ(dist->F, 0);
    const struct {
        std::int32_t x, y;
    } cases[] = {{1 << 25, 1 << 25},
                 {(1 << 26) - 4, (1 << 26) - 4},
                 {1 << 28, 1 << 26},
                 {INT32_MIN, -(1 << 26)},
                 {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(one(c.x), c.y) << c.x;
}

TEST_F(Dist, AsymmetricModeClipsTheLowerHalfAgainstTheBias) {
    make("-l 1");
    // z = 0: the lower limit is 0 and the lower knee 2F / 8 = 2^20; a = -2^22 gives the knee
    // term trunc(2^20 × -2^22 / (2^20 + 2^22)).
    EXPECT_EQ(one(-(1 << 24)), -838860 * 4);
    EXPECT_EQ(one(1 << 24), 1 << 24); // the upper half as before
    say("ZT_Effect_Dist", dist, "-l 0");
    EXPECT_EQ(one(-(1 << 24)), -(1 << 24));
}

TEST_F(Dist, BiasFollowsWhatClippingRemovesAndResetClearsIt) {
    make("-k 0.01", 64);
    EXPECT_EQ(dist->K, 21474835); // the single-precision 0.01 is a little below it
    Samples first = block(in, constant(64, 1 << 28), out);
    EXPECT_GT(dist->z, 0);
    Samples second = block(in, constant(64, 1 << 28), out);
    EXPECT_NE(first, second); // the bias moved the input down
    pipe->reset();
    EXPECT_EQ(dist->z, 0);
    EXPECT_EQ(block(in, constant(64, 1 << 28), out), first);
}

TEST_F(Dist, Settings) {
    make("");
    EXPECT_EQ(say("ZT_Effect_Dist", dist, "-d 0.25 -d"), "0.250000");
    EXPECT_EQ(dist->D, 1 << 27);
    EXPECT_EQ(dist->E, 1 << 26);
    EXPECT_EQ(dist->F, 1 << 25);
    EXPECT_EQ(say("ZT_Effect_Dist", dist, "-s 1 -s"), "1.000000");
    EXPECT_EQ(dist->E, 0);
    EXPECT_EQ(dist->F, 1 << 26);
    const struct {
        const char* k;
        std::int32_t clock, K;
    } rates[] = {{"1", 48000, INT32_MAX}, {"1", 96000, 1073741823}, {"0.5", 0, 1073741823}};
    for (const auto& r : rates) {
        ZT_exec("ZT_Effect %o -clock %i", dist, r.clock);
        say("ZT_Effect_Dist", dist, std::string("-k ") + r.k);
        EXPECT_EQ(dist->K, r.K) << r.k << " " << r.clock; // without a clock K stays
    }
    EXPECT_EQ(say("ZT_Effect_Dist", dist, "-l 3 -l -k"), "3 0.500000");
}
