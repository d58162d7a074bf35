// `varnel live`'s engine, driven through its process callback on devices of the test's own
// (channels over the test's memory, laid out as the wave back end and JACK lay theirs out):
// the routing, the faults, the late calls and the peaks; and its promise, counted
// (rt_count.h): no allocation, lock or system call in the callback.
#include "live_engine.h"
#if VARNEL_RT_COUNTS
#include "rt_count.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// How a device of the test lays out its samples: interleaved integers in one buffer per
// direction (the wave back end), or one float32 buffer per channel (JACK).
struct Layout {
    const char* name;
    int inputs, outputs;
    int bits;  // 16, 24 or 32 for integers; 0 for float32
    int bytes; // container bytes of a sample
    bool interleaved;
    std::int32_t frames;
};

// A device whose channels point into memory of its own, which the test reads and writes.
class Fake_Device : public ZT_Rts {
public:
    explicit Fake_Device(const Layout& l) : ZT_Rts("Fake"), layout(l) {
        const std::size_t frame_in = std::size_t(l.bytes) * (l.interleaved ? l.inputs : 1);
        const std::size_t frame_out = std::size_t(l.bytes) * (l.interleaved ? l.outputs : 1);
        inMemory.assign(frame_in * l.frames * (l.interleaved ? 1 : l.inputs), 0);
        outMemory.assign(frame_out * l.frames * (l.interleaved ? 1 : l.outputs), 0x55);
        const std::uint32_t in_format = format(frame_in), out_format = format(frame_out);
        for (int j = 0; j < l.inputs; ++j)
            addInput(("in " + std::to_string(j + 1)).c_str(), in_format, l.frames)->data =
                inMemory.data() + offset(j);
        for (int j = 0; j < l.outputs; ++j)
            addOutput(("out " + std::to_string(j + 1)).c_str(), out_format, l.frames)->data =
                outMemory.data() + offset(j);
    }

    // Sample i of input j written, of output j read, as a real of full scale 1.
    void write(int j, std::int32_t i, double x) {
        unsigned char* p = sample(*inputAt(j), i);
        if (!layout.bits) {
            const float f = float(x);
            std::memcpy(p, &f, sizeof f);
            return;
        }
        const auto v = std::int32_t(std::lround(x * std::ldexp(1.0, layout.bits - 1)));
        for (int k = 0; k < layout.bytes; ++k)
            p[k] = static_cast<unsigned char>(std::uint32_t(v) >> (8 * k));
    }
    double read(int j, std::int32_t i) {
        const unsigned char* p = sample(*outputAt(j), i);
        if (!layout.bits) {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
        std::uint32_t w = 0;
        for (int k = 0; k < layout.bytes; ++k)
            w |= std::uint32_t(p[k]) << (8 * k);
        const int pad = 32 - 8 * layout.bytes;
        return double(std::int32_t(w << pad) >> pad) / std::ldexp(1.0, layout.bits - 1);
    }
    // Whether every byte of output j's samples is zero.
    bool silent(int j) {
        for (std::int32_t i = 0; i < outputAt(j)->frames; ++i)
            for (int k = 0; k < layout.bytes; ++k)
                if (sample(*outputAt(j), i)[k]) return false;
        return true;
    }
    void scribble() { std::fill(outMemory.begin(), outMemory.end(), 0x55); }

    Layout layout;
    std::vector<unsigned char> inMemory, outMemory;

private:
    std::uint32_t format(std::size_t step) const {
        return layout.bits ? ZT_Rts_Format::integer(std::uint32_t(step), std::uint32_t(layout.bits),
                                                    std::uint32_t(8 * layout.bytes - layout.bits))
                           : ZT_Rts_Format::real(std::uint32_t(step));
    }
    // Where channel j starts: j samples into each frame, or j whole buffers in.
    std::size_t offset(int j) const {
        return std::size_t(j) * layout.bytes * (layout.interleaved ? 1 : layout.frames);
    }
    static unsigned char* sample(const ZT_Rts::Chan& c, std::int32_t i) {
        return static_cast<unsigned char*>(c.data) + std::size_t(i) * ZT_Rts_Format::step(c.format);
    }
};

const Layout layouts[] = {
    {"wave_16bit_quadro", 2, 4, 16, 2, true, 480},
    {"wave_24bit_stereo", 2, 2, 24, 3, true, 441},
    {"wave_32bit_quadro", 2, 4, 32, 4, true, 1920},
    {"wave_24in32_stereo", 2, 2, 24, 4, true, 480},
    {"jack_float_stereo", 2, 2, 0, 4, false, 256},
    {"jack_float_one_in_three_out", 1, 3, 0, 4, false, 64},
    {"jack_float_mono_out", 1, 1, 0, 4, false, 8192},
};

// Input 1 a sine of amplitude 0.5, input 2 (where there is one) a different one at 0.25.
void fill_inputs(Fake_Device& d, std::int32_t start) {
    for (std::int32_t i = 0; i < d.layout.frames; ++i) {
        d.write(0, i, 0.5 * std::sin(2 * pi * (start + i) / 97.0));
        if (d.layout.inputs > 1) d.write(1, i, 0.25 * std::sin(2 * pi * (start + i) / 13.0));
    }
}

// Named in GoogleTest's listing by its layout.
void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.name;
}

