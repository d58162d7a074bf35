// One VST 2.x plug-in instance as a host holds it: the module it came from, the effect record
// its entry answered, and what the host has told it (sample rate, block size) or been asked
// by it (the editor's size). The host callback finds this state
// through the record's user field; during the entry call, before the record is known, through
// the instance that the calling thread is loading. Several instances may load and run at
// once on different threads.
#pragma once

#include "module.h"
#include "vst2_abi.h"

#include <atomic>
#include <memory>
#include <string>

class Vst2_Plugin {
public:
    // Loads the module, finds its entry (VSTPluginMain, else main), calls it with the host
    // callback and checks the record. Null with the reason in `error` on any failure.
    static std::unique_ptr<Vst2_Plugin> load(const std::string& path, std::string& error);
    // Suspends and closes the effect as far as it was started and opened, then unloads.
    ~Vst2_Plugin();
    Vst2_Plugin(const Vst2_Plugin&) = delete;
    Vst2_Plugin& operator=(const Vst2_Plugin&) = delete;

    AEffect& effect() const { return *effect_; }
    const std::string& path() const { return path_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    // A text request, given a zeroed field far larger than the interface's (plug-ins write
    // more than they should); the text up to its zero byte.
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);

    // effOpen, once.
    void open();
    // effOpen when not yet open, then the sample rate and the block size.
    void configure(float rate, VstInt32 block);
    // The host's usual start: configure, then resume.
    void start(float rate, VstInt32 block);
    // Suspend, when started.
    void stop();
    void set_parameter(VstInt32 index, float value);
    float parameter(VstInt32 index);
    // One block of at most the block size: the replacing entry, or the accumulating one on
    // zeroed outputs when the plug-in does not offer replacing.
    void process(float** inputs, float** outputs, VstInt32 frames);

    // What the plug-in asked of the host.
    int window_width() const { return window_width_; }
    int window_height() const { return window_height_; }

    // The host callback that every instance is given.
    static VstIntPtr VST2_CALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);

private:
    Vst2_Plugin(Module_Handle module, std::string path) : module_(module), path_(std::move(path)) {}
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    Module_Handle module_;
    std::string path_;
    AEffect* effect_ = nullptr;
    bool opened_ = false;
    bool started_ = false;
    // Read by the callback, which the plug-in may call on any of its threads.
    std::atomic<float> rate_{44100.0f};
    std::atomic<VstInt32> block_{512};
    std::atomic<int> window_width_{0}, window_height_{0};
};
