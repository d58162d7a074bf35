// Live_Engine: Varnel's effect run on a device's stream, for `varnel live`. Everything the
// process callback touches is made before the stream starts: the application (through the
// headless binding), float buffers for the largest device buffer it serves, and its own
// channel records (ZT_Rts::Chan, 32-bit float) that copyBuffer converts to and from. The
// callback itself allocates nothing, takes no lock and makes no system call: it reads the
// clock (vDSO on Linux, QueryPerformanceCounter on Windows), converts, runs the effect and
// publishes its counters in atomics, which any other thread may read meanwhile.
//
// The routing: device input 1 into the effect (silence when the device has no input), the
// effect's left and right into device outputs 1 and 2, silence into every further output.
#pragma once

#include "Headless.h"
#include "ZT/Rts/Rts.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Live_Engine {
public:
    // The largest device buffer served, in frames; a larger one is answered with silence
    // and counted as a fault.
    static constexpr std::int32_t capacity = 8192;

    // What the callbacks did. A call is late when the time since the previous one exceeds
    // one and a half of its buffer's length. A fault is a call that could not be served:
    // a buffer larger than `capacity`, channels of different lengths, or a copy that
    // copyBuffer refused; its outputs are silenced.
    struct Counters {
        long callbacks = 0;
        long late = 0;
        long faults = 0;
        float inPeak = 0.0f;  // largest magnitude at the effect's input, 1.0 = full scale
        float outPeak = 0.0f; // largest magnitude of the effect's left and right outputs
    };

    Live_Engine();
    ~Live_Engine(); // detaches first
    Live_Engine(const Live_Engine&) = delete;
    Live_Engine& operator=(const Live_Engine&) = delete;

    // The effect, for parameters and presets before the stream starts.
    ZT_Main_Headless& effect() { return headless_; }

    // Before `mode`: the effect takes the mode's rate and a clean state, the counters start
    // at zero, and the callback serves `device`'s channels from now on (the current instance
    // of its back end: the one whose init ran last).
    void attach(ZT_Rts& device, std::int32_t rate);
    // After `free`: the callback reaches no engine and returns at once.
    void detach();

    // The process callback to give to the back ends' classInit: serves the attached engine.
    static void process();

    // The counters of the whole run, peaks included.
    Counters total() const;
    // The same, with the peaks since the previous call of this function (for a status line).
    Counters sinceLast();

private:
    void serve(ZT_Rts& device);
    // Copies a device input into the effect's input; false when the copy was refused.
    bool readInput(ZT_Rts::Chan* input, std::int32_t frames);
    bool writeOutputs(ZT_Rts& device, std::int32_t frames);
    void silenceOutputs(ZT_Rts& device);
    void countInterval(std::int32_t frames);
    void publishPeaks(float in, float out);

    ZT_Main_Headless headless_;
    std::vector<float> inBuf_, leftBuf_, rightBuf_, silentBuf_; // `capacity` frames each
    // The application's channel records over those buffers; their frames follow each call's.
    ZT_Rts::Chan in_, left_, right_, silent_;

    ZT_Rts* device_ = nullptr;    // written before `mode`, read by the callback
    double nsPerFrame_ = 0.0;     // of the attached mode's rate
    std::int64_t previousNs_ = 0; // the previous call's time; 0 before the first call

    std::atomic<long> callbacks_{0}, late_{0}, faults_{0};
    std::atomic<float> inPeak_{0.0f}, outPeak_{0.0f};     // the whole run
    std::atomic<float> inRecent_{0.0f}, outRecent_{0.0f}; // since the last sinceLast()
    std::atomic<bool> restartRecent_{false};              // asked by sinceLast()
    float inRecentLocal_ = 0.0f, outRecentLocal_ = 0.0f;  // the callback's own copies

    static std::atomic<Live_Engine*> attached_;
};
