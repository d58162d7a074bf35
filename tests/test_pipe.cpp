// Sound pipes: the current pipe, the processing order, the switch phases as the pipe drives
// them over a fade's blocks, the fade length, the reset, and effects that fail.
#include "Buffer.h"
#include "Effect.h"
#include "Soundpipe.h"
#include "support.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// An effect that records what the pipe does to it.
struct Probe_Effect : ZT_Effect {
    int prepares = 0, processes = 0, resets = 0;
    bool can_prepare = true; // whether prepare leaves it ready
    bool throws = false;     // whether process throws
    std::vector<int> phases; // the phase of every processed block
    std::vector<int> frames; // the pipe's block length as each block was processed

    void prepare() override {
        ++prepares;
        ready = can_prepare;
    }
    void process() override {
        ++processes;
        phases.push_back(fade.phase);
        frames.push_back(pipe->bl.load());
        if (throws) throw std::runtime_error("effect failed");
    }
    void reset() override { ++resets; }
};

struct Pipes : testing::Test {
    std::vector<ZT_Object*> made; // deleted in reverse order

    ZT_Soundpipe* make_pipe(const char* command = "ZT_Soundpipe") {
        void* p = nullptr;
        EXPECT_EQ(ZT_exec(command, &p), ZT_OK);
        made.push_back(static_cast<ZT_Object*>(p));
        return static_cast<ZT_Soundpipe*>(p);
    }
    template <class T, class... A> T* make(A... a) {
        T* t = new T(a...);
        made.push_back(t);
        return t;
    }
    std::string say(const std::string& command) { return run_text(command, 4096, _ZT).text; }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        ZT_Soundpipe::current = nullptr;
    }
};

std::vector<ZT_Effect*> order(ZT_Soundpipe* p) {
    std::vector<ZT_Effect*> v;
    for (ZT_Chain_Item* i = p->effects.first(); i != p->effects.end(); i = i->next)
        v.push_back(static_cast<ZT_Effect*>(i->data));
    return v;
}

} // namespace

TEST_F(Pipes, CurrentPipeBeginAndEnd) {
    ZT_Soundpipe* a = make_pipe();
    EXPECT_EQ(ZT_Soundpipe::current, a);
    const std::string ra = "ZT_Soundpipe " + ref_text(a);
    EXPECT_EQ(say(ra + " -b"), "0");
    EXPECT_EQ(say(ra + " -e"), "1");
    EXPECT_EQ(say(ra + " -e"), "0");
    EXPECT_EQ(ZT_Soundpipe::current, nullptr);
    EXPECT_EQ(say(ra + " -b"), "1");
    ZT_Soundpipe* b = make_pipe(); // replaces the current pipe
    EXPECT_EQ(ZT_Soundpipe::current, b);
    EXPECT_EQ(say(ra + " -e"), "0");
}

TEST_F(Pipes, TheWordCurrentGivesTheCurrentPipeOrNothing) {
    Text_Run none = run_text("ZT_Soundpipe current", 4096, _ZT);
    EXPECT_EQ(none.code, ZT_OK);
    EXPECT_EQ(none.text, "");
    EXPECT_NE(run_text("ZT_Soundpipe current -bl 5", 4096, _ZT).code, ZT_OK);
    ZT_Soundpipe* a = make_pipe();
    EXPECT_EQ(say("ZT_Soundpipe current -bl 7 -bl"), ref_text(a) + " 7");
    EXPECT_EQ(ZT_Soundpipe::current, a);
}

TEST_F(Pipes, EffectsRunInOrderOfCreationOrBeforeTheInsertionPoint) {
    ZT_Soundpipe* p = make_pipe();
    auto* a = make<Probe_Effect>();
    auto* b = make<Probe_Effect>();
    EXPECT_EQ(say("ZT_Soundpipe " + ref_text(p) + " -be " + ref_text(b) + " -be"), ref_text(b));
    auto* c = make<Probe_Effect>();
    EXPECT_EQ(order(p), (std::vector<ZT_Effect*>{a, c, b}));
    // The insertion point never outlives its effect.
    made.erase(std::find(made.begin(), made.end(), b));
    delete b;
    EXPECT_EQ(p->insertion, nullptr);
    auto* d = make<Probe_Effect>();
    EXPECT_EQ(order(p), (std::vector<ZT_Effect*>{a, c, d}));
}

