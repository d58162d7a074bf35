// The elementary effects: their arithmetic at the edges, the six output modes, strides of the
// copy, the clamps, and the coefficient of Koef.
#include "Effects/Arith.h"
#include "Effects/Copy.h"
#include "library_rig.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::int32_t MAX = INT32_MAX, MIN = INT32_MIN, ONE = 1 << 24; // ONE: 1.0 in Q7.24

// One block through one effect made by command. The buffers are fixed at the length of the
// samples given, and the effect's command takes them as its %o arguments in order.
struct Elementary : Library_Rig {
    // A buffer fixed at the length of the samples it holds.
    ZT_Buffer* buffer(const Samples& s) { return Library_Rig::buffer(std::int32_t(s.size()), s); }
    Samples out(const ZT_Buffer* b) { return {b->samples(), b->samples() + b->allocated}; }
    void block() {
        pipe->process();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        made.clear();
    }
    // A two-input effect: out = a op b by "set".
    Samples oper(const char* op, const Samples& a, const Samples& b) {
        ZT_Buffer* o = buffer(Samples(a.size(), 55));
        effect(std::string("ZT_Effect_Oper -i1 %o -i2 %o -o %o -oper ") + op, buffer(a), buffer(b),
               o);
        pipe->process();
        return out(o);
    }
    // Koef with the coefficient K itself (not k).
    Samples koef(const char* op, std::int32_t K, const Samples& x, const char* mode = "set",
                 const Samples& before = {}) {
        ZT_Buffer* o = buffer(before.empty() ? Samples(x.size(), 55) : before);
        auto* e = static_cast<ZT_Effect_Koef*>(
            effect(std::string("ZT_Effect_Koef -i %o -o %o -mode ") + mode + " -oper " + op,
                   buffer(x), o));
        e->k = K;
        pipe->process();
        return out(o);
    }
};

// Koef's loops this processor can run: 0 the plain ones, 1 those built for AVX2 when it has
// it, 2 the AVX-512 "mul" by a small gain when it has that too. Each sets the choice for the
// time it lives and restores it after.
struct Koef_Path {
    const bool wide = ZT_Effect_Koef::wide, widest = ZT_Effect_Koef::widest;
    explicit Koef_Path(int path) {
        ZT_Effect_Koef::wide = path > 0;
        ZT_Effect_Koef::widest = path > 1;
    }
    ~Koef_Path() {
        ZT_Effect_Koef::wide = wide;
        ZT_Effect_Koef::widest = widest;
    }
    static std::vector<int> all() {
        std::vector<int> paths{0};
        if (ZT_Effect_Koef::wide) paths.push_back(1);
        if (ZT_Effect_Koef::wide && ZT_Effect_Koef::widest) paths.push_back(2);
        return paths;
    }
};

} // namespace

