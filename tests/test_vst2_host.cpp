// The host side, on plug-in modules of our own: loading through the entry, the host
// callback's per-instance answers, the scan, processing, and every way a load can fail.
// The same program runs on Linux and, with the DLLs, under Wine.
#include "Plugin.h"
#include "Scan.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test modules are built beside this program.
std::string module(const char* name) {
    // One operand must be a std::string, as two character pointers can't be added.
    return module_beside_program(name + std::string(module_suffix));
}

// Returns a value, so it can't use a fatal ASSERT: a failed load is recorded here and null is
// returned. Callers must therefore check the pointer with ASSERT_TRUE before they use it.
std::unique_ptr<Vst2_Plugin> load(const std::string& path) {
    std::string error;
    auto p = Vst2_Plugin::load(path, error);
    EXPECT_TRUE(p) << error;
    return p;
}

} // namespace

TEST(Vst2Host, TheScanSeesTheTestPlugin) {
    auto p = load(module("test_gain"));
    ASSERT_TRUE(p);
    // The effect record points back at the object that owns it, so that object must keep its
    // address for as long as the effect is in use.
    EXPECT_EQ(p->effect().user, p.get());
    // Asked while the entry ran, before the host had the record.
    EXPECT_EQ(p->window_width(), 200);
    EXPECT_EQ(p->window_height(), 100);
    Vst2_Scan s = vst2_scan(*p);
    EXPECT_EQ(s.name, "Test Gain");
    EXPECT_EQ(s.vendor, "Varnel tests");
    EXPECT_EQ(s.product, "Varnel test gain");
    EXPECT_EQ(s.vendor_version, 7);
    EXPECT_EQ(s.vst_version, 2400);
    EXPECT_EQ(s.category, 1);
    EXPECT_EQ(s.unique_id_text(), "VtGn");
    // Each name is followed by a space, the last one too.
    EXPECT_EQ(s.flag_names(), "editor replacing ");
    EXPECT_EQ(s.inputs, 1);
    EXPECT_EQ(s.outputs, 2);
    EXPECT_EQ(s.programs, 1);
    ASSERT_EQ(s.parameters.size(), 2u);
    EXPECT_EQ(s.parameters[1].name, "Right");
    EXPECT_EQ(s.parameters[1].label, "x");
    EXPECT_EQ(s.parameters[1].display, "1.000");
    EXPECT_EQ(s.parameters[1].value, 0.5f);
    // The plug-in answers with a pointer to a rectangle of its own, so there is nothing to free
    // here.
    ERect* rect = nullptr;
    EXPECT_EQ(p->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right, 200);
    EXPECT_EQ(p->text(effGetProgramName), "Default");
}

TEST(Vst2Host, ProcessingRunsBlocksThroughThePlugin) {
    auto p = load(module("test_gain"));
    ASSERT_TRUE(p);
    p->start(48000.0f, 64);
    p->set_parameter(0, 0.25f); // gain 0.5
    p->set_parameter(1, 1.0f);  // gain 2
    EXPECT_EQ(p->parameter(0), 0.25f);
    // The outputs are filled with 9, which the plug-in can't produce: the largest input is 63/64
    // and the highest gain 2. A 9 still there afterwards was not written.
    std::vector<float> in(64), left(64, 9.0f), right(64, 9.0f);
    for (int i = 0; i < 64; ++i)
        in[std::size_t(i)] = float(i) / 64.0f;
    float* ins[] = {in.data()};
    float* outs[] = {left.data(), right.data()};
    // Fewer frames than the 64 announced to start(). Frame 39 is the last to be processed: 39/64 =
    // 0.609375 gives 0.3046875 on the left and 1.21875 on the right, both exact. Frame 40 must
    // stay as it was.
    p->process(ins, outs, 40);
    EXPECT_EQ(left[39], in[39] * 0.5f);
    EXPECT_EQ(right[39], in[39] * 2.0f);
    EXPECT_EQ(left[40], 9.0f) << "wrote past the frames given";
    p->stop();
}

