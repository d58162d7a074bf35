// The stream model: copyBuffer's conversions (edge cases as a table, the table routines
// against the conversion written out literally over random formats and data, interleaved
// channels, malformed records, the permanent refusal after a length mismatch), the mode
// descriptions, and the base behaviours of an instance's slots.
#include "ZT/Rts/Rts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using ZT_Rts_Format::integer;
using ZT_Rts_Format::real;

constexpr std::uint32_t I8 = integer(1, 8), I16 = integer(2, 16), I18 = integer(3, 18, 6),
                        I24 = integer(3, 24), I32 = integer(4, 32);
constexpr std::uint32_t I16in32 = integer(4, 16, 16), I24in32 = integer(4, 24, 8);
constexpr std::uint32_t F32 = real(4), F64 = real(8, 64);
constexpr unsigned char untouched = 0x5A;

// --- the literal conversion: each frame read, converted and written as the model states it,
// in 64-bit integer arithmetic where the library works on 32-bit words.

std::uint32_t sample_size(std::uint32_t f) {
    if (ZT_Rts_Format::isReal(f)) return ZT_Rts_Format::bits(f) == 64 ? 8 : 4;
    return ZT_Rts_Format::containerBytes(f);
}

// A container's value: little-endian, the sign taken from its most significant byte.
std::int64_t container_value(const unsigned char* p, std::uint32_t bytes) {
    std::int64_t c = 0;
    for (std::uint32_t k = 0; k < bytes; ++k)
        c += std::int64_t(p[k]) << (8 * k);
    if (p[bytes - 1] & 0x80) c -= std::int64_t(1) << (8 * bytes);
    return c;
}

double limited(double x) {
    if (std::isnan(x) || x < -1.0) return -1.0;
    return x > 1.0 ? 1.0 : x;
}

void literal_copy(ZT_Rts::Chan& dst, const ZT_Rts::Chan& src) {
    const std::uint32_t sf = src.format, df = dst.format;
    const auto sb = ZT_Rts_Format::bits(sf), db = ZT_Rts_Format::bits(df);
    for (std::int32_t i = 0; i < src.frames; ++i) {
        const unsigned char* p =
            static_cast<const unsigned char*>(src.data) + i * ZT_Rts_Format::step(sf);
        unsigned char* q = static_cast<unsigned char*>(dst.data) + i * ZT_Rts_Format::step(df);
        double x;
        std::int32_t v;
        if (ZT_Rts_Format::isReal(sf)) {
            float f;
            std::memcpy(sb == 64 ? static_cast<void*>(&x) : &f, p, sb == 64 ? 8 : 4);
            x = limited(sb == 64 ? x : f);
            v = std::int32_t(std::trunc(x * 2147483647.0));
        } else {
            const std::int64_t c = container_value(p, ZT_Rts_Format::containerBytes(sf));
            v = std::int32_t(std::uint32_t(std::uint64_t(c * (std::int64_t(1) << (32 - sb)))));
            x = limited(v / 2147483647.0);
        }
        if (ZT_Rts_Format::isReal(df)) {
            const float f = float(x);
            std::memcpy(q, db == 64 ? static_cast<const void*>(&x) : &f, db == 64 ? 8 : 4);
        } else {
            const double scale = std::ldexp(1.0, int(32 - db)); // the arithmetic shift: floor
            const auto w = std::uint64_t(std::int64_t(std::floor(v / scale)));
            for (std::uint32_t k = 0; k < ZT_Rts_Format::containerBytes(df); ++k)
                q[k] = static_cast<unsigned char>(w >> (8 * k));
        }
    }
}

// --- samples as bytes

Bytes le(std::uint32_t w, int bytes) {
    Bytes b;
    for (int k = 0; k < bytes; ++k)
        b.push_back(static_cast<unsigned char>(w >> (8 * k)));
    return b;
}
template <class F> Bytes ieee(F x) {
    Bytes b(sizeof x);
    std::memcpy(b.data(), &x, sizeof x);
    return b;
}
const float nan32 = std::numeric_limits<float>::quiet_NaN();
const float inf32 = std::numeric_limits<float>::infinity();

// The sample at p in format f, as a number.
double value_of(const unsigned char* p, std::uint32_t f) {
    if (!ZT_Rts_Format::isReal(f)) return double(container_value(p, sample_size(f)));
    if (ZT_Rts_Format::bits(f) == 64) {
        double x;
        std::memcpy(&x, p, 8);
        return x;
    }
    float x;
    std::memcpy(&x, p, 4);
    return x;
}

