// What real hosts do to the built plug-in module, in the orders and on the threads they do
// it: none of it may crash, leak, corrupt state, or change the sound beyond what the
// requests say. The sound is judged bit for bit against an instance that a well-behaved host
// started afresh. The same program runs on Linux and, with the DLLs, under Wine.
#include "plugin_fixture.h"

#include "Effects/Arith.h"
#include "Effects/Shift.h"
#include "Main_Vst.h"
#include "Soundpipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<int, float>>;

const std::vector<float>& signal() {
    static const std::vector<float> s = test_signal(6000, 3);
    return s;
}

// A host's well-behaved start: open, 44100 Hz, 512 frames, resume; then the values.
void start(Varnel& v, const Values& values = {}) {
    v.start();
    for (auto [index, value] : values)
        v.set(index, value);
}

// The signal through an instance started afresh with the values, after it settled.
Stereo reference(const Values& values = {}) {
    Varnel v;
    if (!v.effect) return {};
    start(v, values);
    v.settle();
    return v.render(signal());
}

// Settles the instance and renders the signal: the first frame that differs from an
// instance started afresh with the values, or -1.
long differs_from_fresh(Varnel& v, const Values& values = {}) {
    v.settle();
    return v.render(signal()).differs(reference(values));
}

std::vector<float> all_parameters(Varnel& v) {
    std::vector<float> p(27);
    for (int i = 0; i < 27; ++i)
        p[std::size_t(i)] = v.get(i);
    return p;
}

// What the graph behind an instance is set to: every effect's switch and clock in pipe
// order, the mixers' gains and the voices' speeds. Read in place through the record's object,
// the effect class this program is compiled against; the shifters' running phase, which a
// reset keeps, is left out. The class's type information stays inside the module, out of
// reach of the sanitizer's check of dynamic types, which is off for this reading.
struct Graph_Settings {
    std::vector<std::int32_t> on, clock, k, s;
    bool operator==(const Graph_Settings&) const = default;
};

__attribute__((no_sanitize("vptr"))) Graph_Settings graph_settings(Varnel& v) {
    const auto* vst = static_cast<ZT_Main_Vst*>(static_cast<AudioEffect*>(v.effect->object));
    const ZT_Application& a = vst->application;
    Graph_Settings g;
    for (const ZT_Chain_Item* i = a.pipe->effects.head.next; i != &a.pipe->effects.tail;
         i = i->next) {
        const auto* e = static_cast<const ZT_Effect*>(i->data);
        g.on.push_back(e->on.load());
        g.clock.push_back(e->clock);
    }
    for (ZT_Effect* e : {a.dryL, a.dryR})
        g.k.push_back(static_cast<ZT_Effect_Koef*>(e)->k.load());
    for (int n = 0; n < ZT_Application::voiceCount; ++n) {
        g.k.push_back(static_cast<ZT_Effect_Koef*>(a.voiceL[n])->k.load());
        g.k.push_back(static_cast<ZT_Effect_Koef*>(a.voiceR[n])->k.load());
        g.s.push_back(static_cast<ZT_Effect_Shift*>(a.shift[n])->s.load());
    }
    return g;
}

// After a reset, silence in gives silence out: nothing of earlier input is left.
bool silent_after_reset(Varnel& v) {
    v.dispatch(effOpen);
    const Stereo out = v.render(std::vector<float>(20000, 0.0f), {333});
    return out == Stereo{std::vector<float>(20000, 0.0f), std::vector<float>(20000, 0.0f)};
}

// Whether the editor exists and the host's windows are real ones here (Windows, and Linux
// with an X server), so that effEditOpen makes a child window.
int editor_children(Varnel& v) {
    return v.effect->flags & vst2_has_editor && Host_Window::real() ? 1 : 0;
}

} // namespace

TEST(HostOrder, OpenSentTwiceAndAgainAfterProcessing) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.dispatch(effOpen);
    start(v);
    EXPECT_EQ(differs_from_fresh(v), -1);
    // Open again: every buffer and effect starts over, with the settings it had.
    const Graph_Settings before = graph_settings(v);
    EXPECT_TRUE(silent_after_reset(v));
    EXPECT_EQ(graph_settings(v), before);
}