TEST(Vst2Host, TheCallbackAnswersEachInstanceFromItsOwnState) {
    // Both instances come from the same module file, so state kept per module or in a global would
    // make one answer with the other's rate or block size.
    auto a = load(module("test_gain")), b = load(module("test_gain"));
    ASSERT_TRUE(a && b);
    a->start(44100.0f, 128);
    b->start(96000.0f, 32);
    // Calls the host callback directly, with the arguments a plug-in would pass.
    auto ask = [](Vst2_Plugin& p, VstInt32 opcode, void* ptr = nullptr) {
        return Vst2_Plugin::callback(&p.effect(), opcode, 0, 0, ptr, 0.0f);
    };
    EXPECT_EQ(ask(*a, audioMasterGetSampleRate), 44100);
    EXPECT_EQ(ask(*b, audioMasterGetSampleRate), 96000);
    EXPECT_EQ(ask(*a, audioMasterGetBlockSize), 128);
    EXPECT_EQ(ask(*b, audioMasterGetBlockSize), 32);
    EXPECT_EQ(ask(*a, audioMasterVersion), 2400);
    EXPECT_EQ(ask(*a, audioMasterCurrentId), a->effect().uniqueID);
    char vendor[64];
    EXPECT_EQ(ask(*a, audioMasterGetVendorString, vendor), 1);
    EXPECT_STREQ(vendor, "Varnel");
    // With no buffer to write to, the answer is 0 instead of a write through null.
    EXPECT_EQ(ask(*a, audioMasterGetVendorString), 0);
    // Writable arrays, because the callback takes a plain void* and a string literal is const.
    char can[] = "sizeWindow", cannot[] = "sendVstMidiEvent";
    EXPECT_EQ(ask(*a, audioMasterCanDo, can), 1);
    EXPECT_EQ(ask(*a, audioMasterCanDo, cannot), 0);
    EXPECT_EQ(ask(*a, audioMasterGetTime), 0);
    // A plug-in may call the host before its effect record exists, so a null effect must be
    // answered and not dereferenced.
    EXPECT_EQ(Vst2_Plugin::callback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 0);
}

// Each thread checks two things: the width its plug-in asked for while the entry ran, when no
// record could yet tell the instances apart, and its own sample rate, 40000 to 40007. A mix-up
// between loads running at once would spoil either.
TEST(Vst2Host, InstancesLoadInParallel) {
    constexpr int count = 8;
    std::vector<std::thread> threads;
    // The threads only count their successes and the one check is made after the joins, so no test
    // assertion runs outside the main thread.
    std::atomic<int> good{0};
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&good, i] {
            std::string error;
            auto p = Vst2_Plugin::load(module("test_gain"), error);
            if (!p) return;
            p->start(float(40000 + i), 16 + i);
            VstIntPtr rate =
                Vst2_Plugin::callback(&p->effect(), audioMasterGetSampleRate, 0, 0, nullptr, 0);
            if (p->window_width() == 200 && rate == 40000 + i) ++good;
        });
    // Joining comes before good is read, and before it goes out of scope while threads still refer
    // to it.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, count);
}

TEST(Vst2Host, TheOldEntryNameIsFoundWhenTheNewOneIsMissing) {
    auto p = load(module("test_gain_main"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text(effGetEffectName), "Test Gain");
}

TEST(Vst2Host, EveryFailedLoadSaysWhy) {
    // A name of its own, since other builds may run this test at the same time.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The file carries the real module suffix, so that it is refused for its content and not for
    // its name.
    std::string junk = (std::filesystem::temp_directory_path() /
                        ("varnel-not-a-module-" + std::to_string(stamp) + module_suffix))
                           .string();
    std::ofstream(junk) << "this is text, not a module\n";
    struct Case {
        std::string path, reason;
    } cases[] = {{module("no_such_plugin"), "plug-in not found: "},
                 {junk, "not a loadable module: "},
                 {module("no_entry"), "no VST 2.x entry (VSTPluginMain or main)"},
                 {module("null_entry"), "entry answered no effect"},
                 {module("bad_record"), "its effect record has the wrong magic number"}};
    // Each error must hold both the reason and the path that was tried. Only non-fatal checks are
    // used, so the loop reaches the end and the junk file is removed.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Vst2_Plugin::load(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    std::remove(junk.c_str());
}
