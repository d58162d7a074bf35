// The effect base: views and the crossfade of a switch, over one block or several, the switch
// latched per block, two steady effects run together, and the base parameters "before",
// "mode", "clock" and "on".
#include "Buffer.h"
#include "Effect.h"
#include "Effects/Arith.h"
#include "Soundpipe.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A graph built by command on a pipe of the given block length; deleted in reverse order.
struct Graph : testing::Test {
    ZT_Soundpipe* pipe = nullptr;
    std::vector<ZT_Object*> made;

    void open(int block) {
        ASSERT_EQ(ZT_exec("ZT_Soundpipe -bl %i", &pipe, block), ZT_OK);
        made.push_back(pipe);
    }
    template <class T = ZT_Object, class... A> T* make(const char* command, A... args) {
        void* p = nullptr;
        EXPECT_EQ(ZT_exec(command, &p, args...), ZT_OK) << command;
        made.push_back(static_cast<ZT_Object*>(p));
        return static_cast<T*>(p);
    }
    ZT_Buffer* buffer() { return make<ZT_Buffer>("ZT_Buffer"); }
    std::string say(const std::string& command) { return run_text(command, 4096, _ZT).text; }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        ZT_Soundpipe::current = nullptr;
    }
};

void fill(ZT_Buffer* b, std::int32_t start, std::int32_t step) {
    for (int i = 0; i < b->allocated; ++i)
        b->samples()[i] = std::int32_t(start + i * step);
}
std::vector<std::int32_t> first(const ZT_Buffer* b) {
    return {b->samples(), b->samples() + b->allocated};
}

// A gain stage in → out and a copy of out onto itself after it, whose view merges.
struct Fade : Graph {
    ZT_Buffer *in = nullptr, *out = nullptr;
    ZT_Effect_Koef* gain = nullptr;
    void build(int block) {
        open(block);
        in = buffer();
        out = buffer();
        gain = make<ZT_Effect_Koef>("ZT_Effect_Koef -i %o -o %o -oper mul -k %f", in, out, 0.5);
        make("ZT_Effect_Copy -i %o -o %o", out, out);
        fill(in, -90000000, 350001);
    }
    std::int32_t gained(int i) const {
        return std::int32_t((std::int64_t(in->samples()[i]) * gain->k) >> 24);
    }
    // The first half after a switch block: the fading-in signal weighted i/n, the fading-out
    // one (n - i)/n, in 64-bit arithmetic truncated toward zero.
    void expect_merge(const std::vector<std::int32_t>& without, bool switching_on) {
        const std::int64_t n = out->allocated;
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t with = gained(int(i)), w = without[std::size_t(i)];
            std::int64_t fade_in = switching_on ? with : w, fade_out = switching_on ? w : with;
            ASSERT_EQ(out->samples()[i], std::int32_t((fade_in * i + fade_out * (n - i)) / n)) << i;
        }
    }
};

// Switches changed at given frames of a run through a pipe of block length 512 in blocks of
// other lengths: gains in → out adding onto the output, a copy of out onto itself after
// them. Every block starts with the input and the signal without the gains (what stands in
// the output before them) taken from ramps over the run's frames, so that each frame's sample
// follows from the gains' weights at that frame.
struct Run : Graph {
    static constexpr std::int64_t L = 512; // frames of every fade
    struct Change {
        int frame, gain;
        bool on;
    };
    ZT_Buffer *in = nullptr, *out = nullptr;
    std::vector<ZT_Effect_Koef*> gains;

