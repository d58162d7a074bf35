// What the Linux editor's tests (test_x11_editor.cpp) share: an instance of the built module
// started as hosts start it with its host's frame on the run's X server (the frame, the
// program's pictures and the layout's positions: x11_editor_test.h), the host's automation
// requests in order, and a processing thread counted as the real-time tests count theirs.
#pragma once

#include "plugin_fixture.h"
#include "process_census.h"
#include "rt_count.h"
#include "x11_editor_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline constexpr std::size_t segment_bytes = std::size_t(W) * H * 4;

// The host's automation requests in order, each with the begin and end requests the host had
// had before it.
struct Automate {
    int index;
    float value;
    int begins, ends;
};
inline std::mutex automates_lock;
inline std::vector<Automate> automates;

inline void record_automate(Varnel& v, VstInt32 index, float value) {
    std::lock_guard<std::mutex> hold(automates_lock);
    automates.push_back(
        {index, value, v.asked.of(audioMasterBeginEdit), v.asked.of(audioMasterEndEdit)});
}

inline std::vector<Automate> automated() {
    std::lock_guard<std::mutex> hold(automates_lock);
    return automates;
}

// An instance started as hosts start it, and a frame of the host's for its editor at (100,
// 100) of the screen, so that a drag can leave the window on every side.
class X11Editor : public X11_Editor_Test {
protected:
    Varnel v;
    std::vector<unsigned long> treeBefore;
    long handlesBefore = 0;

    void SetUp() override {
        Folder_Test::SetUp();
        ASSERT_TRUE(x.display) << "no X server: run under tests/rigs/with-xvfb.sh";
        ASSERT_TRUE(v.effect) << varnel_module_error;
        std::lock_guard<std::mutex> hold(automates_lock);
        automates.clear();
        v.on_automate = record_automate;
        v.start();
        frame = x.topLevel(100, 100, W, H);
        treeBefore = x.tree();
        handlesBefore = process_census().handles;
    }
    void TearDown() override {
        unsetenv("ZT_X11_NO_SHM");
        Folder_Test::TearDown();
    }

    bool open(Varnel& which, unsigned long parent) {
        return which.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 1;
    }
    bool open() { return open(v, frame); }
    void hostIdle() override { v.dispatch(effEditIdle); }
    // effEditIdle every 20 ms, as hosts send it, until `done` holds (two seconds at most).
    bool idleUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 100; ++i) {
            v.dispatch(effEditIdle);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // What the editor shows after the host's idle.
    std::vector<std::uint32_t> shown(Varnel& which, unsigned long in) {
        which.dispatch(effEditIdle);
        return x.pixels(editor(in), W, H);
    }
    std::vector<std::uint32_t> shown() { return shown(v, frame); }
    // What the editor shows once composed whole again: exposed, as the program repaints its
    // window whole before it writes it. A second idle takes an exposure that came late.
    std::vector<std::uint32_t> composed(Varnel& which, unsigned long in) {
        x.expose(editor(in));
        which.dispatch(effEditIdle);
        return shown(which, in);
    }
    std::vector<std::uint32_t> composed() { return composed(v, frame); }
    // Host values as the program applies its --param steps: each followed by the tick.
    void apply(Varnel& which, const std::vector<std::pair<int, float>>& values) {
        for (const auto& [index, value] : values) {
            which.set(index, value);
            which.dispatch(effEditIdle);
        }
    }
    // Nothing of the editor is left: no window of its own on the server, no descriptor of
    // its connection, no shared memory.
    void expectNothingLeft() {
        EXPECT_EQ(x.tree(), treeBefore);
        EXPECT_EQ(process_census().handles, handlesBefore);
        EXPECT_TRUE(shared_segments_of_this_process().empty());
    }
};

// A processing thread as a host's audio thread, on an instance whose editor is open on the
// test's thread: a warm-up through every first-time path (each switch changed, each
// parameter set), then blocks of 512 frames at a host's pace, each processReplacing call
// counted (rt_count.h) where this build counts (not in sanitizer builds, whose runtimes take
// the allocator's names).
class Realtime_Run {
public:
    explicit Realtime_Run(Varnel& v) : effect(v.effect) {
        thread = std::thread([this] { process(); });
    }
    ~Realtime_Run() { stop(); }

    bool enough() const { return measured >= 1000; }
    long counted() const { return measured; }
    void stop() {
        done = true;
        if (thread.joinable()) thread.join();
    }
    void expectClean() {
        SCOPED_TRACE(testing::Message() << measured << " blocks counted");
#if VARNEL_RT_COUNTS
        EXPECT_TRUE(rt_counts_reach_modules());
        EXPECT_TRUE(counts.clean()) << "processReplacing: " << counts.summary();
        if (RT_Syscall_Watch::available()) {
            EXPECT_TRUE(syscallsCounted) << whyNot;
        }
#endif
    }

    float peak = 0.0f;

private:
    void block(float* in) {
        float* ins[] = {in};
        float* outs[] = {left.data(), right.data()};
        effect->processReplacing(effect, ins, outs, 512);
    }
    void process() {
        const std::vector<float> in = test_signal(16 * 512, 4);
        auto input = [&](long n) { return const_cast<float*>(in.data()) + (n % 16) * 512; };
        long n = 0;
        for (int i = 0; i < 7; ++i)
            for (float on : {0.0f, 1.0f}) {
                effect->setParameter(effect, i, on);
                for (int b = 0; b < 4; ++b)
                    block(input(n++));
            }
        for (int i = 0; i < 27; ++i) {
            effect->setParameter(effect, i, i < 7 ? 1.0f : 0.6f);
            block(input(n++));
        }
#if VARNEL_RT_COUNTS
        syscallsCounted = watch.watchThisThread(whyNot);
#endif
        for (; !done; ++n, ++measured) {
            {
#if VARNEL_RT_COUNTS
                RT_Measure measure(counts);
#endif
                block(input(n));
            }
            for (float s : left)
                peak = std::max(peak, std::fabs(s));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    AEffect* effect;
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    std::atomic<bool> done{false};
    std::atomic<long> measured{0};
#if VARNEL_RT_COUNTS
    RT_Counts counts;
    RT_Syscall_Watch watch; // its supervisor starts before the thread
    bool syscallsCounted = false;
    std::string whyNot;
#endif
    std::thread thread;
};

// The pixels that differ between two pictures of the window in the 24 × 24 square around p.
inline int changed_in(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                      Point p) {
    int n = 0;
    for (int y = p.y - 12; y < p.y + 12; ++y)
        for (int x = p.x - 12; x < p.x + 12; ++x)
            n += a[std::size_t(y * W + x)] != b[std::size_t(y * W + x)];
    return n;
}