TEST(HostOrder, RequestsBeforeAnyRateBlockSizeOrResume) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.set(7, 0.75f);
    EXPECT_FLOAT_EQ(v.get(7), 0.75f);
    for (int i = 0; i < 27; ++i) {
        EXPECT_NE(v.text(effGetParamName, i), "") << i;
        EXPECT_NE(v.text(effGetParamDisplay, i), "") << i;
    }
    ERect* rect = nullptr;
    EXPECT_EQ(v.dispatch(effEditGetRect, 0, 0, &rect), v.effect->flags & vst2_has_editor ? 1 : 0);
    Host_Window host(200, 150);
    EXPECT_EQ(v.dispatch(effEditOpen, 0, 0, host.handle()), editor_children(v));
    Host_Window::pump();
    EXPECT_EQ(host.children(), editor_children(v));
    v.dispatch(effEditIdle);
    v.dispatch(effEditClose);
    EXPECT_EQ(host.children(), 0);
    start(v);
    EXPECT_EQ(differs_from_fresh(v, {{7, 0.75f}}), -1);
}

TEST(HostOrder, ProcessingWithoutOpenRateOrResume) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    EXPECT_EQ(differs_from_fresh(v), -1);
}

TEST(HostOrder, SuspendAndResumeAThousandTimesWhileProcessing) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    v.settle();
    // Between the blocks on the audio thread, then from another thread during them.
    Stereo got{std::vector<float>(signal().size()), std::vector<float>(signal().size())};
    for (std::size_t at = 0; at < signal().size(); at += 60) {
        for (int i = 0; i < 10; ++i) {
            v.dispatch(effMainsChanged, 0, 0);
            v.dispatch(effMainsChanged, 0, 1);
        }
        float* ins[] = {const_cast<float*>(signal().data()) + at};
        float* outs[] = {got.l.data() + at, got.r.data() + at};
        v.effect->processReplacing(v.effect, ins, outs, 60);
    }
    EXPECT_EQ(got.differs(reference()), -1);
    Varnel w;
    start(w);
    w.settle();
    std::thread ui([&] {
        for (int round = 0; round < 1000; ++round) {
            w.dispatch(effMainsChanged, 0, 0);
            w.dispatch(effMainsChanged, 0, 1);
        }
    });
    const Stereo during = w.render(signal(), {7, 60, 3});
    ui.join();
    EXPECT_EQ(during.differs(reference()), -1);
}

TEST(HostEditor, CloseTheEffectWhileTheEditorIsOpen) {
    Host_Window host(500, 400);
    {
        Varnel v;
        ASSERT_TRUE(v.effect) << varnel_module_error;
        start(v);
        v.dispatch(effEditOpen, 0, 0, host.handle());
        Host_Window::pump();
        EXPECT_EQ(host.children(), editor_children(v));
        v.render(signal());
        v.close();
    }
    Host_Window::pump();
    EXPECT_EQ(host.children(), 0) << "the editor's window outlived the effect";
    // The module still makes working instances.
    Varnel again;
    ASSERT_TRUE(again.effect);
    start(again);
    EXPECT_EQ(differs_from_fresh(again), -1);
}

TEST(HostEditor, OpenTwiceWithoutClose) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    Host_Window host(400, 296);
    v.dispatch(effEditOpen, 0, 0, host.handle());
    v.dispatch(effEditOpen, 0, 0, host.handle());
    Host_Window::pump();
    EXPECT_EQ(host.children(), editor_children(v));
    v.set(9, 0.25f);
    v.dispatch(effEditClose);
    Host_Window::pump();
    EXPECT_EQ(host.children(), 0);
    v.dispatch(effEditClose); // a second close has nothing to close
    EXPECT_EQ(differs_from_fresh(v, {{9, 0.25f}}), -1);
}

TEST(HostEditor, OpenAndClose200Times) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    Host_Window host(400, 296);
    for (int round = 0; round < 200; ++round) {
        v.dispatch(effEditOpen, 0, 0, host.handle());
        Host_Window::pump();
        ASSERT_EQ(host.children(), editor_children(v)) << round;
        v.dispatch(effEditIdle);
        v.dispatch(effEditClose);
        ASSERT_EQ(host.children(), 0) << round;
    }
    v.dispatch(effEditOpen, 0, 0, host.handle());
    v.set(21, 0.5f);
    v.dispatch(effEditClose);
    EXPECT_EQ(differs_from_fresh(v, {{21, 0.5f}}), -1);
}

