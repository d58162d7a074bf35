// The audio thread keeps real time, counted. On the processing thread, processReplacing and
// the parameter changes a host makes between blocks allocate nothing, free nothing, take no
// lock, ask no window for its paint lock and make no system call; the changes of a host's
// automation thread allocate nothing and take no lock either, with the editor open or
// closed. Each case runs one instance as a host does (44100 Hz, blocks of 512, resumed),
// warms it up until every first-time path has run (every switch changed, every parameter
// set), then counts in steady state while another thread sets random parameters every
// millisecond and, with the editor open, the editor's thread ticks it. The counters
// themselves are checked first: they catch what they must, and nothing outside a measure.
#include "plugin_fixture.h"
#include "rt_count.h"
#include "rt_host_loop.h"

#include "Headless.h"
#include "Main_Vst.h"
#include "Win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int block = 512;
constexpr int params = ZT_Application::paramCount;
constexpr int switches = 1 + ZT_Application::voiceCount; // indices 0 to 6

void note_paint_lock() {
    if (RT_Counts* c = rt_measured()) c->paintLocks.fetch_add(1, std::memory_order_relaxed);
}
[[maybe_unused]] const bool paint_lock_hooked = (ZT_Win::onPaintLock = note_paint_lock, true);

// Called through volatile pointers, so that the compiler can neither drop nor merge the
// controls' allocations.
void* (*volatile c_malloc)(std::size_t) = std::malloc;
void (*volatile c_free)(void*) = std::free;

// One effect instance as a run drives it: processing and parameter changes from any
// thread, and its editor on the editor's thread.
class Subject {
public:
    virtual ~Subject() = default;
    virtual void process(float* in, float* left, float* right, int frames) = 0;
    virtual void set(int index, float value) = 0;
    virtual bool hasEditor() const = 0;
    // On the editor's thread: opens the editor (false when it cannot), ticks it as its host
    // does, closes it.
    virtual bool openEditor() = 0;
    virtual void tickEditor() = 0;
    virtual void closeEditor() = 0;
    virtual std::chrono::milliseconds tickPeriod() const = 0;
};

// An effect through its record, as a host holds it; the editor in a window of the host's,
// whose thread handles its messages and sends effEditIdle.
class Record_Subject : public Subject {
public:
    void process(float* in, float* left, float* right, int frames) override {
        float* ins[] = {in};
        float* outs[] = {left, right};
        effect->processReplacing(effect, ins, outs, frames);
    }
    void set(int index, float value) override { effect->setParameter(effect, index, value); }
    bool hasEditor() const override {
        return effect->flags & vst2_has_editor && Host_Window::real();
    }
    bool openEditor() override {
        window = std::make_unique<Host_Window>(400, 296);
        return effect->dispatcher(effect, effEditOpen, 0, 0, window->handle(), 0.0f) == 1;
    }
    void tickEditor() override {
        rt_handle_messages(4);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    }
    void closeEditor() override {
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        window.reset();
    }
    std::chrono::milliseconds tickPeriod() const override { return 15ms; }

protected:
    // The usual start: effOpen, the sample rate, the block size, resume.
    void start() {
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    }

    AEffect* effect = nullptr;
    std::unique_ptr<Host_Window> window;
};

// The built module, loaded as hosts load it.
class Module_Subject : public Record_Subject {
public:
    Module_Subject() {
        if (!(effect = varnel.effect)) return;
        start();
    }
    bool loaded() const { return effect; }

private:
    Varnel varnel;
};

// The effect class with its editor, built into this program.
class Plugin_Subject : public Record_Subject {
public:
    Plugin_Subject() {
        effect = (new ZT_Main_Vst(&host))->getAeffect();
        start();
    }
    ~Plugin_Subject() override { effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f); }

private:
    static VstIntPtr VST2_CALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                        float) {
        return opcode == audioMasterVersion ? vst2_version : 0;
    }
};

