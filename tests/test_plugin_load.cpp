// A host scanning plug-ins: the built module loaded, used a little and unloaded 50 times, on
// the main thread and on a fresh thread per cycle, as hosts do. A cycle must leave nothing
// behind: no handle (file descriptor on Linux), thread, heap, TLS index or heap bytes, counted
// after a first cycle has loaded what the system keeps for the process anyway (the window
// system's libraries, say), and nothing of the module's own in the system.
#include "plugin_fixture.h"
#include "process_census.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int cycles = 50;

// The host's side of every request: the version and the sample rate, nothing else.
VstIntPtr VST2_CALLBACK scan_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return vst2_version;
    case audioMasterGetSampleRate: return 44100;
    default: return 0;
    }
}

// What a host does with an instance while it scans and, for a moment, shows it: open, a few
// blocks, the editor in the host's frame, a parameter, close.
void use(AEffect* e, Host_Window& frame) {
    auto dispatch = [e](VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f) { return e->dispatcher(e, opcode, 0, value, ptr, opt); };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, nullptr, 44100.0f);
    dispatch(effSetBlockSize, 256);
    dispatch(effMainsChanged, 1);
    std::vector<float> in = test_signal(256), l(256), r(256);
    float* ins[] = {in.data()};
    float* outs[] = {l.data(), r.data()};
    for (int block = 0; block < 4; ++block)
        e->processReplacing(e, ins, outs, 256);
    if (e->flags & vst2_has_editor) {
        ERect* rect = nullptr;
        dispatch(effEditGetRect, 0, &rect);
        dispatch(effEditOpen, 0, frame.handle());
        Host_Window::pump();
        dispatch(effEditIdle);
    }
    e->setParameter(e, 7, 0.25f); // the main level, which an open editor shows
    Host_Window::pump();
    if (e->flags & vst2_has_editor) dispatch(effEditClose);
    e->processReplacing(e, ins, outs, 256);
    dispatch(effMainsChanged, 0);
    dispatch(effClose);
}

// One load, use and unload; what went wrong, or empty.
std::string cycle(Host_Window& frame) {
    std::string error;
    Module_Handle module = module_open(varnel_path(), error);
    if (!module) return error;
    auto entry = reinterpret_cast<Vst2_Entry>(module_symbol(module, "VSTPluginMain"));
    AEffect* effect = entry ? entry(&scan_host) : nullptr;
    if (effect) use(effect, frame);
    module_close(module);
    if (!effect) return "no effect from VSTPluginMain";
    // A module that stays mapped would make every count meaningless.
    if (module_mapped(varnel_path())) return "the module is still mapped after its unload";
    if (std::string left = left_by_module(module); !left.empty())
        return left + " outlived the module";
    return {};
}

// The cycle on a thread of its own, which ends afterwards, while this thread handles the
// frame's messages: the editor's window, made on the other thread as a child of the frame,
// sends it some (and waits for them) while it opens.
std::string cycle_on_fresh_thread(Host_Window& frame) {
    struct Run {
        Host_Window& frame;
        std::string error;
    } run{frame, {}};
    run_on_new_thread(
        [](void* context) {
            auto* r = static_cast<Run*>(context);
            r->error = cycle(r->frame);
        },
        &run);
    return run.error;
}

struct Way {
    const char* name;
    std::string (*run)(Host_Window& frame);
    bool ownThread; // the cycle's thread is gone when it ends
};

const Way ways[] = {
    {"main thread", cycle, false},
    {"fresh thread per cycle", cycle_on_fresh_thread, true},
};

// The counts once the threads that ended have left the system's list (down to `threads`):
// a joined thread may still be listed for a moment while the system takes it down.
Process_Census settled_census(long threads) {
    Process_Census now = process_census();
    for (int wait = 0; wait < 100 && now.threads > threads; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = process_census();
    }
    return now;
}

} // namespace

TEST(PluginLoad, ScanCyclesLeaveNothingBehind) {
    ASSERT_FALSE(module_mapped(varnel_path())) << "the module is loaded already";
    // One frame for every cycle, as a host reuses its own; under Wine each top-level window
    // takes two seconds to go.
    Host_Window frame(400, 296);
    const long threads = process_census().threads;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(way.run(frame), "") << "the first cycle";
        const Process_Census before = settled_census(threads);
        std::string error;
        for (int i = 0; i < cycles && error.empty(); ++i)
            error = way.run(frame);
        ASSERT_EQ(error, "");
        const Process_Census after = settled_census(threads);
        std::printf("%s, %d cycles: handles %ld -> %ld, threads %ld -> %ld, heaps %ld -> %ld, "
                    "lowest free TLS index %ld -> %ld, heap bytes %lld -> %lld\n",
                    way.name, cycles, before.handles, after.handles, before.threads, after.threads,
                    before.heaps, after.heaps, before.tlsIndex, after.tlsIndex, before.bytes,
                    after.bytes);
        EXPECT_LE(after.handles, before.handles);
        EXPECT_LE(after.threads, before.threads);
        EXPECT_LE(after.heaps, before.heaps);
        EXPECT_LE(after.tlsIndex, before.tlsIndex);
        if (way.ownThread || census_counts_own_frees) {
            EXPECT_LE(after.bytes, before.bytes);
        }
    }
}