// A host's audio thread plays on while its user-interface thread opens and closes the
// editor, which the level display that processing feeds paints into.
TEST(HostEditor, OpenAndCloseWhileProcessing) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        const std::vector<float> in = test_signal(64, 4);
        std::vector<float> l(64), r(64);
        float* ins[] = {const_cast<float*>(in.data())};
        float* outs[] = {l.data(), r.data()};
        while (!stop.load()) {
            v.effect->processReplacing(v.effect, ins, outs, 64);
            ++blocks;
        }
    });
    Host_Window host(400, 296);
    for (int round = 0; round < 100; ++round) {
        v.dispatch(effEditOpen, 0, 0, host.handle());
        // Open for at least two blocks: one of them feeds the level display.
        for (const int seen = blocks; blocks < seen + 2;) {
            Host_Window::pump();
            v.dispatch(effEditIdle);
        }
        v.dispatch(effEditClose);
    }
    stop = true;
    audio.join();
    EXPECT_EQ(host.children(), 0);
    Varnel fresh;
    start(fresh);
    EXPECT_EQ(graph_settings(v), graph_settings(fresh));
}

TEST(HostBlocks, ZeroFramesTouchNothing) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    v.settle();
    float in = 0.5f, l = 7.0f, r = 8.0f;
    float* ins[] = {&in};
    float* outs[] = {&l, &r};
    float* none[] = {nullptr, nullptr};
    for (int i = 0; i < 5; ++i) {
        v.effect->processReplacing(v.effect, ins, outs, 0);
        v.effect->processReplacing(v.effect, none, none, 0);
    }
    EXPECT_EQ(l, 7.0f);
    EXPECT_EQ(r, 8.0f);
    EXPECT_EQ(v.render(signal()).differs(reference()), -1);
}

TEST(HostBlocks, AnyFrameCountsGiveTheSameBits) {
    const std::vector<float> in = test_signal(100000, 5);
    auto through = [&](const std::vector<int>& blocks) {
        Varnel v;
        if (!v.effect) return Stereo{};
        start(v, {{5, 1.0f}, {6, 1.0f}});
        v.settle();
        return v.render(in, blocks);
    };
    const Stereo fixed = through({512});
    ASSERT_EQ(fixed.l.size(), in.size()) << varnel_module_error;
    EXPECT_FALSE(fixed.bounded(0.01f)) << "silence";
    EXPECT_EQ(through({100000}).differs(fixed), -1) << "one call of 100000 frames";
    std::mt19937 rng(11);
    std::vector<int> random(300);
    for (int& n : random)
        n = 1 + int(rng() % 3000);
    EXPECT_EQ(through(random).differs(fixed), -1) << "frame counts at random";
    EXPECT_EQ(through({1, 511, 513, 8192}).differs(fixed), -1);
}

TEST(HostBlocks, TheInputBufferAsTheFirstOutput) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    v.settle();
    std::vector<float> shared = signal(), right(shared.size());
    for (std::size_t at = 0; at < shared.size(); at += 1000) {
        float* ins[] = {shared.data() + at};
        float* outs[] = {shared.data() + at, right.data() + at};
        v.effect->processReplacing(v.effect, ins, outs, 1000);
    }
    const Stereo want = reference();
    EXPECT_EQ(Stereo({shared, right}).differs(want), -1);
}

TEST(HostBlocks, RatesAndBlockSizesChangedWhileResumed) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v, {{5, 1.0f}, {6, 1.0f}, {26, 1.0f}});
    const std::vector<float> in = test_signal(8192, 9);
    std::vector<float> l(8192), r(8192);
    for (float rate : {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f,
                       384000.0f, 32000.0f}) {
        v.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        for (VstInt32 block : {1, 7, 64, 512, 513, 4096, 8192}) {
            v.dispatch(effSetBlockSize, 0, block);
            float* ins[] = {const_cast<float*>(in.data())};
            float* outs[] = {l.data(), r.data()};
            v.effect->processReplacing(v.effect, ins, outs, block);
            const Stereo out{{l.begin(), l.begin() + block}, {r.begin(), r.begin() + block}};
            ASSERT_TRUE(out.bounded(16.0f)) << rate << " Hz, " << block << " frames";
        }
    }
    // Back at 44100 Hz (a fraction above: every clock takes the whole hertz) and opened
    // again: silent, and set up like a new instance.
    v.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.9f);
    EXPECT_TRUE(silent_after_reset(v));
    Varnel fresh;
    start(fresh, {{5, 1.0f}, {6, 1.0f}, {26, 1.0f}});
    EXPECT_EQ(graph_settings(v), graph_settings(fresh));
    EXPECT_FALSE(v.render(signal()).bounded(0.01f)) << "silence";
}