    void build(int count) {
        open(int(L));
        in = buffer();
        out = buffer();
        for (int g = 0; g < count; ++g)
            gains.push_back(make<ZT_Effect_Koef>(
                "ZT_Effect_Koef -i %o -o %o -oper mul -mode add -k %f", in, out, 0.25 * (g + 1)));
        make("ZT_Effect_Copy -i %o -o %o", out, out);
    }
    static std::int32_t input(int t) { return 3000000 * (t % 97) - 150000000; }
    static std::int32_t without(int t) { return 20000000 - 7001 * t; }
    std::int64_t gained(int g, int t) const {
        return (std::int64_t(input(t)) * gains[std::size_t(g)]->k) >> 24;
    }
    // The output frame by frame, in blocks of the sizes given (in turn), each change made
    // between two blocks at its frame.
    std::vector<std::int32_t> render(const std::vector<Change>& changes, std::vector<int> sizes,
                                     int frames) {
        std::vector<std::int32_t> y;
        std::size_t c = 0, s = 0;
        for (int at = 0; at < frames;) {
            for (; c < changes.size() && changes[c].frame == at; ++c)
                gains[std::size_t(changes[c].gain)]->on = changes[c].on;
            const int end = c < changes.size() ? changes[c].frame : frames;
            const int n = std::min(sizes[s++ % sizes.size()], end - at);
            pipe->bl = n;
            for (int i = 0; i < n; ++i) {
                in->samples()[i] = input(at + i);
                out->samples()[i] = without(at + i);
            }
            pipe->process();
            y.insert(y.end(), out->samples(), out->samples() + n);
            at += n;
        }
        return y;
    }
    // What every frame holds: each gain's weight w (of L) moves one step toward its switch
    // after each frame, and each gain's fade merges in turn, (with × w + without × (L - w))
    // / L in 64-bit arithmetic truncated toward zero.
    std::vector<std::int32_t> expected(const std::vector<Change>& changes, int frames) const {
        std::vector<std::int64_t> w(gains.size(), L);
        std::vector<bool> on(gains.size(), true);
        std::vector<std::int32_t> y;
        std::size_t c = 0;
        for (int t = 0; t < frames; ++t) {
            for (; c < changes.size() && changes[c].frame == t; ++c)
                on[std::size_t(changes[c].gain)] = changes[c].on;
            std::int64_t v = without(t);
            for (std::size_t g = 0; g < gains.size(); ++g) {
                v = ((v + gained(int(g), t)) * w[g] + v * (L - w[g])) / L;
                w[g] = std::clamp<std::int64_t>(w[g] + (on[g] ? 1 : -1), 0, L);
            }
            y.push_back(std::int32_t(v));
        }
        return y;
    }
};

} // namespace

TEST_F(Run, FadesLastTheirLengthOverBlocksOfAnyLength) {
    const struct {
        const char* what;
        int gains;
        std::vector<Run::Change> changes;
    } cases[] = {
        {"off, later on", 1, {{0, 0, false}, {700, 0, true}}},
        {"reversed within a fade", 1, {{0, 0, false}, {200, 0, true}, {450, 0, false}}},
        {"two fades at other places on one buffer",
         2,
         {{0, 0, false}, {200, 1, false}, {900, 0, true}, {1000, 1, true}}},
    };
    const std::vector<int> sequences[] = {{512}, {1}, {64}, {100, 7, 333}, {511}, {200, 512}};
    for (const auto& c : cases)
        for (const auto& sizes : sequences) {
            build(c.gains);
            const int frames = 1600;
            const auto got = render(c.changes, sizes, frames), want = expected(c.changes, frames);
            const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first;
            EXPECT_EQ(at - got.begin(), frames) << c.what << ", blocks from " << sizes[0];
            TearDown();
            made.clear();
            gains.clear();
        }
}

TEST_F(Fade, SwitchOffBlockFadesFromTheEffectToTheSignalWithoutIt) {
    build(512);
    pipe->process();
    ASSERT_EQ(out->samples()[7], gained(7));
    fill(out, 123456789, -400003); // the signal without the effect, as it stands in the buffer
    auto without = first(out);
    say("ZT_Effect " + ref_text(gain) + " -on 0");
    pipe->process();
    expect_merge(without, false);
    EXPECT_EQ(out->samples()[0], gained(0));
    // Off in the blocks after: the gain no longer touches its output.
    fill(out, 5, 5);
    auto untouched = first(out);
    pipe->process();
    EXPECT_EQ(first(out), untouched);
}

TEST_F(Fade, SwitchOnBlockFadesFromTheSignalWithoutTheEffectToIt) {
    build(512);
    gain->on = false;
    pipe->process(); // switching off
    pipe->process(); // steady off
    fill(out, 123456789, -400003);
    auto without = first(out);
    gain->on = true;
    pipe->process();
    expect_merge(without, true);
    EXPECT_EQ(out->samples()[0], without[0]);
    pipe->process(); // steady on: the effect's output alone
    EXPECT_EQ(out->samples()[511], gained(511));
}

TEST_F(Fade, WithABlockOfOneTheMergeKeepsOnlyTheOutgoingSignal) {
    for (bool on : {true, false}) {
        build(1);
        if (on) {
            gain->on = false;
            pipe->process();
        }
        out->samples()[0] = 777;
        gain->on = on;
        pipe->process();
        EXPECT_EQ(out->samples()[0], on ? 777 : gained(0)) << on;
        TearDown();
        made.clear();
    }
}