TEST_F(Pipes, InsertionPointRefusesAnEffectOfAnotherPipe) {
    ZT_Soundpipe* other = make_pipe();
    auto* foreign = make<Probe_Effect>();
    ZT_Soundpipe* p = make_pipe();
    auto* own = make<Probe_Effect>();
    const std::string rp = "ZT_Soundpipe " + ref_text(p);
    EXPECT_EQ(say(rp + " -be " + ref_text(foreign) + " -be"), "0x0");
    EXPECT_EQ(say(rp + " -be " + ref_text(own) + " -be " + ref_text(foreign) + " -be"),
              ref_text(own));
    EXPECT_EQ(other->effects.count, 1);
    EXPECT_EQ(say(rp + " -be 0x0 -be"), "0x0"); // none clears it
}

TEST_F(Pipes, SwitchPhasesPrepareAndReset) {
    ZT_Soundpipe* p = make_pipe();
    auto* e = make<Probe_Effect>();
    p->process();
    EXPECT_EQ(e->prepares, 1); // prepared before its first block, then processed
    EXPECT_EQ(e->processes, 1);
    e->on = false;
    p->process(); // the switch-off block: processed once more, then reset
    EXPECT_EQ(e->resets, 1);
    p->process();
    p->process(); // off in both blocks: untouched
    e->on = true;
    p->process();
    p->process();
    EXPECT_EQ(e->phases, (std::vector<int>{0, -1, +1, 0}));
    EXPECT_EQ(e->resets, 1);
    EXPECT_EQ(e->prepares, 1);
}

// With buffers of 512 samples following the block length, a switch fades over 512 frames
// whatever the blocks: in blocks of 300 a switch-off works on 300 frames, then on the 212 up
// to the end of its fade, and is reset after them; a switch-on is fully on within its second
// block; a switch reversed after 300 frames has 300 frames of fade to go back.
TEST_F(Pipes, SwitchPhasesLastAFadeOfTheFollowingBuffersLength) {
    const struct {
        const char* what;
        std::vector<bool> switches; // the switch before each block of 300
        std::vector<int> phases, frames;
        int resets;
    } cases[] = {
        {"off", {false, false, false}, {-1, -1}, {300, 212}, 1},
        {"off, then on",
         {false, false, false, true, true, true},
         {-1, -1, 1, 1, 0}, //
         {300, 212, 300, 300, 300},
         1},
        {"off, on within the fade", {false, true, true}, {-1, 1, 0}, {300, 300, 300}, 0},
        {"off, on and off again",
         {false, true, false, false},
         {-1, 1, -1, -1}, //
         {300, 300, 300, 212},
         1},
    };
    for (const auto& c : cases) {
        ZT_Soundpipe* p = make_pipe();
        p->bl = 512;
        make<ZT_Buffer>();
        p->bl = 300;
        auto* e = make<Probe_Effect>();
        for (bool on : c.switches) {
            e->on = on;
            p->process();
        }
        EXPECT_EQ(e->phases, c.phases) << c.what;
        EXPECT_EQ(e->frames, c.frames) << c.what;
        EXPECT_EQ(e->resets, c.resets) << c.what;
        EXPECT_EQ(p->bl.load(), 300) << c.what; // the whole block again for the others
        TearDown();
        made.clear();
    }
}