TEST(HostParams, ValuesOutsideTheRangeAndIndexesOutsideTheTable) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    v.set(7, -0.5f);
    EXPECT_EQ(v.get(7), 0.0f);
    v.set(7, nan);
    EXPECT_EQ(v.get(7), 0.0f) << "NaN is ignored";
    v.set(8, 1.5f);
    EXPECT_EQ(v.get(8), 1.0f);
    v.set(9, inf);
    EXPECT_EQ(v.get(9), 1.0f);
    v.set(10, -inf);
    EXPECT_EQ(v.get(10), 0.0f);
    v.set(0, nan);
    EXPECT_EQ(v.get(0), 1.0f);
    v.set(1, -3.0f);
    EXPECT_EQ(v.get(1), 0.0f);
    const std::vector<float> before = all_parameters(v);
    for (VstInt32 index : {-1, 27, 28, 1000, std::numeric_limits<VstInt32>::min(),
                           std::numeric_limits<VstInt32>::max()}) {
        SCOPED_TRACE(index);
        v.set(index, 0.3f);
        EXPECT_EQ(v.get(index), 0.0f);
        EXPECT_EQ(v.text(effGetParamName, index), "");
        EXPECT_EQ(v.text(effGetParamLabel, index), "");
        EXPECT_EQ(v.text(effGetParamDisplay, index), "");
    }
    EXPECT_EQ(all_parameters(v), before);
    EXPECT_EQ(differs_from_fresh(v, {{7, 0.0f}, {8, 1.0f}, {9, 1.0f}, {10, 0.0f}, {1, 0.0f}}), -1);
}

namespace {

// The value thread t gives parameter i in a round; the last round's is what stays.
float value_of(int round, int i) {
    return float((round * 7 + i * 3) % 11) / 10.0f;
}

} // namespace

// Three threads of the host set and read parameters (each thread sets a third of them and
// reads all) while a fourth processes and the editor is open (where there is one), its
// window's messages handled here. Run under ThreadSanitizer: no data race. Afterwards
// the parameters hold the last values, and the graph is set up as in an instance given them:
// no change was lost between two threads.
TEST(HostParams, ThreeThreadsSetAndReadWhileAnotherProcesses) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    start(v);
    constexpr int rounds = 60;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const std::vector<float> in = test_signal(256, 2);
        std::vector<float> l(256), r(256);
        float* ins[] = {const_cast<float*>(in.data())};
        float* outs[] = {l.data(), r.data()};
        while (!stop.load())
            v.effect->processReplacing(v.effect, ins, outs, 256);
    });
    Host_Window window(400, 296);
    v.dispatch(effEditOpen, 0, 0, window.handle());
    std::vector<std::thread> hosts;
    std::atomic<int> bad_reads{0}, done{0};
    for (int t = 0; t < 3; ++t)
        hosts.emplace_back([&v, &bad_reads, &done, t] {
            for (int round = 0; round < rounds; ++round)
                for (int i = t; i < 27; i += 3) {
                    v.set(i, value_of(round, i));
                    const float other = v.get((i + round) % 27);
                    if (!(other >= 0.0f && other <= 1.0f)) ++bad_reads;
                    char text[64] = {};
                    v.dispatch(effGetParamDisplay, (i + 1) % 27, 0, text);
                    if (text[7] != 0) ++bad_reads;
                }
            ++done;
        });
    while (done < 3) {
        Host_Window::pump();
        std::this_thread::yield();
    }
    for (auto& h : hosts)
        h.join();
    stop = true;
    audio.join();
    v.dispatch(effEditClose);
    EXPECT_EQ(bad_reads, 0);
    Values last;
    for (int i = 0; i < 27; ++i) {
        last.push_back({i, value_of(rounds - 1, i)});
        const float x = value_of(rounds - 1, i);
        if (i < 7)
            EXPECT_EQ(v.get(i), x > 0.5f ? 1.0f : 0.0f) << i;
        else
            EXPECT_NEAR(v.get(i), x, 1e-6f) << i;
    }
    Varnel fresh;
    start(fresh, last);
    EXPECT_EQ(graph_settings(v), graph_settings(fresh));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(v.text(effGetParamDisplay, i), fresh.text(effGetParamDisplay, i)) << i;
}

namespace {

// A host that reads the parameter back and writes it again from inside its automation
// handler, as some do; the guard keeps a plug-in that automates from its setParameter from
// recursing without end.
thread_local int automate_depth = 0;
void read_and_write_back(Varnel& host, VstInt32 index, float value) {
    if (automate_depth > 0) return;
    ++automate_depth;
    host.get(index);
    host.set(index, value);
    --automate_depth;
}

} // namespace