// --- one-sample conversions

struct Edge_Case {
    const char* what;
    std::uint32_t from;
    Bytes in;
    std::uint32_t to;
    double expected;
    double tolerance;
};

const Edge_Case edge_cases[] = {
    {"16-bit 0x4000 to int32", I16, le(0x4000, 2), I32, 0x40000000, 0},
    {"16-bit 0x4000 to float32", I16, le(0x4000, 2), F32, 0.5, 1e-9},
    {"16-bit 0x4000 to float64", I16, le(0x4000, 2), F64, 0.5, 1e-9},
    {"float32 1.5 to 16-bit is limited", F32, ieee(1.5f), I16, 32767, 0},
    {"float32 -1.0 to 16-bit", F32, ieee(-1.0f), I16, -32768, 0},
    {"float64 1.5 to 16-bit is limited", F64, ieee(1.5), I16, 32767, 0},
    {"float64 -1.0 to 24-bit", F64, ieee(-1.0), I24, -8388608, 0},
    {"float32 0.5 to int32 truncates", F32, ieee(0.5f), I32, 1073741823, 0},
    {"float32 -0.5 to int32 truncates toward zero", F32, ieee(-0.5f), I32, -1073741823, 0},
    {"24-bit bytes 80 00 00 to int32", I24, {0x80, 0x00, 0x00}, I32, 32768, 0},
    {"24-bit sign from the top byte", I24, {0x00, 0x00, 0x80}, I32, -2147483648.0, 0},
    {"16 bits in 32 holding FFFF8000 to 16-bit", I16in32, le(0xFFFF8000u, 4), I16, -32768, 0},
    {"int32 to 16-bit keeps the top bits", I32, le(0x1234FFFFu, 4), I16, 0x1234, 0},
    {"int32 -1 to 16-bit shifts arithmetically", I32, le(0xFFFFFFFFu, 4), I16, -1, 0},
    {"16-bit -32768 to 24-bit", I16, le(0x8000, 2), I24, -8388608, 0},
    {"16-bit -1 into 24 in 32 sign-extends the spare bits", I16, le(0xFFFF, 2), I24in32, -256, 0},
    {"8-bit -128 to 16-bit", I8, {0x80}, I16, -32768, 0},
    {"18-bit largest to 16-bit", I18, le(0x1FFFF, 3), I16, 32767, 0},
    {"int32 smallest to float32 is limited", I32, le(0x80000000u, 4), F32, -1.0, 0},
    {"int32 largest to float32", I32, le(0x7FFFFFFFu, 4), F32, 1.0, 0},
    {"float64 -3 to float32 is limited", F64, ieee(-3.0), F32, -1.0, 0},
    {"float32 0.25 to float64", F32, ieee(0.25f), F64, 0.25, 0},
    {"float32 NaN to 16-bit", F32, ieee(nan32), I16, -32768, 0},
    {"float32 NaN to float32", F32, ieee(nan32), F32, -1.0, 0},
    {"float64 NaN to float64", F64, ieee(double(nan32)), F64, -1.0, 0},
    {"float32 infinity to 16-bit", F32, ieee(inf32), I16, 32767, 0},
    {"float64 -infinity to int32", F64, ieee(-double(inf32)), I32, -2147483647, 0},
};

TEST(Rts_Copy, EdgeCases) {
    for (const Edge_Case& c : edge_cases) {
        SCOPED_TRACE(c.what);
        Bytes in = c.in, out(16, untouched);
        ZT_Rts::Chan src("src", c.from, 1), dst("dst", c.to, 1);
        src.data = in.data();
        dst.data = out.data();
        ASSERT_EQ(ZT_Rts::copyBuffer(&dst, &src), ZT_OK);
        EXPECT_NEAR(value_of(out.data(), c.to), c.expected, c.tolerance);
        EXPECT_EQ(in, c.in);
        for (std::size_t k = sample_size(c.to); k < out.size(); ++k)
            EXPECT_EQ(out[k], untouched) << "byte " << k;
    }
}

// --- the table routines against the literal conversion