TEST_F(Graph, EffectsSwitchingTogetherFadeTogether) {
    open(4);
    ZT_Buffer* in = buffer();
    ZT_Buffer* out = buffer();
    const char* add = "ZT_Effect_Koef -i %o -o %o -oper add -mode add -on 0";
    auto* a = make<ZT_Effect_Koef>(add, in, out);
    auto* b = make<ZT_Effect_Koef>(add, in, out);
    make("ZT_Effect_Copy -i %o -o %o", out, out);
    a->k = 1000;
    b->k = 20;
    pipe->process();
    pipe->process();
    fill(out, 0, 0);
    a->on = b->on = true;
    pipe->process();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out->samples()[i], 1020 * i / 4) << i;
}

TEST_F(Graph, NewEffectIsPreparedAndWorksOnFirstHalves) {
    open(512);
    ZT_Buffer* in = buffer();
    ZT_Buffer* out = buffer();
    auto* k = make<ZT_Effect_Koef>("ZT_Effect_Koef -i %o -o %o -oper add -k %i", in, out, 127);
    EXPECT_FALSE(k->ready);
    pipe->process();
    EXPECT_TRUE(k->ready);
    EXPECT_EQ(out->samples()[511], INT32_MAX);
    EXPECT_EQ(out->xfade.phase, 0);
}

TEST_F(Graph, TheSwitchTakesEffectAtTheNextBlock) {
    // An effect switched off while it runs keeps its phase for the rest of that block.
    struct Switcher : ZT_Effect {
        ZT_Buffer* b = nullptr;
        std::vector<std::int32_t*> seen;
        void process() override {
            seen.push_back(view(b).s);
            ZT_Effect::m_on(*this, ZT_value::integer(0));
            seen.push_back(view(b).s);
        }
    };
    open(8);
    auto* s = new Switcher;
    made.push_back(s);
    s->b = buffer();
    pipe->process();
    ASSERT_EQ(s->seen.size(), 2u);
    EXPECT_EQ(s->seen[0], s->b->samples());
    EXPECT_EQ(s->seen[1], s->b->samples());
    pipe->process(); // the switch-off block, in the second half
    EXPECT_EQ(s->seen[2], s->b->second);
}

TEST_F(Graph, UnsetOrEmptyBuffersSkipTheEffect) {
    open(16);
    ZT_Buffer* in = buffer();
    ZT_Buffer* empty = make<ZT_Buffer>("ZT_Buffer -l 0");
    fill(in, 1, 1);
    make("ZT_Effect_Koef -i %o -oper add -k %i", in, 1);
    make("ZT_Effect_Koef -i %o -o %o -oper add -k %i", empty, in, 1);
    make("ZT_Effect_Koef -i %o -o %o -oper add -k %i", in, empty, 1);
    EXPECT_EQ(pipe->process(), 0);
    EXPECT_EQ(in->samples()[15], 16);
}

TEST_F(Graph, ViewsStayInsideTheStorageWhenTheBlockIsLonger) {
    open(512);
    ZT_Buffer* in = buffer();
    ZT_Buffer* out = make<ZT_Buffer>("ZT_Buffer -l 2048");
    fill(in, 3, 0);
    make("ZT_Effect_Copy -i %o -o %o", in, out);
    say("ZT_Soundpipe " + ref_text(pipe) + " -bl 1024");
    pipe->process();
    EXPECT_EQ(out->samples()[511], 3);
    EXPECT_EQ(out->samples()[512], 0);
}