class LiveEngine : public testing::TestWithParam<Layout> {};

// With the main switch off the effect passes its input to both outputs: device input 1
// appears on outputs 1 and 2 (input 2 nowhere), further outputs are silent, and every call
// is counted without a fault.
TEST_P(LiveEngine, RoutesInputOneThroughTheEffectToOutputsOneAndTwo) {
    const Layout& l = GetParam();
    Fake_Device d(l);
    Live_Engine engine;
    engine.effect().setParameter(ZT_Application::P_MAIN, 0.0f);
    engine.attach(d, 48000);
    constexpr int calls = 12; // past the switch's fade
    for (int c = 0; c < calls; ++c) {
        fill_inputs(d, c * l.frames);
        d.scribble();
        Live_Engine::process();
    }
    engine.detach();
    const double tolerance = l.bits == 16 ? 2.0 / 32768 : 1e-6;
    for (int j = 0; j < l.outputs && j < 2; ++j)
        for (std::int32_t i = 0; i < l.frames; ++i) {
            const double want = 0.5 * std::sin(2 * pi * ((calls - 1) * l.frames + i) / 97.0);
            ASSERT_NEAR(d.read(j, i), want, tolerance) << "output " << j + 1 << ", frame " << i;
        }
    for (int j = 2; j < l.outputs; ++j)
        EXPECT_TRUE(d.silent(j)) << "output " << j + 1;
    const Live_Engine::Counters c = engine.total();
    EXPECT_EQ(c.callbacks, calls);
    EXPECT_EQ(c.faults, 0);
    EXPECT_NEAR(c.inPeak, 0.5, 0.01);
    EXPECT_NEAR(c.outPeak, 0.5, 0.01);
}

