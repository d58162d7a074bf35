/*
 * Carries audio between a device's callback and the effect, and counts what happens on the way.
 * The device calls a plain function, which finds the engine through one shared atomic pointer;
 * each buffer is then converted to float, processed and converted to the device's outputs, or
 * answered with silence when a step fails. The callback and the main thread share only atomics
 * once the device runs. Attach before the device's mode starts, and detach after it has stopped.
 */
#include "live_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// The callback takes no argument, so this pointer is its only way to an object. One engine is
// served at a time: attaching another replaces it.
std::atomic<Live_Engine*> Live_Engine::attached_{nullptr};

namespace {

// The format of the engine's own buffers; `copyBuffer` converts between it and whatever format the
// device's channels have.
constexpr std::uint32_t own_format = ZT_Rts_Format::real(sizeof(float));

// The largest magnitude of `n` samples. std::max of floats compiles to one max instruction,
// so the loop has no branch and vectorizes; a NaN sample leaves the peak as it was.
float peak_of(const float* x, std::int32_t n) {
    float p = 0.0f;
    for (std::int32_t i = 0; i < n; ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// Zero bytes are silence in every format (integer 0, real +0.0): each sample's container is
// cleared in place, which needs no copy that could be refused.
void clear_channel(ZT_Rts::Chan& c) {
    // A channel without memory or frames has nothing to clear.
    if (!c.data || c.frames <= 0) return;
    // The distance in bytes from one sample to the next. It can exceed the sample's own size, so
    // only the sample's bytes are cleared and what lies between is left alone.
    const std::uint32_t step = ZT_Rts_Format::step(c.format);
    std::uint32_t bytes = ZT_Rts_Format::isReal(c.format) ? ZT_Rts_Format::bits(c.format) / 8
                                                          : ZT_Rts_Format::containerBytes(c.format);
    if (bytes > step) bytes = step; // a malformed word must not reach the next sample
    auto* at = static_cast<unsigned char*>(c.data);
    for (std::int32_t i = 0; i < c.frames; ++i, at += step)
        std::memset(at, 0, bytes);
}

// The steady clock: clock_gettime through the vDSO on Linux, QueryPerformanceCounter on
// Windows; neither enters the kernel.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The buffers get their full size here so that the callback need not allocate. The channels keep
// raw pointers into them, so the buffers must not be resized later.
Live_Engine::Live_Engine()
    : inBuf_(capacity), leftBuf_(capacity), rightBuf_(capacity), silentBuf_(capacity),
      in_("effect input", own_format), left_("effect left", own_format),
      right_("effect right", own_format), silent_("silence", own_format) {
    in_.data = inBuf_.data();
    left_.data = leftBuf_.data();
    right_.data = rightBuf_.data();
    silent_.data = silentBuf_.data();
}

Live_Engine::~Live_Engine() {
    detach();
}

// Prepares the effect and resets the counters while no callback can reach this engine, which is
// why it detaches first.
void Live_Engine::attach(ZT_Rts& device, std::int32_t rate) {
    detach();
    headless_.setSampleRate(double(rate));
    headless_.open();
    device_ = &device;
    nsPerFrame_ = rate > 0 ? 1e9 / rate : 0.0;
    // Zero means no previous callback, so the first one of a run is never late.
    previousNs_ = 0;
    callbacks_ = 0, late_ = 0, faults_ = 0;
    inPeak_ = 0.0f, outPeak_ = 0.0f, inRecent_ = 0.0f, outRecent_ = 0.0f;
    inRecentLocal_ = 0.0f, outRecentLocal_ = 0.0f;
    restartRecent_ = false;
    // Must stay last: the release store pairs with the acquire load in `process`, so a callback
    // that sees the pointer also sees all that was set above.
    attached_.store(this, std::memory_order_release);
}

void Live_Engine::detach() {
    Live_Engine* self = this;
    // Clears the pointer only if it is still this engine, so destroying one engine does not cut
    // off another. It does not wait for a callback already in `serve`.
    attached_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void Live_Engine::process() {
    Live_Engine* engine = attached_.load(std::memory_order_acquire);
    if (engine && engine->device_) engine->serve(*engine->device_);
}

void Live_Engine::serve(ZT_Rts& device) {
    ZT_Rts::Chan* input = device.inputAt(0);
    ZT_Rts::Chan* output = device.outputAt(0);
    // The first input sets the length, or the first output when there is no input; with neither it
    // is 0.
    const std::int32_t frames = input ? input->frames : output ? output->frames : 0;
    // Timing and count come before the checks, so a refused buffer is still a callback and the
    // next interval is measured from it.
    countInterval(frames);
    callbacks_.fetch_add(1, std::memory_order_relaxed);

    // The length is checked before anything is copied, as the engine's buffers hold `capacity`
    // frames; every output must then have that same length.
    bool served = frames >= 0 && frames <= capacity;
    for (ZT_Chain_Item* i = device.outputs.first(); served && i != device.outputs.end();
         i = i->next)
        served = static_cast<ZT_Rts::Chan*>(i->data)->frames == frames;
    served = served && readInput(input, frames);
    if (served) {
        headless_.process(inBuf_.data(), leftBuf_.data(), rightBuf_.data(), frames);
        publishPeaks(peak_of(inBuf_.data(), frames),
                     std::max(peak_of(leftBuf_.data(), frames), peak_of(rightBuf_.data(), frames)));
        served = writeOutputs(device, frames);
    }
    // A failed copy to one output silences all of them, even those already written, and counts as
    // one fault for the buffer.
    if (!served) {
        silenceOutputs(device);
        faults_.fetch_add(1, std::memory_order_relaxed);
    }
}

bool Live_Engine::readInput(ZT_Rts::Chan* input, std::int32_t frames) {
    in_.frames = frames;
    if (input) return ZT_Rts::copyBuffer(&in_, input) == ZT_OK;
    // Without an input the effect still runs, on silence.
    std::memset(inBuf_.data(), 0, std::size_t(frames) * sizeof(float));
    return true;
}

bool Live_Engine::writeOutputs(ZT_Rts& device, std::int32_t frames) {
    left_.frames = right_.frames = silent_.frames = frames;
    const ZT_Rts::Chan* sources[2] = {&left_, &right_};
    int k = 0;
    bool copied = true;
    // The copy stands before `copied` in the condition so that a failure on one channel does not
    // skip the copies to the rest.
    for (ZT_Chain_Item* i = device.outputs.first(); i != device.outputs.end(); i = i->next, ++k)
        copied = ZT_Rts::copyBuffer(static_cast<ZT_Rts::Chan*>(i->data),
                                    k < 2 ? sources[k] : &silent_) == ZT_OK &&
                 copied;
    return copied;
}

void Live_Engine::silenceOutputs(ZT_Rts& device) {
    for (ZT_Chain_Item* i = device.outputs.first(); i != device.outputs.end(); i = i->next)
        clear_channel(*static_cast<ZT_Rts::Chan*>(i->data));
}

void Live_Engine::countInterval(std::int32_t frames) {
    const std::int64_t now = now_ns();
    // Late: more than one and a half buffers since the previous call.
    if (previousNs_ && frames > 0 && double(now - previousNs_) > 1.5 * frames * nsPerFrame_)
        late_.fetch_add(1, std::memory_order_relaxed);
    previousNs_ = now;
}

// Keeps two pairs of peaks: one for the whole run, and one that starts again after each
// `sinceLast`. The reader only raises a flag; the reset happens here, before the new peaks are
// merged, so this buffer belongs to the new period.
void Live_Engine::publishPeaks(float in, float out) {
    // Only the callback writes the peaks, so a load and a store keep them without a race.
    if (restartRecent_.exchange(false, std::memory_order_acq_rel))
        inRecentLocal_ = 0.0f, outRecentLocal_ = 0.0f;
    inRecentLocal_ = std::max(inRecentLocal_, in);
    outRecentLocal_ = std::max(outRecentLocal_, out);
    inRecent_.store(inRecentLocal_, std::memory_order_relaxed);
    outRecent_.store(outRecentLocal_, std::memory_order_relaxed);
    inPeak_.store(std::max(inPeak_.load(std::memory_order_relaxed), in), std::memory_order_relaxed);
    outPeak_.store(std::max(outPeak_.load(std::memory_order_relaxed), out),
                   std::memory_order_relaxed);
}

// Each value is loaded on its own, so during a run they may come from neighbouring callbacks.
Live_Engine::Counters Live_Engine::total() const {
    Counters c;
    c.callbacks = callbacks_.load(std::memory_order_relaxed);
    c.late = late_.load(std::memory_order_relaxed);
    c.faults = faults_.load(std::memory_order_relaxed);
    c.inPeak = inPeak_.load(std::memory_order_relaxed);
    c.outPeak = outPeak_.load(std::memory_order_relaxed);
    return c;
}

// Only the peaks are recent; the counts remain those of the whole run. Until another buffer is
// processed, a second call gives the same peaks again.
Live_Engine::Counters Live_Engine::sinceLast() {
    Counters c = total();
    c.inPeak = inRecent_.load(std::memory_order_relaxed);
    c.outPeak = outRecent_.load(std::memory_order_relaxed);
    restartRecent_.store(true, std::memory_order_release);
    return c;
}