TEST_F(Graph, ModeClockAndOn) {
    struct Clocked : ZT_Effect {
        int changes = 0;
        void clockChanged() override { ++changes; }
    };
    open(4);
    auto* e = new Clocked;
    made.push_back(e);
    e->classTable = ZT_Effect::params;
    const std::string r = "ZT_Effect " + ref_text(e);
    const struct {
        const char* params;
        const char* answer;
    } cases[] = {
        {"-mode", "set"},           {"-mode add -mode", "add"}, {"-mode ADD -mode", "add"},
        {"-mode sbn -mode", "sbn"}, {"-mode 3 -mode", "sbn"},   {"-clock 44100.7 -clock", "44100"},
        {"-on 2 -on", "1"},         {"-on 0 -on", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(say(r + " " + c.params), c.answer) << c.params;
    EXPECT_EQ(e->changes, 1);
    EXPECT_EQ(e->clock, 44100);
}

TEST_F(Graph, BeforeMovesWithinTheCurrentPipeOnly) {
    open(4);
    auto* a = make("ZT_Effect_Zero");
    auto* b = make("ZT_Effect_Zero");
    auto* c = make("ZT_Effect_Zero");
    const auto rc = "ZT_Effect " + ref_text(c);
    EXPECT_EQ(say(rc + " -before " + ref_text(a) + " -before"), ref_text(a));
    EXPECT_EQ(pipe->effects.first()->data, c);
    EXPECT_EQ(say("ZT_Effect " + ref_text(b) + " -before"), "0x0"); // b is last
    EXPECT_EQ(say(rc + " -before " + ref_text(c) + " -before"), ref_text(a));
    // In another pipe, or with the pipe ended, nothing moves.
    ZT_Soundpipe* other = nullptr;
    ZT_exec("ZT_Soundpipe", &other);
    made.push_back(other);
    auto* d = make("ZT_Effect_Zero");
    EXPECT_EQ(say("ZT_Effect " + ref_text(d) + " -before " + ref_text(a) + " -before"), "0x0");
    EXPECT_EQ(say(rc + " -before " + ref_text(d) + " -before"), ref_text(a));
    EXPECT_EQ(pipe->effects.count, 3);
    EXPECT_EQ(other->effects.count, 1);
}

namespace {

// An effect that writes what the pipe runs into a log: its name for a block alone, "a+b"
// for a block of a together with the next, b, and "a?b" when a declined to take b along.
struct Together : ZT_Effect {
    std::vector<std::string>* log = nullptr;
    std::string name;
    bool takes = true;
    void process() override { log->push_back(name); }
    bool processWith(ZT_Effect& next) override {
        auto* other = dynamic_cast<Together*>(&next);
        if (!other) return false;
        log->push_back(name + (takes ? "+" : "?") + other->name);
        return takes;
    }
};

} // namespace

// The pipe asks an effect to take the next one along only while both are steady: on as
// latched, no fade running, prepared; and only the next of its class as the commands that
// made them tell (here none made either). A block taken together counts for both.
TEST_F(Graph, TwoSteadyEffectsInARowMayRunTogether) {
    using Change = std::function<void(std::vector<Together*>&, int block)>;
    const struct {
        const char* what;
        int count;
        Change change;                          // before the second and the third block
        std::vector<std::string> second, third; // the log of each block
    } cases[] = {
        {"two", 2, [](auto&, int) {}, {"a+b"}, {"a+b"}},
        {"three", 3, [](auto&, int) {}, {"a+b", "c"}, {"a+b", "c"}},
        {"declined",
         2,
         [](auto& e, int) { e[0]->takes = false; },
         {"a?b", "a", "b"},
         {"a?b", "a", "b"}},
        {"the second switching off", 2, [](auto& e, int) { e[1]->on = false; }, {"a", "b"}, {"a"}},
        {"the first switching off",
         3,
         [](auto& e, int) { e[0]->on = false; },
         {"a", "b+c"},
         {"b+c"}},
        {"the second off, then switching on",
         2,
         [](auto& e, int block) {
             e[1]->on = block == 3;
             e[1]->latched = false;
         },
         {"a"},
         {"a", "b"}},
        {"the second to be prepared again",
         2,
         [](auto& e, int block) { e[1]->ready = block == 3; },
         {"a", "b"},
         {"a+b"}},
        {"the second of another class",
         2,
         [](auto& e, int) { e[1]->classTable = ZT_Effect::params; },
         {"a", "b"},
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        open(4);
        std::vector<std::string> log, names;
        std::vector<Together*> effects;
        for (int k = 0; k < c.count; ++k) {
            auto* e = new Together;
            made.push_back(e);
            e->log = &log;
            e->name = std::string(1, char('a' + k));
            names.push_back(e->name);
            effects.push_back(e);
        }
        pipe->process(); // each is prepared in its first block, alone
        EXPECT_EQ(log, names) << c.what;
        for (int block = 2; block <= 3; ++block) {
            log.clear();
            c.change(effects, block);
            pipe->process();
            EXPECT_EQ(log, block == 2 ? c.second : c.third) << c.what << ", block " << block;
        }
        TearDown();
        made.clear();
    }
}