// A random format of kind 0 to 5 (integer containers of 1 to 4 bytes, float32, float64):
// half of them the usual ones, the others any significant bits and spare bits that make the
// container, with steps of the sample size and more (interleaved).
std::uint32_t random_format(int kind, std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<>(lo, hi)(rng)); };
    const int size = kind < 4 ? kind + 1 : kind == 4 ? 4 : 8;
    const auto step = std::uint32_t(size + (pick(0, 1) ? 0 : pick(1, 12)));
    if (kind >= 4) return real(step, kind == 4 ? 32 : 64);
    static const int usual[4][5] = {{8}, {16}, {16, 18, 20, 24}, {16, 18, 20, 24, 32}};
    static const int usual_count[4] = {1, 1, 4, 5};
    int bits, spare;
    if (pick(0, 1)) {
        bits = usual[kind][pick(0, usual_count[kind] - 1)];
        spare = 8 * size - bits;
    } else {
        // Any bits from 1 to 32 with bits + spare in the container's range: also formats
        // whose significant bits exceed the container, which the model reads all the same.
        bits = pick(1, std::min(32, 8 * size + 7));
        spare = pick(std::max(0, 8 * size - bits), 8 * size + 7 - bits);
    }
    return integer(step, std::uint32_t(bits), std::uint32_t(spare));
}

// Random bytes; for a real format, mostly values around full scale, now and then exactly
// -1, 0, 1, and bytes as they come (NaNs, infinities, subnormals, huge values).
Bytes random_samples(std::uint32_t f, std::int32_t frames, std::size_t offset, std::mt19937& rng) {
    const std::size_t size = offset + std::size_t(frames) * ZT_Rts_Format::step(f) + 16;
    Bytes b(size);
    for (auto& x : b)
        x = static_cast<unsigned char>(rng());
    if (!ZT_Rts_Format::isReal(f)) return b;
    std::uniform_real_distribution<double> around(-1.5, 1.5);
    for (std::int32_t i = 0; i < frames; ++i) {
        unsigned char* p = b.data() + offset + std::size_t(i) * ZT_Rts_Format::step(f);
        const auto choice = rng() % 8;
        if (choice == 0) continue;
        const double x = choice == 1 ? double(int(rng() % 3) - 1) : around(rng);
        const Bytes s = ZT_Rts_Format::bits(f) == 64 ? ieee(x) : ieee(float(x));
        std::memcpy(p, s.data(), s.size());
    }
    return b;
}

std::string format_text(std::uint32_t f) {
    char t[96];
    std::snprintf(t, sizeof t, "%s step %u bits %u spare %u",
                  ZT_Rts_Format::isReal(f) ? "real" : "int", ZT_Rts_Format::step(f),
                  ZT_Rts_Format::bits(f), ZT_Rts_Format::spare(f));
    return t;
}

TEST(Rts_Copy, TableRoutinesMatchTheLiteralConversion) {
    std::mt19937 rng(20240615);
    const std::int32_t lengths[] = {0, 1, 2, 3, 5, 8, 17, 32, 63, 100, 512, 515};
    for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 6; ++to)
            for (int trial = 0; trial < 30; ++trial) {
                const std::uint32_t sf = random_format(from, rng), df = random_format(to, rng);
                const std::int32_t frames = lengths[rng() % std::size(lengths)];
                const std::size_t so = rng() % 8, d_o = rng() % 8; // unaligned too
                Bytes in = random_samples(sf, frames, so, rng);
                Bytes fast = random_samples(df, frames, d_o, rng), literal = fast;
                const Bytes in_before = in;
                SCOPED_TRACE(format_text(sf) + " -> " + format_text(df) + ", " +
                             std::to_string(frames) + " frames");
                ZT_Rts::Chan src("src", sf, frames), dst("dst", df, frames), ref("ref", df, frames);
                src.data = in.data() + so;
                dst.data = fast.data() + d_o;
                ref.data = literal.data() + d_o;
                ASSERT_EQ(ZT_Rts::copyBuffer(&dst, &src), ZT_OK);
                literal_copy(ref, src);
                ASSERT_EQ(fast, literal); // the bytes between samples included
                ASSERT_EQ(in, in_before);
            }
}

// --- interleaved channels

// One channel of a stereo interleaved device buffer, as the back ends describe it.
std::uint32_t interleaved(std::uint32_t bytes) {
    return integer(2 * bytes, 8 * bytes);
}