// The plug-in sends no automation: host requests of every kind, the editor's open and close
// and processing leave the count of audioMasterAutomate at 0. The handler itself, called
// as the plug-in would call it (with its record), reads and writes the parameter through
// the plug-in's entries from inside the callback, and the value sticks.
TEST(HostParams, AutomationHandlerThatReadsAndWritesBack) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.on_automate = read_and_write_back;
    start(v);
    Host_Window host(400, 296);
    v.dispatch(effEditOpen, 0, 0, host.handle());
    for (int i = 0; i < 27; ++i)
        v.set(i, 0.4f);
    Host_Window::pump();
    v.render(signal());
    v.dispatch(effEditClose);
    EXPECT_EQ(v.asked.of(audioMasterAutomate), 0);
    EXPECT_EQ(Varnel::callback(v.effect, audioMasterAutomate, 7, 0, nullptr, 0.25f), 0);
    EXPECT_EQ(v.asked.of(audioMasterAutomate), 1);
    EXPECT_FLOAT_EQ(v.get(7), 0.25f);
}

TEST(HostParams, RestoredForwardOrBackwardTheSameSound) {
    std::mt19937 rng(5);
    std::vector<float> saved(27);
    {
        Varnel a;
        ASSERT_TRUE(a.effect) << varnel_module_error;
        start(a);
        for (int i = 0; i < 27; ++i)
            a.set(i, float(rng() % 1000) / 999.0f);
        saved = all_parameters(a);
    }
    Varnel forward, backward;
    start(forward);
    start(backward);
    for (int i = 0; i < 27; ++i)
        forward.set(i, saved[std::size_t(i)]);
    for (int i = 26; i >= 0; --i)
        backward.set(i, saved[std::size_t(i)]);
    EXPECT_EQ(all_parameters(forward), all_parameters(backward));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(forward.text(effGetParamDisplay, i), backward.text(effGetParamDisplay, i)) << i;
    forward.settle();
    backward.settle();
    const Stereo f = forward.render(signal());
    EXPECT_EQ(f.differs(backward.render(signal())), -1);
    EXPECT_FALSE(f.bounded(0.001f)) << "silence";
}

namespace {

// A German locale (a decimal comma) for the life of the object; false when there is none.
struct German_Locale {
    bool set = false;
    German_Locale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German"})
            if (std::setlocale(LC_ALL, name)) break;
        set = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    ~German_Locale() { std::setlocale(LC_ALL, "C"); }
};

} // namespace

TEST(HostLocale, GermanLocaleBeforeTheInstanceIsMade) {
    const Values values = {{8, 0.3f}, {15, 0.9f}, {22, 0.7f}};
    const Stereo want = reference(values);
    std::vector<std::string> texts;
    {
        Varnel c;
        ASSERT_TRUE(c.effect) << varnel_module_error;
        start(c, values);
        for (int i = 0; i < 27; ++i)
            texts.push_back(c.text(effGetParamDisplay, i));
    }
    German_Locale german;
    if (!german.set) GTEST_SKIP() << "no German locale here";
    Varnel v;
    ASSERT_TRUE(v.effect);
    EXPECT_EQ(v.text(effGetParamDisplay, 7), "-6.0000");
    start(v, values);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(v.text(effGetParamDisplay, i), texts[std::size_t(i)]) << i;
    v.settle();
    EXPECT_EQ(v.render(signal()).differs(want), -1);
}

// Eight threads each make, process and close four instances at once, each with settings of
// its own, and each instance gives the output a lone instance gives for them.
TEST(HostInstances, ThirtyTwoInstancesOnEightThreads) {
    constexpr int threads = 8, each = 4;
    auto settings = [](int n) -> Values {
        return {{7, float(n % 8) / 7.0f}, {15 + n % 6, 0.2f}, {1 + n % 6, float(n % 2)}};
    };
    std::vector<Stereo> want;
    for (int n = 0; n < threads * each; ++n)
        want.push_back(reference(settings(n)));
    ASSERT_FALSE(want[0].l.empty()) << varnel_module_error;
    std::atomic<int> right{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::vector<std::unique_ptr<Varnel>> mine;
            for (int k = 0; k < each; ++k) {
                mine.push_back(std::make_unique<Varnel>());
                if (!mine.back()->effect) return;
                start(*mine.back(), settings(t * each + k));
                mine.back()->settle();
            }
            for (int k = 0; k < each; ++k)
                if (mine[std::size_t(k)]->render(signal()) == want[std::size_t(t * each + k)])
                    ++right;
        });
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(right, threads * each);
}