INSTANTIATE_TEST_SUITE_P(, LiveEngine, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// A buffer the engine cannot serve is answered with silence on every output and counted as
// a fault, without a copy between channels of different lengths (which would make
// copyBuffer refuse every later copy): the next good buffer is served as before.
TEST(LiveEngineFaults, UnservableBuffersGiveSilenceAndLeaveLaterOnesServed) {
    struct Case {
        const char* what;
        Layout layout;
        std::int32_t inputFrames, outputFrames;
    } cases[] = {
        {"larger than the capacity", {"", 2, 2, 16, 2, true, 8193}, 8193, 8193},
        {"outputs longer than the input", {"", 2, 2, 16, 2, true, 480}, 240, 480},
        {"input longer than the outputs", {"", 2, 4, 0, 4, false, 480}, 480, 479},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Fake_Device d(k.layout);
        for (int j = 0; j < k.layout.inputs; ++j)
            d.inputAt(j)->frames = k.inputFrames;
        for (int j = 0; j < k.layout.outputs; ++j)
            d.outputAt(j)->frames = k.outputFrames;
        Live_Engine engine;
        engine.effect().setParameter(ZT_Application::P_MAIN, 0.0f);
        engine.attach(d, 48000);
        fill_inputs(d, 0);
        Live_Engine::process();
        for (int j = 0; j < k.layout.outputs; ++j)
            EXPECT_TRUE(d.silent(j)) << "output " << j + 1;
        EXPECT_EQ(engine.total().faults, 1);
        EXPECT_EQ(engine.total().callbacks, 1);
    }
    Fake_Device good({"", 1, 2, 0, 4, false, 64});
    Live_Engine engine;
    engine.effect().setParameter(ZT_Application::P_MAIN, 0.0f);
    engine.attach(good, 48000);
    for (int c = 0; c < 12; ++c) {
        good.write(0, 5, 0.75);
        Live_Engine::process();
    }
    EXPECT_EQ(engine.total().faults, 0);
    EXPECT_NEAR(good.read(0, 5), 0.75, 1e-6);
    EXPECT_NEAR(good.read(1, 5), 0.75, 1e-6);
}

// The callback serves only the attached engine: before attach and after detach it leaves
// the device alone and counts nothing.
TEST(LiveEngineFaults, ServesNothingWhenDetached) {
    Fake_Device d({"", 1, 2, 0, 4, false, 64});
    Live_Engine engine;
    fill_inputs(d, 0);
    Live_Engine::process();
    EXPECT_EQ(d.outMemory[0], 0x55) << "served before attach";
    engine.attach(d, 48000);
    Live_Engine::process();
    engine.detach();
    d.scribble();
    Live_Engine::process();
    EXPECT_FALSE(d.silent(0));
    EXPECT_EQ(d.outMemory[0], 0x55);
    EXPECT_EQ(engine.total().callbacks, 1);
}

// Late: more than one and a half of the call's buffer since the previous call. A buffer of
// 8192 frames at 48 kHz lasts 171 ms, one of 16 frames a third of a millisecond.
TEST(LiveEngineCounters, CountsCallsThatCameAfterMoreThanOneAndAHalfBuffers) {
    Fake_Device d({"", 1, 2, 0, 4, false, 8192});
    Live_Engine engine;
    engine.attach(d, 48000);
    for (int c = 0; c < 5; ++c)
        Live_Engine::process();
    EXPECT_EQ(engine.total().late, 0) << "calls in quick succession";
    auto frames = [&d](std::int32_t n) {
        d.inputAt(0)->frames = d.outputAt(0)->frames = d.outputAt(1)->frames = n;
    };
    frames(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Live_Engine::process();
    EXPECT_EQ(engine.total().late, 1) << "after 20 ms at 16 frames";
    frames(8192);
    Live_Engine::process();
    EXPECT_EQ(engine.total().late, 1);
    EXPECT_EQ(engine.total().callbacks, 7);
    // A new attach starts the count again, and its first call has no previous one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames(16);
    engine.attach(d, 48000);
    Live_Engine::process();
    EXPECT_EQ(engine.total().late, 0);
    EXPECT_EQ(engine.total().callbacks, 1);
}

// The status line's peaks restart at each reading; the run's stay.
TEST(LiveEngineCounters, PeaksSinceTheLastReadingAndForTheRun) {
    Fake_Device d({"", 1, 2, 16, 2, true, 480});
    Live_Engine engine;
    engine.effect().setParameter(ZT_Application::P_MAIN, 0.0f);
    engine.attach(d, 48000);
    for (int c = 0; c < 12; ++c) {
        fill_inputs(d, c * 480);
        Live_Engine::process();
    }
    Live_Engine::Counters first = engine.sinceLast();
    EXPECT_NEAR(first.inPeak, 0.5, 0.01);
    EXPECT_NEAR(first.outPeak, 0.5, 0.01);
    std::fill(d.inMemory.begin(), d.inMemory.end(), 0);
    for (int c = 0; c < 12; ++c)
        Live_Engine::process();
    Live_Engine::Counters second = engine.sinceLast();
    EXPECT_EQ(second.inPeak, 0.0f);
    EXPECT_LT(second.outPeak, 1e-4f) << "the effect's output after twelve silent buffers";
    EXPECT_EQ(second.callbacks, 24);
    EXPECT_NEAR(engine.total().inPeak, 0.5, 0.01);
}

#if VARNEL_RT_COUNTS
// The callback's promise, counted on a thread whose system calls are watched: every call
// of a run on each device layout, the first included, with the whole effect at work (all
// voices on).
TEST(LiveEngineRealtime, CallbackAllocatesNothingLocksNothingAndCallsNoSystem) {
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fake_Device d(l);
        Live_Engine engine;
        for (int k = 0; k < ZT_Application::voiceCount; ++k)
            engine.effect().setParameter(ZT_Application::P_VSWITCH + k, 1.0f);
        fill_inputs(d, 0);
        engine.attach(d, 48000);
        RT_Counts counts;
        RT_Syscall_Watch watch;
        std::string why;
        bool watched = false;
        std::thread callbacks([&] {
            watched = watch.watchThisThread(why);
            for (int c = 0; c < 100; ++c) {
                RT_Measure measure(counts);
                Live_Engine::process();
            }
        });
        callbacks.join();
        engine.detach();
        if (RT_Syscall_Watch::available()) {
            EXPECT_TRUE(watched) << why;
        }
        EXPECT_TRUE(counts.clean()) << counts.summary();
        EXPECT_EQ(engine.total().callbacks, 100);
        EXPECT_EQ(engine.total().faults, 0);
        EXPECT_GT(engine.total().outPeak, 0.0f) << "the effect ran";
    }
}
#endif

} // namespace