TEST(Rts_Copy, InterleavedChannelsLeaveTheOtherChannelAlone) {
    for (std::uint32_t bytes : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(bytes * 8) + "-bit stereo");
        constexpr std::int32_t n = 64;
        Bytes device;
        for (std::int32_t i = 0; i < n; ++i) {
            const Bytes l = le(std::uint32_t(i * 1000 - 30000), int(bytes));
            const Bytes r = le(std::uint32_t(7 - i * 333), int(bytes));
            device.insert(device.end(), l.begin(), l.end());
            device.insert(device.end(), r.begin(), r.end());
        }
        const Bytes before = device;
        const std::uint32_t justify = 32 - 8 * bytes;

        // The right channel out to the application's own int32 channel.
        std::vector<std::int32_t> app(n, 0);
        ZT_Rts::Chan mine("mine", I32, n), right("right", interleaved(bytes), n);
        mine.data = app.data();
        right.data = device.data() + bytes;
        ASSERT_EQ(ZT_Rts::copyBuffer(&mine, &right), ZT_OK);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int64_t c =
                container_value(&before[std::size_t(i) * 2 * bytes + bytes], bytes);
            ASSERT_EQ(app[std::size_t(i)], std::int32_t(std::uint32_t(c) << justify));
        }
        EXPECT_EQ(device, before);

        // New samples into the left channel only.
        for (std::int32_t i = 0; i < n; ++i)
            app[std::size_t(i)] = std::int32_t(std::uint32_t(i) * 0x01020304u);
        ZT_Rts::Chan left("left", interleaved(bytes), n);
        left.data = device.data();
        ASSERT_EQ(ZT_Rts::copyBuffer(&left, &mine), ZT_OK);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::size_t at = std::size_t(i) * 2 * bytes;
            EXPECT_EQ(value_of(&device[at], left.format), double(app[std::size_t(i)] >> justify));
            EXPECT_TRUE(
                std::equal(&device[at + bytes], &device[at + 2 * bytes], &before[at + bytes]))
                << "right channel changed at frame " << i;
        }
    }
}

// --- refusals

TEST(Rts_Copy, EmptyChannelsNeedNoData) {
    ZT_Rts::Chan src("src", I16, 0), dst("dst", F32, 0);
    EXPECT_EQ(ZT_Rts::copyBuffer(&dst, &src), ZT_OK);
}

struct Malformed {
    const char* what;
    std::uint32_t format;
};
const Malformed malformed[] = {
    {"integer container of 0 bytes", integer(2, 4)},
    {"integer container of 5 bytes", integer(5, 32, 8)},
    {"integer of 0 significant bits", integer(2, 0, 16)},
    {"integer of 33 significant bits", integer(5, 33)},
    {"real of 16 bits", real(2, 16)},
    {"integer of step 0", integer(0, 16)},
    {"real of step 0", real(0)},
};

// Refusing a malformed record is not the refusal for good: the next good copy is done. The
// buffers have room for any of the records, so that one wrongly accepted fails cleanly.
TEST(Rts_Copy, MalformedRecordsAreRefusedThisOnce) {
    std::int16_t good[32] = {100, 200, 300, 400};
    std::int16_t other[32] = {};
    std::int32_t out[16] = {1, 2, 3, 4};
    auto refused_then_good = [&](ZT_Rts::Chan& dst, ZT_Rts::Chan& src) {
        EXPECT_EQ(ZT_Rts::copyBuffer(&dst, &src), nullptr);
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(good[0], 100);
        ZT_Rts::Chan a("a", I16, 4), b("b", I16, 4);
        a.data = good;
        b.data = other;
        EXPECT_EQ(ZT_Rts::copyBuffer(&b, &a), ZT_OK);
        EXPECT_EQ(other[3], 400);
        other[3] = 0;
    };
    for (const Malformed& m : malformed) {
        SCOPED_TRACE(m.what);
        ZT_Rts::Chan bad("bad", m.format, 4), src("src", I16, 4), dst("dst", I32, 4);
        bad.data = out;
        src.data = good;
        dst.data = out;
        refused_then_good(bad, src); // as destination
        bad.data = good;
        refused_then_good(dst, bad); // as source
    }
    SCOPED_TRACE("no data");
    ZT_Rts::Chan none("none", I16, 1), one("one", I32, 1);
    one.data = out;
    refused_then_good(one, none);
    refused_then_good(none, one);
    EXPECT_EQ(ZT_Rts::copyBuffer(nullptr, &one), nullptr);
    EXPECT_EQ(ZT_Rts::copyBuffer(&one, nullptr), nullptr);
}