TEST_F(Pipes, TheFadeLengthIsTheLongestBufferFollowingThePipe) {
    ZT_Soundpipe* p = make_pipe();
    EXPECT_EQ(p->allocated.load(), 0);
    p->bl = 64;
    auto* shorter = make<ZT_Buffer>();
    p->bl = 512;
    auto* longer = make<ZT_Buffer>();
    make<ZT_Buffer>(4096); // a fixed length does not follow the pipe
    EXPECT_EQ(p->allocated.load(), 512);
    made.erase(std::find(made.begin(), made.end(), longer));
    delete longer;
    EXPECT_EQ(p->allocated.load(), 64);
    p->bl = 128;
    ASSERT_TRUE(shorter->setLength(-1));
    EXPECT_EQ(p->allocated.load(), 128);
    ASSERT_TRUE(shorter->setLength(8));
    EXPECT_EQ(p->allocated.load(), 0);
}

TEST_F(Pipes, AnEffectLeftNotReadyIsSkippedAndAskedAgain) {
    ZT_Soundpipe* p = make_pipe();
    auto* e = make<Probe_Effect>();
    e->can_prepare = false;
    p->process();
    p->process();
    EXPECT_EQ(e->prepares, 2);
    EXPECT_EQ(e->processes, 0);
    e->can_prepare = true;
    p->process();
    EXPECT_EQ(e->prepares, 3);
    EXPECT_EQ(e->processes, 1);
}

TEST_F(Pipes, AFailingEffectEndsTheBlockAndProcessStillAnswersZero) {
    ZT_Soundpipe* p = make_pipe();
    auto* bad = make<Probe_Effect>();
    auto* next = make<Probe_Effect>();
    bad->throws = true;
    EXPECT_EQ(p->process(), 0);
    EXPECT_EQ(next->processes, 0);
    bad->throws = false;
    EXPECT_EQ(p->process(), 0);
    EXPECT_EQ(next->processes, 1);
}

TEST_F(Pipes, ResetZeroesEveryBufferThenResetsEveryEffect) {
    ZT_Soundpipe* p = make_pipe();
    p->bl = 4;
    auto* following = make<ZT_Buffer>();
    auto* fixed = make<ZT_Buffer>(3);
    auto* e = make<Probe_Effect>();
    for (ZT_Buffer* b : {following, fixed})
        for (int i = 0; i < b->allocated; ++i)
            b->samples()[i] = i + 1;
    p->reset();
    for (ZT_Buffer* b : {following, fixed})
        for (int i = 0; i < b->allocated; ++i)
            EXPECT_EQ(b->samples()[i], 0) << i;
    EXPECT_EQ(e->resets, 1);
}

TEST_F(Pipes, DeletingAPipeFirstLetsItsMembersGo) {
    ZT_Soundpipe* p = make_pipe();
    p->bl = 4;
    auto* b = make<ZT_Buffer>();
    auto* e = make<Probe_Effect>();
    made.erase(made.begin());
    delete p;
    EXPECT_EQ(ZT_Soundpipe::current, nullptr);
    EXPECT_EQ(e->pipe, nullptr);
    EXPECT_EQ(b->item.owner, nullptr);
    EXPECT_EQ(b->length(), 0);
}

TEST_F(Pipes, DeletingAPipeLetsGoOfBuffersThatFollowItFromAnotherPipe) {
    ZT_Soundpipe* a = make_pipe();
    auto* b = make<ZT_Buffer>(4);
    ZT_Soundpipe* other = make_pipe();
    other->bl = 6;
    made.pop_back();
    ASSERT_TRUE(b->setLength(-1)); // follows the current pipe, still a member of the first
    EXPECT_EQ(b->item.owner, &a->buffers);
    EXPECT_EQ(b->length(), 6);
    delete other;
    EXPECT_EQ(b->followed, nullptr);
    EXPECT_EQ(b->length(), 0);
    // Following again moves the buffer from one pipe's followers to the other's.
    ZT_Soundpipe::current = a;
    a->bl = 3;
    ASSERT_TRUE(b->setLength(-1));
    EXPECT_EQ(b->length(), 3);
    EXPECT_EQ(a->followers.count, 1);
    ASSERT_TRUE(b->setLength(2));
    EXPECT_EQ(a->followers.count, 0);
}
