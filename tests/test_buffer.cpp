// Buffers: storage that follows the pipe's block length, fixed lengths, names and limits.
#include "Buffer.h"
#include "Soundpipe.h"
#include "support.h"

#include <gtest/gtest.h>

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
