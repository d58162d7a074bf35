// The built plug-in module as a host holds it: the module opened once through the host's
// loader, instances made through its exported entries with a host callback of the tests'
// own that records every request the plug-in makes, and the host's side of processing
// (mono in, stereo out). A window of the host's own for the editor, per platform. Tests on
// Linux and, with the DLLs, under Wine share it.
#pragma once

#include "module.h"
#include "vst2_abi.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The module under test: the built varnel.so, or the varnel.dll beside the test program.
const std::string& varnel_path();
// Opened once per process and kept open; null when it cannot be loaded (the reason is in
// `varnel_module_error`).
Module_Handle varnel_module();
extern std::string varnel_module_error;

// Two output channels of a render.
struct Stereo {
    std::vector<float> l, r;
    bool operator==(const Stereo& o) const;
    // The first frame whose bits differ from `o` on either side; -1 when none does.
    long differs(const Stereo& o) const;
    // FNV-1a over the bits of every frame, left then right.
    std::uint64_t hash() const;
    // Every sample finite and within ±limit.
    bool bounded(float limit) const;
};

// A fixed test signal: an impulse, a triangle wave and low noise, made from integers only,
// so that every build and runtime gets the same bits.
std::vector<float> test_signal(std::size_t frames, std::uint32_t seed = 1);

// One effect instance made by calling the module's entry with this host's callback.
class Varnel {
public:
    // What the plug-in asked of the host; every field may be written from any thread.
    struct Asked {
        std::atomic<int> count[64] = {};      // per host opcode; larger ones in the last slot
        std::atomic<int> width{0}, height{0}; // of the last audioMasterSizeWindow
        int of(VstInt32 opcode) const { return count[opcode < 0 || opcode > 63 ? 63 : opcode]; }
    };
    // Called for each audioMasterAutomate, on the plug-in's calling thread.
    using Automate_Handler = void (*)(Varnel& host, VstInt32 index, float value);

    // Calls the entry exported under `entry` (null effect when the module or name is missing).
    explicit Varnel(const char* entry = "VSTPluginMain");
    // effClose, unless closed already.
    ~Varnel();
    Varnel(const Varnel&) = delete;
    Varnel& operator=(const Varnel&) = delete;

    AEffect* effect = nullptr;
    Asked asked;
    Automate_Handler on_automate = nullptr;
    std::atomic<float> rate{44100.0f}; // what the host answers when asked

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    // A text request into a field far larger than the interface's; the text up to its zero.
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);
    void set(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
    float get(VstInt32 index) { return effect->getParameter(effect, index); }
    // The usual start: effOpen, the sample rate, the block size, resume.
    void start(float rate = 44100.0f, VstInt32 block = 512);
    // effClose now; the instance is gone afterwards.
    void close();

    // processReplacing over the whole input, in calls whose frame counts cycle through
    // `blocks`.
    Stereo render(const std::vector<float>& in, const std::vector<int>& blocks = {512});
    // 1024 frames of silence in blocks of 512: every switch has finished its crossfade.
    void settle();

    static VstIntPtr VST2_CALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);

private:
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt);
};

// A window of the host's own that the editor opens in: a visible top-level window on
// Windows; on Linux an X11 top-level window when an X server answers (tests/rigs/
// with-xvfb.sh gives a run one), else a made-up window id that no editor opens in.
class Host_Window {
public:
    // Whether host windows are real ones here, which an editor opens in.
    static bool real();
    Host_Window(int width, int height);
    ~Host_Window();
    Host_Window(const Host_Window&) = delete;
    Host_Window& operator=(const Host_Window&) = delete;

    // What effEditOpen is given.
    void* handle() const { return handle_; }
    // The child windows in it now.
    int children() const;
    // Its outer size now.
    void size(int& width, int& height) const;
    // Handles the messages waiting for this thread's windows.
    static void pump();

private:
    void* handle_ = nullptr;
    int width_, height_;
};