// After channels of different lengths every copy is refused for the life of the library, so
// this runs in a child process of its own. It answers 0 only if a good copy is done before
// the mismatch, the mismatch is refused, and then a matching copy is refused and writes
// nothing.
int refusal_for_good() {
    std::int16_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::int16_t out[8] = {};
    ZT_Rts::Chan src("src", I16, 8), dst("dst", I16, 8), shorter("shorter", I16, 7);
    src.data = in;
    dst.data = out;
    shorter.data = out;
    if (ZT_Rts::copyBuffer(&dst, &src) != ZT_OK || out[7] != 8) {
        std::fprintf(stderr, "a matching copy before the mismatch failed\n");
        return 1;
    }
    std::memset(out, 0, sizeof out);
    if (ZT_Rts::copyBuffer(&shorter, &src) != nullptr || out[0] != 0) {
        std::fprintf(stderr, "channels of different lengths were copied\n");
        return 2;
    }
    if (ZT_Rts::copyBuffer(&dst, &src) != nullptr || out[0] != 0) {
        std::fprintf(stderr, "a matching copy after the mismatch was done\n");
        return 3;
    }
    return 0;
}

TEST(Rts_Copy_DeathTest, LengthMismatchRefusesEveryLaterCopy) {
    EXPECT_EXIT(std::exit(refusal_for_good()), ::testing::ExitedWithCode(0), "");
}

// --- mode descriptions

struct Description_Case {
    std::int32_t rate, bits, channels;
    const char* text;
};
const Description_Case descriptions[] = {
    {48000, 24, 2, " 48.0 kHz, 24 bit, stereo"},
    {192000, 16, 2, "192.0 kHz, 16 bit, stereo"},
    {44100, 16, 1, " 44.1 kHz, 16 bit, mono"},
    {96000, 32, 3, " 96.0 kHz, 32 bit, trio"},
    {8000, 8, 4, "  8.0 kHz, 8 bit, quadro"},
    {48000, 24, 5, " 48.0 kHz, 24 bit, 5 ch"},
    {48000, 32, 6, " 48.0 kHz, 32 bit, 6 ch"},
    {0, 16, 2, "16 bit, stereo"},
    {48000, 0, 0, " 48.0 kHz"},
    {48000, 0, 2, " 48.0 kHz, stereo"},
    {0, 0, 0, ""},
};

TEST(Rts_Mode, Descriptions) {
    for (const Description_Case& c : descriptions) {
        SCOPED_TRACE(c.text);
        ZT_Rts::Mode m(c.rate, 480, c.bits, c.channels);
        EXPECT_STREQ(m.description, c.text);
        EXPECT_EQ(m.rate, c.rate);
        EXPECT_EQ(m.frames, 480);
        EXPECT_EQ(m.item.data, &m);
    }
}

TEST(Rts_Mode, DescriptionIsCutToItsSpace) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    ZT_Rts::Mode::describe(out, 6, 48000, 24, 2);
    EXPECT_STREQ(out, " 48.0");
    EXPECT_EQ(out[6], 'x');
    ZT_Rts::Mode::describe(out, 0, 48000, 24, 2);
    EXPECT_EQ(out[0], ' ');
}

// --- the base behaviours of the slots

struct Rts_Base : ::testing::Test {
    ZT_Rts rts{"Device"};
    ZT_Rts::Mode *first = nullptr, *second = nullptr;

    void SetUp() override {
        first = rts.addMode(44100, 441, 16, 2);
        second = rts.addMode(48000, 480, 24, 2);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(rts.addInput("in 1", I16) && rts.addInput("in 2", I16));
    }
    // Output channels as a back end's mode creates them.
    void add_outputs() { ASSERT_TRUE(rts.addOutput("out 1", I16) && rts.addOutput("out 2", I16)); }
};

TEST_F(Rts_Base, ListsKeepTheirOrder) {
    EXPECT_EQ(rts.modeAt(0), first);
    EXPECT_EQ(rts.modeAt(1), second);
    EXPECT_EQ(rts.modeAt(2), nullptr);
    EXPECT_EQ(rts.modeAt(-1), nullptr);
    ASSERT_NE(rts.inputAt(1), nullptr);
    EXPECT_STREQ(rts.inputAt(1)->name, "in 2");
    EXPECT_EQ(rts.inputAt(2), nullptr);
    EXPECT_EQ(rts.outputAt(0), nullptr);
}

TEST_F(Rts_Base, ModeRecordsTheCurrentMode) {
    EXPECT_EQ(rts.current.load(), nullptr);
    EXPECT_EQ(rts.mode(second), ZT_OK);
    EXPECT_EQ(rts.current.load(), second);
}

// free stops: no current mode and no outputs, but the modes and inputs stay for the next mode.
TEST_F(Rts_Base, FreeDeletesTheOutputsAndKeepsModesAndInputs) {
    ASSERT_EQ(rts.mode(first), ZT_OK);
    add_outputs();
    EXPECT_EQ(rts.free(), ZT_OK);
    EXPECT_EQ(rts.current.load(), nullptr);
    EXPECT_EQ(rts.outputs.count, 0);
    EXPECT_EQ(rts.outputAt(0), nullptr);
    EXPECT_EQ(rts.modes.count, 2);
    EXPECT_EQ(rts.inputs.count, 2);
    EXPECT_EQ(rts.mode(second), ZT_OK);
    EXPECT_EQ(rts.current.load(), second);
}

TEST_F(Rts_Base, ExitDeletesModesAndChannels) {
    ASSERT_EQ(rts.mode(first), ZT_OK);
    add_outputs();
    EXPECT_EQ(rts.exit(), ZT_OK);
    EXPECT_EQ(rts.current.load(), nullptr);
    EXPECT_EQ(rts.modes.count, 0);
    EXPECT_EQ(rts.inputs.count, 0);
    EXPECT_EQ(rts.outputs.count, 0);
    EXPECT_EQ(rts.modeAt(0), nullptr);
}

TEST_F(Rts_Base, ActivateAndDeactivateSetTheFlagOnly) {
    EXPECT_FALSE(rts.active);
    EXPECT_EQ(rts.activate(), ZT_OK);
    EXPECT_TRUE(rts.active);
    EXPECT_EQ(rts.deactivate(), ZT_OK);
    EXPECT_FALSE(rts.active);
    EXPECT_EQ(rts.init(), ZT_OK);
    EXPECT_EQ(rts.idle(), ZT_OK);
    EXPECT_EQ(rts.modes.count, 2);
    EXPECT_EQ(rts.current.load(), nullptr);
}

TEST(Rts_Names, AreCutTo63Characters) {
    const std::string longer(100, 'n');
    ZT_Rts rts(longer.c_str());
    ZT_Rts::Chan chan(longer.c_str());
    EXPECT_EQ(std::string(rts.name), longer.substr(0, 63));
    EXPECT_EQ(std::string(chan.name), longer.substr(0, 63));
    ZT_Rts none(nullptr);
    EXPECT_STREQ(none.name, "");
}

bool listed(ZT_Rts* rts) {
    for (ZT_Chain_Item* i = ZT_Rts_instances.first(); i != ZT_Rts_instances.end(); i = i->next)
        if (i->data == rts) return true;
    return false;
}

// An instance joins the list of all instances through its own item and leaves it when
// deleted, with whatever it still owns.
TEST(Rts_Instances, DeletedInstancesLeaveTheList) {
    const std::int32_t before = ZT_Rts_instances.count;
    auto* a = new ZT_Rts("A");
    auto* b = new ZT_Rts("B");
    ZT_Rts_instances.insert(&a->instanceItem);
    ZT_Rts_instances.insert(&b->instanceItem);
    ASSERT_EQ(ZT_Rts_instances.count, before + 2);
    EXPECT_TRUE(listed(a) && listed(b));
    ASSERT_TRUE(a->addMode(48000, 480, 16, 2) && a->addInput("in") && a->addOutput("out"));
    delete a;
    EXPECT_EQ(ZT_Rts_instances.count, before + 1);
    EXPECT_FALSE(listed(a));
    EXPECT_TRUE(listed(b));
    delete b;
    EXPECT_EQ(ZT_Rts_instances.count, before);
    {
        ZT_Rts unlisted("C"); // never listed: its removal is harmless
    }
    EXPECT_EQ(ZT_Rts_instances.count, before);
}

} // namespace