// The headless binding with its in-memory editor.
class Headless_Subject : public Subject {
public:
    Headless_Subject() { headless.open(); }
    void process(float* in, float* left, float* right, int frames) override {
        headless.process(in, left, right, frames);
    }
    void set(int index, float value) override { headless.setParameter(index, value); }
    bool hasEditor() const override { return true; }
    bool openEditor() override { return headless.openEditor() != nullptr; }
    void tickEditor() override { headless.idle(); }
    void closeEditor() override { headless.closeEditor(); }
    std::chrono::milliseconds tickPeriod() const override { return 10ms; }

private:
    ZT_Main_Headless headless;
};

// What the threads of a run share, and what they did; the counts are of the steady state.
struct Run_State {
    RT_Counts processing;           // processReplacing, on the processing thread
    RT_Counts setHere;              // setParameter on the processing thread, between blocks
    RT_Counts setThere;             // setParameter on the automation thread
    std::atomic<int> phase{0};      // 0 warm-up, 1 steady state, 2 done
    std::atomic<int> editor{0};     // 0 not yet, 1 open, -1 none (not asked for, or failed)
    std::atomic<long> ticks{0};     // of the editor's thread, all
    std::atomic<long> setsThere{0}; // of the automation thread, in the steady state
    long blocks = 0, steadyTicks = 0;
    float peak = 0.0f; // of the steady state's output
    bool syscallsCounted = false;
    std::string whyNot; // why system calls were not counted
};

// A random parameter index and a random host value, 0 and 1 included.
struct Random_Change {
    std::minstd_rand random;
    explicit Random_Change(unsigned seed) : random(seed) {}
    int index() { return static_cast<int>(random() % params); }
    float value() { return static_cast<float>(random() % 1001) / 1000.0f; }
};

void wait_for(const std::function<bool()>& ready) {
    while (!ready())
        std::this_thread::sleep_for(1ms);
}

// The host's buffers: the input cycles through 16 blocks of the test signal; the outputs
// hold the last block.
struct Feed {
    std::vector<float> in = test_signal(16 * block);
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);
    long blocks = 0;

    float* input() { return in.data() + (blocks % 16) * block; }
    void next(Subject& s) {
        s.process(input(), left.data(), right.data(), block);
        ++blocks;
    }
    float peak() const {
        float p = 0.0f;
        for (int i = 0; i < block; ++i)
            p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    }
};

// Every switch to off and on, with blocks between so that each crossfade runs; every
// parameter once; then a change after each block, as in the steady state.
void warm_up(Subject& s, Feed& feed, Random_Change& change) {
    for (int i = 0; i < switches; ++i)
        for (float v : {0.0f, 1.0f}) {
            s.set(i, v);
            for (int b = 0; b < 4; ++b)
                feed.next(s);
        }
    for (int i = 0; i < params; ++i) {
        s.set(i, change.value());
        feed.next(s);
        feed.next(s);
    }
    while (feed.blocks < 320) {
        feed.next(s);
        s.set(change.index(), change.value());
    }
}

// The processing thread's part: the warm-up (with the editor's first ticks, its first
// paints), then the measured steady state, long enough for the automation thread's changes
// and the editor's ticks to come meanwhile.
void process_and_count(Subject& s, Run_State& run, RT_Syscall_Watch& watch) {
    Feed feed;
    Random_Change change(1);
    wait_for([&] { return run.editor != 0; });
    warm_up(s, feed, change);
    wait_for([&] { return run.editor != 1 || run.ticks >= 3; });

    run.syscallsCounted = watch.watchThisThread(run.whyNot);
    const long ticks = run.ticks;
    auto enough = [&] {
        return run.blocks >= 1000 && run.setsThere >= 200 &&
               (run.editor != 1 || run.ticks >= ticks + 10);
    };
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    run.phase = 1;
    for (; !enough() && std::chrono::steady_clock::now() < give_up; ++run.blocks) {
        float* in = feed.input();
        const int index = change.index();
        const float value = change.value();
        {
            RT_Measure measure(run.processing);
            s.process(in, feed.left.data(), feed.right.data(), block);
        }
        {
            RT_Measure measure(run.setHere);
            s.set(index, value);
        }
        ++feed.blocks;
        run.peak = std::max(run.peak, feed.peak());
    }
    run.steadyTicks = run.ticks - ticks;
    run.phase = 2;
}