TEST_F(Elementary, OperArithmetic) {
    const struct {
        const char* op;
        Samples a, b, y;
    } cases[] = {
        {"add", {MAX, MIN, 5, MAX, -3}, {1, -1, -7, MIN, 3}, {MAX, MIN, -2, -1, 0}}, // saturates
        {"sub", {MIN, MAX, 5}, {1, -1, 7}, {MAX, MIN, -2}},                          // wraps
        {"mul",
         {1 << 30, -(1 << 30), 3 * ONE, -1, ONE / 2},
         {1 << 30, 1 << 30, -ONE / 2, 1, 3},
         {MAX, MIN, -3 * ONE / 2, -1, 1}}, // floor: -1 × 1 / 2^24 is -1
        {"div",
         {127, -127, 0, 126, 1 << 30, MIN, MIN, MAX, -ONE},
         {0, 0, 0, 0, MAX, 1, MIN, -1, ONE},
         {MAX, MIN, ONE, 127 * ONE, 8388608, MIN, ONE, MIN, -ONE}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oper(c.op, c.a, c.b), c.y) << c.op;
}

TEST_F(Elementary, KoefArithmetic) {
    const struct {
        const char* op;
        std::int32_t K;
        Samples x, y;
    } cases[] = {
        {"add", 1, {MAX, 5}, {MIN, 6}}, // wraps, unlike Oper
        {"sub", 1, {MIN, 5}, {MAX, 4}},
        {"mul", 16909320, {1 << 28, 0, -(1 << 28)}, {270549120, 0, -270549120}},
        {"mul", 1 << 30, {1 << 30, -(1 << 30)}, {MAX, MIN}},
        // Zero counts as negative: a zero coefficient flips the sign of positive samples.
        {"div", 0, {127, -127, 0}, {MIN, MAX, ONE}},
        {"div", ONE, {0, ONE, -ONE, MAX}, {0, ONE, -ONE, MAX - 127}}, // 2^55 / (2^24 + 1)
    };
    for (int wide : Koef_Path::all()) {
        Koef_Path path(wide);
        for (const auto& c : cases)
            EXPECT_EQ(koef(c.op, c.K, c.x), c.y) << c.op << " " << c.K << " wide " << wide;
    }
}

// "mul" takes a shorter product for gains below 2^24 in magnitude: at the edges of that range
// and just past them, against the samples of largest magnitude, in blocks long enough for
// the vector loops and their tails.
TEST_F(Elementary, KoefGainsAtTheEdgeOfTheShortProduct) {
    const Samples x = {MIN, MAX, -1, 1, MIN};
    const struct {
        std::int32_t K;
        Samples y; // for each sample of x
    } cases[] = {
        {ONE - 1, {MIN + 128, MAX - 128, -1, 0, MIN + 128}},
        {-(ONE - 1), {MAX - 127, MIN + 128, 0, -1, MAX - 127}},
        {ONE, {MIN, MAX, -1, 1, MIN}},
        {-ONE, {MAX, -MAX, 1, -1, MAX}}, // 2^31 saturates
    };
    for (std::size_t n : {x.size(), std::size_t(19), std::size_t(64)}) {
        Samples in(n);
        for (std::size_t j = 0; j < n; ++j)
            in[j] = x[j % x.size()];
        for (int wide : Koef_Path::all()) {
            Koef_Path path(wide);
            for (const auto& c : cases) {
                Samples want(n);
                for (std::size_t j = 0; j < n; ++j)
                    want[j] = c.y[j % x.size()];
                EXPECT_EQ(koef("mul", c.K, in), want) << c.K << " n " << n << " wide " << wide;
            }
        }
    }
}

TEST_F(Elementary, EveryOperationInEveryOutputMode) {
    // x = 3.0 and K = 2.0 in Q7.24 give y for each operation; the output held 7 before.
    const std::int32_t div = std::int32_t((std::int64_t(3 * ONE + 1) << 24) / (2 * ONE + 1));
    const struct {
        const char* op;
        std::int32_t y;
    } ops[] = {{"add", 5 * ONE}, {"sub", ONE}, {"mul", 6 * ONE}, {"div", div}};
    const struct {
        const char* mode;
        std::int64_t out_sign, y_sign, negate;
    } modes[] = {{"set", 0, 1, 1},  {"add", 1, 1, 1},  {"sub", 1, -1, 1},
                 {"stn", 0, 1, -1}, {"adn", 1, 1, -1}, {"sbn", -1, 1, 1}};
    for (int wide : Koef_Path::all()) {
        Koef_Path path(wide);
        for (const auto& o : ops)
            for (const auto& m : modes) {
                std::int32_t want = std::int32_t(m.negate * (m.out_sign * 7 + m.y_sign * o.y));
                EXPECT_EQ(koef(o.op, 2 * ONE, {3 * ONE}, m.mode, {7}), Samples{want})
                    << o.op << " " << m.mode << " wide " << wide;
            }
    }
}

// "mul" by a gain below 2^24 in magnitude in every output mode, over blocks of lengths that
// take the vector loops, their tails and more than one of their chunks, from a buffer into
// another and into itself: each sample as the formula gives it.
TEST_F(Elementary, KoefShortProductInEveryModeLengthAndPlace) {
    auto combine = [](const std::string& mode, std::int32_t out, std::int32_t y) {
        const std::uint32_t o = std::uint32_t(out), v = std::uint32_t(y);
        const std::uint32_t r = mode == "set"   ? v
                                : mode == "add" ? o + v
                                : mode == "sub" ? o - v
                                : mode == "stn" ? 0u - v
                                : mode == "adn" ? 0u - (o + v)
                                                : v - o; // sbn
        return std::int32_t(r);
    };
    const std::int32_t K = -(ONE - 12345);
    for (std::int32_t n : {13, 300, 600})
        for (const char* mode : {"set", "add", "sub", "stn", "adn", "sbn"})
            for (bool in_place : {false, true})
                for (int wide : Koef_Path::all()) {
                    Koef_Path path(wide);
                    const std::size_t size = static_cast<std::size_t>(n);
                    Samples x(size), before(size);
                    std::uint32_t seed = std::uint32_t(n);
                    for (std::int32_t j = 0; j < n; ++j) {
                        seed = seed * 1664525u + 1013904223u;
                        x[std::size_t(j)] = std::int32_t(seed);
                        before[std::size_t(j)] = std::int32_t(seed * 2654435761u);
                    }
                    Samples want(size);
                    for (std::size_t j = 0; j < size; ++j) {
                        const auto y = std::int32_t((std::int64_t(x[j]) * K) >> 24);
                        want[j] = combine(mode, in_place ? x[j] : before[j], y);
                    }
                    Samples got;
                    if (in_place) {
                        ZT_Buffer* b = buffer(x);
                        auto* e = static_cast<ZT_Effect_Koef*>(effect(
                            std::string("ZT_Effect_Koef -i %o -o %o -oper mul -mode ") + mode, b,
                            b));
                        e->k = K;
                        pipe->process();
                        got = out(b);
                    } else {
                        got = koef("mul", K, x, mode, before);
                    }
                    EXPECT_EQ(got, want)
                        << mode << " n " << n << " in place " << in_place << " wide " << wide;
                    block();
                }
}

TEST_F(Elementary, OutputModesWrap) {
    const struct {
        const char* mode;
        std::int32_t before, x, after;
    } cases[] = {
        {"add", MAX, 1, MIN}, {"sub", MIN, 1, MAX},  {"stn", 0, MIN, MIN},
        {"adn", MAX, 1, MIN}, {"sbn", MIN, MAX, -1}, {"sbn", 1, MIN, MAX},
    };
    for (const auto& c : cases) {
        ZT_Buffer* o = buffer({c.before});
        effect(std::string("ZT_Effect_Copy -i %o -o %o -mode ") + c.mode, buffer({c.x}), o);
        pipe->process();
        EXPECT_EQ(o->samples()[0], c.after) << c.mode << " " << c.before << " " << c.x;
        block();
    }
}

TEST_F(Elementary, TwoGainsInModeAddMixIntoOneBuffer) {
    ZT_Buffer* o = buffer({0, 0});
    const char* mix = "ZT_Effect_Koef -i %o -o %o -oper mul -mode add -k 0.5";
    effect("ZT_Effect_Zero -o %o", o);
    effect(mix, buffer({ONE, 2 * ONE}), o);
    effect(mix, buffer({4 * ONE, -ONE}), o);
    pipe->process();
    pipe->process(); // the same again: cleared first, so no growth
    const std::int64_t K = ZT_Effect_Koef::coefficient(0.5);
    EXPECT_EQ(out(o), (Samples{std::int32_t((5 * K)), std::int32_t(K)}));
}

TEST_F(Elementary, KoefCoefficientFromK) {
    const struct {
        const char* k;
        const char* K;
    } cases[] = {
        {"1.0", "16909320"},      {"1", "16909320"},
        {"-1.0", "-16909320"},    {"0.5", "8454660"},
        {"127", "2147483647"},    {"-127", "-2147483648"},
        {"1e9", "2147483647"},    {"-1e30", "-2147483648"},
        {"words", "-2147483648"}, // text leaves the setting alone
        {"126.99", "2147314518"}, // the real is single precision: 126.98999786...
    };
    ZT_Object* e = effect("ZT_Effect_Koef");
    for (const auto& c : cases)
        EXPECT_EQ(say("ZT_Effect_Koef " + ref_text(e) + " -k " + c.k + " -k"), c.K) << c.k;
}

TEST_F(Elementary, NamesOutOfTheListLeaveTheOperation) {
    ZT_Object* e = effect("ZT_Effect_Oper");
    const std::string r = "ZT_Effect_Oper " + ref_text(e);
    EXPECT_EQ(say(r + " -oper"), "add");
    EXPECT_EQ(say(r + " -oper div -oper"), "div");
    EXPECT_EQ(say(r + " -oper MUL -oper"), "div");
    EXPECT_EQ(say(r + " -oper 2 -oper"), "div");
}

TEST_F(Elementary, CopyOntoItself) {
    for (const char* strides : {"", " -is 2 -os 3"}) {
        ZT_Buffer* b = buffer({1, MAX, -3});
        effect(std::string("ZT_Effect_Copy -i %o -o %o") + strides, b, b);
        pipe->process();
        EXPECT_EQ(out(b), (Samples{1, MAX, -3})) << strides;
        block();
    }
    ZT_Buffer* b = buffer({1, MAX, -3});
    effect("ZT_Effect_Copy -i %o -o %o -mode add", b, b);
    pipe->process();
    EXPECT_EQ(out(b), (Samples{2, -2, -6}));
}

TEST_F(Elementary, CopyStrides) {
    const struct {
        const char* strides;
        Samples in, out; // the output held 0, -1, -2, ... before
    } cases[] = {
        {"-is 2 -os 1", {10, 11, 12, 13, 14, 15}, {10, 12, 14, -3, -4, -5}},
        {"-is 1 -os 2", {10, 11, 12, 13, 14, 15}, {10, -1, 11, -3, 12, -5}},
        {"-is 3 -os 4", {10, 11, 12, 13, 14, 15}, {10, -1, -2, -3, 13, -5}},
        {"-os 0", {10, 11, 12}, {12, -1, -2}},  // every result on sample 0
        {"-os 5", {10, 11, 12}, {10, -1, -2}},  // shortened to stay inside
        {"-os -1", {10, 11, 12}, {10, -1, -2}}, // only the first fits
        {"-is 0", {10, 11, 12}, {0, -1, -2}},   // reads nothing
        {"-is -2", {10, 11, 12}, {0, -1, -2}},
        {"-is 4", {10, 11, 12}, {0, -1, -2}}, // n = 3 / 4 = 0
        {"-is 2 -os 2000000000", {10, 11, 12, 13}, {10, -1, -2, -3}},
    };
    for (const auto& c : cases) {
        Samples before(c.out.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = -std::int32_t(i);
        ZT_Buffer* o = buffer(before);
        effect(std::string("ZT_Effect_Copy -i %o -o %o ") + c.strides, buffer(c.in), o);
        pipe->process();
        EXPECT_EQ(out(o), c.out) << c.strides;
        block();
    }
}

TEST_F(Elementary, CopyWithStrideTwoPacksTheEvenSamples) {
    Samples in(256), before(256, -9);
    for (int i = 0; i < 256; ++i)
        in[std::size_t(i)] = i * 3;
    ZT_Buffer* o = buffer(before);
    effect("ZT_Effect_Copy -i %o -o %o -is 2", buffer(in), o);
    pipe->process();
    for (int j = 0; j < 128; ++j)
        ASSERT_EQ(o->samples()[j], 6 * j) << j;
    for (int j = 128; j < 256; ++j)
        ASSERT_EQ(o->samples()[j], -9) << j;
}

TEST_F(Elementary, ClampsAndZeroWriteWithSetWhateverTheMode) {
    const struct {
        const char* command;
        Samples in, out; // the output held 100 in every sample before
    } cases[] = {
        {"ZT_Effect_Gtzero -i %o -o %o -mode add", {-5, 5, 0, MIN}, {0, 5, 0, 0}},
        {"ZT_Effect_Ltzero -i %o -o %o -mode add", {-5, 5, 0, MAX}, {-5, 0, 0, 0}},
        {"ZT_Effect_Gtzero -i %o -o %o -l -3.7", {-5, -3, 5, MIN}, {-3, -3, 5, -3}},
        {"ZT_Effect_Ltzero -i %o -o %o -l 7", {-5, 8, 7, MAX}, {-5, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        ZT_Buffer* o = buffer(Samples(c.in.size(), 100));
        effect(c.command, buffer(c.in), o);
        pipe->process();
        EXPECT_EQ(out(o), c.out) << c.command;
        block();
    }
    ZT_Buffer* o = buffer({1, 2, 3});
    effect("ZT_Effect_Zero -o %o -mode add", o);
    pipe->process();
    EXPECT_EQ(out(o), (Samples{0, 0, 0}));
}

TEST_F(Elementary, BlockLengthIsTheFirstInputsAndStaysInsideTheOthers) {
    ZT_Buffer* o = buffer(Samples(6, -1));
    effect("ZT_Effect_Oper -i1 %o -i2 %o -o %o -oper add", buffer({1, 2, 3, 4}),
           buffer({10, 20, 30}), o);
    pipe->process();
    EXPECT_EQ(out(o), (Samples{11, 22, 33, -1, -1, -1}));
}
