// Buffers: storage that follows the pipe's block length, fixed lengths, names and limits;
// and the conversions of host samples into and out of them.
#include "Buffer.h"
#include "Host_samples.h"
#include "Soundpipe.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A pipe made current by command, and whatever the test creates, deleted afterwards.
struct Buffers : testing::Test {
    ZT_Soundpipe* pipe = nullptr;
    std::vector<ZT_Object*> made;

    ZT_Buffer* buffer(const char* command = "ZT_Buffer") {
        void* p = nullptr;
        EXPECT_EQ(ZT_exec(command, &p), ZT_OK) << command;
        made.push_back(static_cast<ZT_Object*>(p));
        return static_cast<ZT_Buffer*>(p);
    }
    std::string say(const std::string& command) { return run_text(command, 4096, _ZT).text; }
    void open_pipe(int block) {
        int b = -1;
        ASSERT_EQ(ZT_exec("ZT_Soundpipe -bl %i -b", &pipe, block, &b), ZT_OK);
        EXPECT_EQ(b, 0); // creation has already made the new pipe current
    }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        delete pipe;
        ZT_Soundpipe::current = nullptr;
    }
};

} // namespace

TEST_F(Buffers, FollowTheBlockLengthOfTheCurrentPipe) {
    open_pipe(512);
    ZT_Buffer* b = buffer();
    ASSERT_EQ(b->allocated, 512);
    EXPECT_EQ(b->second, b->samples() + 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(b->samples()[i], 0) << i;
    EXPECT_EQ(b->item.owner, &pipe->buffers);
    EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -l"), "512");
    say("ZT_Soundpipe " + ref_text(pipe) + " -bl 100");
    EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -l"), "100");
    EXPECT_EQ(b->allocated, 512); // the storage stays as it was
}

TEST_F(Buffers, WithoutACurrentPipeHaveNoStorage) {
    ZT_Buffer* b = buffer();
    EXPECT_EQ(b->allocated, 0);
    EXPECT_EQ(b->samples(), nullptr);
    EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -l"), "0");
    EXPECT_EQ(b->item.owner, nullptr);
}

TEST_F(Buffers, LengthSettings) {
    open_pipe(64);
    const struct {
        const char* set;
        int answer, allocated;
    } cases[] = {
        {"256", 256, 256}, // fixed: independent of the pipe
        {"0", 0, 0},       // no storage
        {"-1", 64, 64},    // follows the current pipe again
        {"-7", 64, 64},    // no meaning: the buffer keeps what it has
    };
    ZT_Buffer* b = buffer();
    for (const auto& c : cases) {
        EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -l " + c.set + " -l"),
                  std::to_string(c.answer))
            << c.set;
        EXPECT_EQ(b->allocated, c.allocated) << c.set;
    }
}

TEST_F(Buffers, ReallocationZeroesAndKeepsTheRingInRange) {
    open_pipe(8);
    ZT_Buffer* b = buffer("ZT_Buffer -l 10");
    b->samples()[3] = 99;
    b->ring = 7;
    b->setLength(4);
    EXPECT_EQ(b->ring, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b->samples()[i], 0);
}

TEST_F(Buffers, ANameGivenAsTextOutlivesItsCommand) {
    ZT_Buffer* b = buffer();
    {
        std::string command = "ZT_Buffer " + ref_text(b) + " -t left";
        say(command);
        command.assign(command.size(), '#');
    }
    EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -t"), "left");
}

TEST_F(Buffers, LimitTruncatesRealsAndStartsAtTwoToTheThirtyLessOne) {
    ZT_Buffer* b = buffer();
    EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -limit"), "1073741823");
    EXPECT_EQ(say("ZT_Buffer " + ref_text(b) + " -limit -5.9 -limit"), "-5");
}

TEST_F(Buffers, DeleteLeavesThePipe) {
    open_pipe(16);
    ZT_Buffer* a = buffer();
    ZT_Buffer* b = buffer();
    ASSERT_EQ(pipe->buffers.count, 2);
    made.pop_back();
    EXPECT_EQ(ZT_exec("ZT_Buffer %o -delete", b), ZT_OK);
    EXPECT_EQ(pipe->buffers.count, 1);
    EXPECT_EQ(pipe->buffers.first()->data, a);
}

namespace {

// The conversions' loops this processor can run: the plain ones, and those built for AVX2
// when it has them.
std::vector<bool> host_paths() {
    return ZT_host_samples_wide ? std::vector<bool>{false, true} : std::vector<bool>{false};
}
struct Host_Path {
    const bool before = ZT_host_samples_wide;
    explicit Host_Path(bool wide) { ZT_host_samples_wide = wide; }
    ~Host_Path() { ZT_host_samples_wide = before; }
};

} // namespace

TEST(HostSamples, LimitScaleAndTruncateInAndScaleOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        std::int32_t y;
    } in[] = {
        {nan, -(1 << 28)},
        {-nan, -(1 << 28)},
        {-inf, -(1 << 28)},
        {inf, 1 << 28},
        {2.0f, 1 << 28},
        {-1.0f, -(1 << 28)},
        {0.5f, 1 << 27},
        {-0.0f, 0},
        {0x1p-29f, 0},
        {-0x1.8p-28f, -1},
        {0x1.fffffep-1f, 268435440},
        {0x1p-149f, 0},
    };
    const struct {
        std::int32_t x;
        float y;
    } out[] = {
        {1 << 28, 1.0f}, {INT32_MIN, -8.0f}, {INT32_MAX, 8.0f}, {16777217, 0.0625f},
        {1, 0x1p-28f},   {-3, -0x1.8p-27f},  {0, 0.0f},
    };
    for (bool wide : host_paths()) {
        Host_Path path(wide);
        // Nine of each: one whole group of eight and one sample after it.
        for (const auto& c : in) {
            std::vector<float> x(9, c.x);
            std::vector<std::int32_t> y(9, 7);
            ZT_from_host(x.data(), y.data(), 9);
            EXPECT_EQ(y, std::vector<std::int32_t>(9, c.y)) << c.x << (wide ? " wide" : "");
        }
        for (const auto& c : out) {
            std::vector<std::int32_t> x(9, c.x);
            std::vector<float> y(9, 7.0f);
            ZT_to_host(x.data(), y.data(), 9);
            for (float v : y)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(c.y))
                    << c.x << (wide ? " wide" : "");
        }
    }
}

// Bit patterns of every kind (NaNs of either sign, infinities, subnormals, the limits and
// their neighbours, and random ones), over counts from none to several groups of eight, at
// each place in a group: the wide loops give the plain loops' results and write nothing
// past the count.
TEST(HostSamples, WideLoopsGiveThePlainResultsForAnyPatternCountAndPlace) {
    if (host_paths().size() < 2) GTEST_SKIP() << "no AVX2 here";
    std::vector<std::uint32_t> bits = {0x7fc00000u, 0xffc00001u, 0x7f800000u, 0xff800000u,
                                       0x3f800000u, 0xbf800000u, 0x3f7fffffu, 0xbf800001u,
                                       0x00000001u, 0x80000000u, 0x33000000u, 0xb3800000u};
    std::uint32_t seed = 12345;
    while (bits.size() < 64) {
        seed = seed * 1664525u + 1013904223u;
        // Half of the patterns near ±1 in exponent, the rest anywhere.
        bits.push_back(bits.size() % 2 ? seed : (seed & 0x807fffffu) | 0x3f000000u);
    }
    std::vector<float> x;
    std::vector<std::int32_t> w;
    for (std::uint32_t b : bits) {
        x.push_back(std::bit_cast<float>(b));
        w.push_back(std::int32_t(b));
    }
    for (std::int32_t at = 0; at < 8; ++at)
        for (std::int32_t n = 0; at + n + 1 <= std::int32_t(x.size()); n += 1 + n / 8) {
            std::int32_t y[2][64];
            float z[2][64];
            for (int wide = 0; wide < 2; ++wide) {
                Host_Path path(wide != 0);
                std::fill(y[wide], y[wide] + 64, -5);
                std::fill(z[wide], z[wide] + 64, -5.0f);
                ZT_from_host(x.data() + at, y[wide], n);
                ZT_to_host(w.data() + at, z[wide], n);
            }
            ASSERT_TRUE(std::equal(y[0], y[0] + 64, y[1])) << at << " " << n;
            ASSERT_EQ(std::memcmp(z[0], z[1], sizeof z[0]), 0) << at << " " << n;
            ASSERT_EQ(y[1][n], -5) << at << " " << n;
        }
}