// One run of a subject: the processing, automation and editor threads until the steady
// state has been counted.
void run_threads(Subject& s, bool withEditor, Run_State& run) {
    RT_Syscall_Watch watch; // its supervisor starts before the processing thread
    std::thread editor([&] {
        if (!withEditor) {
            run.editor = -1;
            return;
        }
        const bool open = s.openEditor();
        run.editor = open ? 1 : -1;
        for (; run.phase != 2; ++run.ticks) {
            if (open) s.tickEditor();
            std::this_thread::sleep_for(s.tickPeriod());
        }
        if (open) s.closeEditor();
    });
    std::thread automation([&] {
        Random_Change change(2);
        while (run.phase != 2) {
            const int index = change.index();
            const float value = change.value();
            if (run.phase == 1) {
                {
                    RT_Measure measure(run.setThere);
                    s.set(index, value);
                }
                ++run.setsThere;
            } else {
                s.set(index, value);
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    std::thread processing([&] { process_and_count(s, run, watch); });
    processing.join();
    automation.join();
    editor.join();
}

struct Scenario {
    const char* name;
    std::unique_ptr<Subject> (*make)();
    bool editor;
};

std::unique_ptr<Subject> make_module() {
    if (!rt_counts_reach_modules()) return nullptr;
    return std::make_unique<Module_Subject>();
}
std::unique_ptr<Subject> make_plugin() {
    return std::make_unique<Plugin_Subject>();
}
std::unique_ptr<Subject> make_headless() {
    return std::make_unique<Headless_Subject>();
}

const Scenario scenarios[] = {
    {"Module", make_module, false},
    {"PluginEditorOpen", make_plugin, true},
    {"PluginEditorClosed", make_plugin, false},
    {"HeadlessEditorOpen", make_headless, true},
    {"HeadlessEditorClosed", make_headless, false},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class Realtime : public testing::TestWithParam<Scenario> {};

// The counters' positive controls, each run once unmeasured first (past its first-time
// paths: winpthreads, for one, makes a mutex's object at its first lock), then measured, then
// once more unmeasured, which must count nowhere.
struct Control {
    const char* what;
    void (*work)();
    long allocations, frees; // exactly
    bool locks, syscalls;    // at least one; no lock otherwise
};

const Control controls[] = {
    {"malloc and free", [] { c_free(c_malloc(64)); }, 1, 1, false, false},
    {"new[] and delete[]",
     [] {
         int* volatile block = new int[64];
         delete[] block;
     },
     1, 1, false, false},
    {"std::mutex",
     [] {
         static std::mutex m;
         m.lock();
         m.unlock();
     },
     0, 0, true, false},
    {"std::timed_mutex::try_lock_for",
     [] {
         static std::timed_mutex m;
         if (m.try_lock_for(1ms)) m.unlock();
     },
     0, 0, true, false},
    {"std::shared_mutex",
     [] {
         static std::shared_mutex m;
         m.lock();
         m.unlock();
     },
     0, 0, true, false},
    {"std::this_thread::yield", [] { std::this_thread::yield(); }, 0, 0, false, true},
};

} // namespace

TEST(RealtimeCounters, CountWhatAMeasuredCallDoesAndNothingAfterIt) {
    constexpr int n = sizeof controls / sizeof controls[0];
    RT_Counts inside[n];
    long after[n][4] = {};
    RT_Syscall_Watch watch;
    std::string why;
    bool watched = false;
    std::thread thread([&] {
        watched = watch.watchThisThread(why);
        for (int i = 0; i < n; ++i) {
            controls[i].work();
            {
                RT_Measure measure(inside[i]);
                controls[i].work();
            }
            const RT_Counts& c = inside[i];
            after[i][0] = c.allocations, after[i][1] = c.frees, after[i][2] = c.locks;
            after[i][3] = c.syscalls;
            controls[i].work();
        }
    });
    thread.join();
    if (RT_Syscall_Watch::available()) {
        EXPECT_TRUE(watched) << why;
    }
    for (int i = 0; i < n; ++i) {
        const Control& control = controls[i];
        const RT_Counts& c = inside[i];
        SCOPED_TRACE(testing::Message() << control.what << ": " << c.summary());
        EXPECT_EQ(c.allocations, control.allocations);
        EXPECT_EQ(c.frees, control.frees);
        if (control.locks)
            EXPECT_GE(c.locks, 1);
        else
            EXPECT_EQ(c.locks, 0);
        if (control.syscalls && watched) {
            EXPECT_GE(c.syscalls, 1);
        }
        EXPECT_EQ(c.paintLocks, 0);
        EXPECT_EQ(after[i][0], c.allocations);
        EXPECT_EQ(after[i][1], c.frees);
        EXPECT_EQ(after[i][2], c.locks);
        EXPECT_EQ(after[i][3], c.syscalls);
    }
}

// What the loaded module does is counted too: an instance built and closed allocates,
// frees and takes the build lock inside the module.
TEST(RealtimeCounters, CountWhatThePluginModuleDoes) {
    if (!rt_counts_reach_modules()) GTEST_SKIP() << "the module's own calls are not reachable";
    Module_Handle module = varnel_module();
    ASSERT_TRUE(module) << varnel_module_error;
    auto entry = reinterpret_cast<Vst2_Entry>(module_symbol(module, "VSTPluginMain"));
    ASSERT_TRUE(entry);
    RT_Counts counts;
    {
        RT_Measure measure(counts);
        AEffect* e = entry(&Varnel::callback);
        if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_GT(counts.allocations, 0);
    EXPECT_GT(counts.frees, 0);
    EXPECT_GT(counts.locks, 0);
}

// A paint asks its window for the paint lock once, counted on the painting thread.
TEST(RealtimeCounters, CountPaintLockRequests) {
    ZT_Main_Headless headless;
    ZT_Win_Mem* window = headless.openEditor();
    ASSERT_TRUE(window);
    RT_Counts counts;
    {
        RT_Measure measure(counts);
        window->paint(nullptr, {0, 0, window->width, window->height});
    }
    EXPECT_EQ(counts.paintLocks, 1);
}

TEST_P(Realtime, SteadyStateAllocatesNothingLocksNothingAndCallsNoSystem) {
    const Scenario& scenario = GetParam();
    std::unique_ptr<Subject> subject = scenario.make();
    if (!subject) GTEST_SKIP() << "the module's own calls are not reachable from the program";
    if (auto* m = dynamic_cast<Module_Subject*>(subject.get()); m && !m->loaded())
        FAIL() << varnel_module_error;
    if (scenario.editor && !subject->hasEditor())
        GTEST_SKIP() << "no editor here: no window of the host's to open it in (no X server)";

    Run_State run;
    run_threads(*subject, scenario.editor, run);
    SCOPED_TRACE(testing::Message()
                 << run.blocks << " blocks, each followed by a change on the processing thread; "
                 << run.setsThere << " changes on the automation thread; " << run.steadyTicks
                 << " editor ticks");

    EXPECT_TRUE(run.processing.clean()) << "processReplacing: " << run.processing.summary();
    EXPECT_TRUE(run.setHere.clean())
        << "setParameter on the processing thread: " << run.setHere.summary();
    EXPECT_TRUE(run.setThere.clean()) << "setParameter on the automation thread (its system "
                                         "calls not watched): "
                                      << run.setThere.summary();
    // The run was what it claims: processing, automation meanwhile, the editor ticking.
    EXPECT_GE(run.blocks, 1000);
    EXPECT_GE(run.setsThere, 200);
    EXPECT_GT(run.peak, 0.0f);
    if (scenario.editor) {
        EXPECT_EQ(run.editor, 1) << "the editor did not open";
        EXPECT_GE(run.steadyTicks, 10);
    }
    if (RT_Syscall_Watch::available()) {
        EXPECT_TRUE(run.syscallsCounted) << run.whyNot;
    }
}

INSTANTIATE_TEST_SUITE_P(, Realtime, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });
