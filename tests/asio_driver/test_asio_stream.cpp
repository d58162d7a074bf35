// The test driver's running stream: the buffers of createBuffers, and a clock thread of its
// own that calls the host's buffer switch every `frames / rate` seconds by the performance
// counter, filling the inputs before and checking or recording the outputs after each call.
// Everything the thread touches is set aside by createBuffers: it allocates nothing.
#include "test_asio_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace TestAsio {

using namespace ZT_Asio;

namespace {

// A reading in performance counter ticks; frequency_ of them make a second.
std::int64_t ticksNow() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Replaces the file whole. The result of fclose counts too, because buffered bytes may fail only
// then, and it is called first so that the file is closed even after a short write.
bool writeFile(const std::string& path, const void* data, std::size_t bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, bytes, file) == bytes;
    return std::fclose(file) == 0 && written;
}

} // namespace

// Accepts a list only if allocate can use it without further checks: not null, 1 to ins + outs
// entries, channel numbers within their direction, and no channel twice.
bool TestDriver::checkList(const BufferInfo* list, std::int32_t count) const {
    const std::size_t ins = config_.inTypes.size(), outs = config_.outTypes.size();
    if (!list || count < 1 || static_cast<std::size_t>(count) > ins + outs) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t limit = list[i].isInput ? ins : outs;
        if (list[i].channelNum < 0 || static_cast<std::size_t>(list[i].channelNum) >= limit)
            return false;
        // Input 0 and output 0 may both be listed, but not input 0 twice. The flags are compared
        // as `!= 0` because two different nonzero values both mean input.
        for (std::int32_t j = 0; j < i; ++j)
            if ((list[j].isInput != 0) == (list[i].isInput != 0) &&
                list[j].channelNum == list[i].channelNum)
                return false;
    }
    return true;
}

// Both halves of every channel, the record and the durations, before any switch.
void TestDriver::allocate(BufferInfo* list, std::int32_t count) {
    // Works in two passes: the first adds up the sizes, the second hands out pointers. memory_
    // must not be resized after that, since the host and channels_ both hold addresses inside it.
    const std::size_t frames = static_cast<std::size_t>(config_.frames);
    std::size_t bytes = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Channel c{list[i].isInput != 0, list[i].channelNum, {}, {nullptr, nullptr}};
        const std::size_t index = static_cast<std::size_t>(c.number);
        formatOf(c.isInput ? config_.inTypes[index] : config_.outTypes[index], &c.format);
        // A channel of 4-byte samples at 256 frames takes 2 * 256 * 4 = 2048 bytes.
        bytes += 2 * frames * static_cast<std::size_t>(c.format.bytes);
        channels_.push_back(c);
    }
    memory_.assign(bytes + 16, 0);
    unsigned char* p = memory_.data();
    // Each channel's half 0 is followed directly by its half 1, then comes the next channel. The
    // host gets the same addresses through its list.
    for (std::int32_t i = 0; i < count; ++i) {
        Channel& c = channels_[static_cast<std::size_t>(i)];
        for (int h = 0; h < 2; ++h) {
            c.half[h] = p;
            list[i].buffers[h] = p;
            p += frames * static_cast<std::size_t>(c.format.bytes);
        }
    }
    // Outputs the host did not ask for stay silent in the record.
    recordChannels_ = std::min(config_.recordChannels, static_cast<int>(config_.outTypes.size()));
    // The length is fixed from the rate at this moment: 2 seconds at 48000 Hz with two channels
    // would be 192000 doubles. The zeros also serve as the silence of unused columns.
    if (!config_.recordPath.empty())
        record_.assign(static_cast<std::size_t>(config_.recordSeconds * rate_) *
                           static_cast<std::size_t>(recordChannels_),
                       0.0);
    recordFrames_ = 0;
    // Ten minutes of switches at the fastest rate; later ones are left out of the percentile.
    const double fastest = *std::max_element(config_.rates.begin(), config_.rates.end());
    durations_.assign(static_cast<std::size_t>(600 * fastest / config_.frames) + 16, 0);
}

// Each selector is first asked about through selectorSupported and sent only if the host knows it.
// These calls reach the host while it is still inside createBuffers, so callbacks_ must be filled
// in before.
void TestDriver::askHost() {
    auto* message = callbacks_.asioMessage;
    const Bool engine = message(selectorSupported, engineVersion, nullptr, nullptr);
    shared_.hostEngineVersion = engine ? message(engineVersion, 0, nullptr, nullptr) : 0;
    const Bool timeInfo = message(selectorSupported, supportsTimeInfo, nullptr, nullptr);
    timeInfo_ = timeInfo && message(supportsTimeInfo, 0, nullptr, nullptr) == 1;
    shared_.hostTimeInfo = timeInfo_ ? 1 : 0;
}

Error TestDriver::createBuffers(BufferInfo* list, std::int32_t count, std::int32_t frames,
                                Callbacks* callbacks) {
    // The parameter `count` hides the method of that name, hence `this->`.
    this->count(varnelTestAsioCreateBuffers);
    pointer(list);
    // A non-empty channels_ is what marks the buffers as created; disposeBuffers and start test
    // the same.
    if (!channels_.empty()) return invalidMode;
    // bufferSwitchTimeInfo may be null and is dealt with after askHost. Nothing has been changed
    // yet when one of these returns is taken.
    if (!checkList(list, count) || frames != config_.frames || !callbacks ||
        !callbacks->bufferSwitch || !callbacks->asioMessage)
        return invalidParameter;
    if (fails(failCreateBuffers)) return hwMalfunction;
    // Copied, so the clock thread does not depend on the host's own structure.
    callbacks_ = *callbacks;
    allocate(list, count);
    askHost();
    // A host that asks for time info but gives no function for it gets the plain callback.
    if (timeInfo_ && !callbacks_.bufferSwitchTimeInfo) timeInfo_ = false;
    return ok;
}

// The join must come first, because the thread reads the channels, their memory and the callbacks
// until it ends.
void TestDriver::release() {
    join();
    channels_.clear();
    memory_ = {};
    record_ = {};
    durations_ = {};
    callbacks_ = {};
}

Error TestDriver::disposeBuffers() {
    count(varnelTestAsioDisposeBuffers);
    if (fails(failDisposeBuffers)) return hwMalfunction;
    if (channels_.empty()) return invalidMode;
    // With lazystop this may return while the thread still runs; release then waits for it before
    // the buffers go.
    halt();
    release();
    return ok;
}

Error TestDriver::start() {
    count(varnelTestAsioStart);
    if (fails(failStart)) return hwMalfunction;
    if (channels_.empty() || running_) return invalidMode;
    join(); // a lazy stop's thread
    for (Channel& c : channels_)
        if (!c.isInput) {
            // Clears what an earlier run left in the outputs, so a host that writes nothing is
            // checked and recorded as silent.
            const std::size_t bytes =
                static_cast<std::size_t>(config_.frames) * static_cast<std::size_t>(c.format.bytes);
            std::memset(c.half[0], 0, bytes);
            std::memset(c.half[1], 0, bytes);
        }
    // The state of the run starts again at frame 0, and all of it is set before the thread exists.
    // The figures in shared_ are not cleared here and go on adding up over several runs.
    stopping_ = false;
    stopReturned_ = false;
    position_ = 0;
    stampNs_ = 0;
    recordFrames_ = 0;
    durationCount_ = 0;
    // A manual-reset event stays set once signalled, so a stop is not lost when the thread is busy
    // in the host's callback rather than waiting.
    wake_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    running_ = true;
    thread_ = CreateThread(nullptr, 0, &TestDriver::threadMain, this, 0, nullptr);
    // Without a thread there is nothing to join, so the event and running_ are put back here.
    if (!thread_) {
        running_ = false;
        CloseHandle(wake_);
        wake_ = nullptr;
        return hwMalfunction;
    }
    return ok;
}

// The stream is halted even when a failure is configured: only the returned value changes. Without
// a running stream it does nothing and returns ok.
Error TestDriver::stop() {
    count(varnelTestAsioStop);
    halt();
    return fails(failStop) ? hwMalfunction : ok;
}

// stopReturned_ is set last. After a join no callback is left to see it; with lazystop the call
// still in progress sees it and counts itself in callsAfterStop.
void TestDriver::halt() {
    if (!thread_ || stopping_) return;
    stopping_ = true;
    SetEvent(wake_);
    if (!config_.lazyStop) join();
    stopReturned_ = true;
}

// Does its work once per run, since thread_ is null afterwards and later calls return at once. It
// must not be reached from the clock thread itself, which would then wait for its own end.
void TestDriver::join() {
    if (!thread_) return;
    stopping_ = true;
    SetEvent(wake_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(wake_);
    thread_ = wake_ = nullptr;
    // finishRun comes after the wait because it reads the durations and the record without a lock.
    running_ = false;
    finishRun();
}

// After the thread has ended: the percentile, the report and the record.
void TestDriver::finishRun() {
    // Works on a copy of the filled part; a run without switches leaves the earlier percentile in
    // place.
    if (durationCount_ > 0) {
        std::vector<std::uint32_t> sorted(durations_.begin(),
                                          durations_.begin() + static_cast<long>(durationCount_));
        // The rank is 99 percent of the count rounded up, less one for the index: 188 durations
        // give 187 - 1 = 186, and a single one gives 0.
        const std::size_t at = (sorted.size() * 99 + 99) / 100 - 1;
        // Puts only that one element in its sorted place, which is all the percentile needs.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(at), sorted.end());
        shared_.callP99Us = static_cast<double>(sorted[at]) * 1e6 / static_cast<double>(frequency_);
    }
    // Built after the percentile is stored, so that the line is drawn from finished figures.
    if (!config_.reportPath.empty()) {
        const std::string line = reportLine(shared_) + "\n";
        writeFile(config_.reportPath, line.data(), line.size());
    }
    // Only the frames recorded are written, not the whole space set aside.
    if (!config_.recordPath.empty())
        writeFile(config_.recordPath, record_.data(),
                  recordFrames_ * static_cast<std::size_t>(recordChannels_) * sizeof(double));
}

DWORD WINAPI TestDriver::threadMain(void* self) {
    // The priority also applies to the host's callback, which runs on this same thread.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    static_cast<TestDriver*>(self)->run();
    return 0;
}

// Sleeps until about 1.5 ms before the deadline, then spins; false when stopped meanwhile.
bool TestDriver::waitUntil(std::int64_t deadline) {
    // At 10 MHz a deadline 53333 ticks away gives ms = 5, so it waits up to 4 ms; with about 1.3
    // ms left ms is 1 and it spins. A deadline already past returns true at once, which lets a
    // late stream catch up, but a stop is looked at first.
    for (;;) {
        if (stopping_) return false;
        const std::int64_t left = deadline - ticksNow();
        if (left <= 0) return true;
        const std::int64_t ms = left * 1000 / frequency_;
        if (ms >= 2) {
            if (WaitForSingleObject(wake_, static_cast<DWORD>(ms - 1)) == WAIT_OBJECT_0)
                return false;
        } else {
            YieldProcessor();
        }
    }
}

void TestDriver::run() {
    // Deadlines are counted from this one start and not from the switch before, so neither delays
    // nor rounding add up. At 10 MHz, 48000 Hz and 256 frames, switch 3 is due at 160000 ticks,
    // where three rounded periods would give 159999.
    const std::int64_t t0 = ticksNow();
    const double ticksPerFrame = static_cast<double>(frequency_) / rate_;
    const std::int64_t period = std::llround(ticksPerFrame * config_.frames);
    std::int64_t previous = 0;
    for (std::int64_t n = 0;; ++n) {
        const std::uint64_t first = static_cast<std::uint64_t>(n) * config_.frames;
        const std::int64_t deadline = t0 + std::llround(ticksPerFrame * static_cast<double>(first));
        if (!waitUntil(deadline)) return;
        const std::int64_t begin = ticksNow();
        // Late means more than one whole period behind; a smaller delay shows only in the gap.
        if (begin - deadline > period) ++shared_.late;
        if (n > 0 && begin - previous > shared_.gapTicksMax) shared_.gapTicksMax = begin - previous;
        previous = begin;
        // The halves alternate, starting with 0 at the first switch.
        const int index = static_cast<int>(n & 1);
        // Inputs, position and time stamp are all set before the call, so the host finds them
        // belonging to this switch.
        fillInputs(index, first);
        position_ = static_cast<std::int64_t>(first);
        // Calculated in double because ticks times 1e9 would overflow 64 bits after about 15
        // minutes of counter time at 10 MHz.
        stampNs_ = static_cast<std::int64_t>(static_cast<double>(begin) * 1e9 /
                                             static_cast<double>(frequency_));
        callHost(index, begin);
        if (config_.check) checkOutputs(index, first, n);
        if (!config_.recordPath.empty()) recordOutputs(index);
        // Counted last, so a switch is included only once its check and record are done.
        ++shared_.switches;
    }
}

// The measured time starts at `begin`, which run took before filling the inputs, so it includes
// that work.
void TestDriver::callHost(int index, std::int64_t begin) {
    if (timeInfo_) {
        // Started afresh at each switch, so nothing the host wrote into it carries over.
        time_ = Time{};
        TimeInfo& info = time_.timeInfo;
        info.speed = 1.0;
        const auto ns = static_cast<std::uint64_t>(stampNs_.load());
        const auto pos = static_cast<std::uint64_t>(position_.load());
        info.systemTime = {static_cast<std::uint32_t>(ns >> 32), static_cast<std::uint32_t>(ns)};
        info.samplePosition = {static_cast<std::uint32_t>(pos >> 32),
                               static_cast<std::uint32_t>(pos)};
        info.sampleRate = rate_;
        info.flags = 1 | 2 | 4 | 8; // system time, position, rate, speed valid
        callbacks_.bufferSwitchTimeInfo(&time_, index, 1);
    } else {
        callbacks_.bufferSwitch(index, 1);
    }
    const std::int64_t took = ticksNow() - begin;
    // Looked at after the callback, so a call that began before stop returned but ended after it
    // is counted.
    if (stopReturned_) ++shared_.callsAfterStop;
    shared_.callTicks += took;
    ++shared_.callCount;
    if (took > shared_.callTicksMax) shared_.callTicksMax = took;
    // When the space is full, later durations are dropped from the percentile but still count in
    // the mean and maximum.
    if (durationCount_ < durations_.size())
        durations_[durationCount_++] = static_cast<std::uint32_t>(took);
}

// The sample depends on its position alone. checkOutputs can therefore work out again what
// fillInputs wrote, without a copy. Past the end of a signal file it is silence.
std::int16_t TestDriver::inputSample(std::uint64_t s) const {
    if (signal_.empty()) return varnelTestAsioSignal(s);
    return s < signal_.size() ? signal_[static_cast<std::size_t>(s)] : std::int16_t(0);
}

// Every input carries the same signal, each in its own type.
void TestDriver::fillInputs(int index, std::uint64_t first) {
    for (Channel& c : channels_) {
        if (!c.isInput) continue;
        unsigned char* p = c.half[index];
        for (int f = 0; f < config_.frames; ++f, p += c.format.bytes) {
            const std::uint64_t s = first + static_cast<std::uint64_t>(f);
            const std::int16_t x = inputSample(s);
            encodeSample(c.format, x, p);
        }
    }
}

void TestDriver::checkOutputs(int index, std::uint64_t first, std::int64_t switchNumber) {
    // With `via`, the input as the host reads it (input 0's type) through its record's type.
    Format from = {}, via = {};
    // An unusable via type or a driver without inputs falls back to encoding the sample directly
    // in the output's type.
    const bool carried = config_.via >= 0 && formatOf(config_.via, &via) &&
                         !config_.inTypes.empty() && formatOf(config_.inTypes[0], &from);
    for (const Channel& c : channels_) {
        if (c.isInput) continue;
        const unsigned char* p = c.half[index];
        for (int f = 0; f < config_.frames; ++f, p += c.format.bytes) {
            const std::uint64_t s = first + static_cast<std::uint64_t>(f);
            const std::int16_t x = inputSample(s);
            unsigned char want[8];
            if (carried) {
                unsigned char in[8];
                encodeSample(from, x, in);
                convertVia(from, in, via, c.format, want);
            } else {
                encodeSample(c.format, x, want);
            }
            // The bytes must be identical; there is no tolerance for rounding.
            if (std::memcmp(want, p, static_cast<std::size_t>(c.format.bytes)) == 0) continue;
            // Only the first mismatch since the last reset leaves its details. The switch number
            // is stored last, so whoever sees it differ from -1 finds the other fields filled in.
            if (shared_.mismatches++ == 0) {
                shared_.mismatchChannel = c.number;
                shared_.mismatchFrame = f;
                shared_.mismatchExpected = decodeSample(c.format, want);
                shared_.mismatchGot = decodeSample(c.format, p);
                shared_.mismatchSwitch = switchNumber;
            }
        }
    }
}

void TestDriver::recordOutputs(int index) {
    // Capacity is in frames: 192000 doubles with two channels hold 96000. The max avoids dividing
    // by zero when there are no outputs, and the loop then does not run.
    const std::size_t capacity = record_.size() / std::max(recordChannels_, 1);
    for (int f = 0; f < config_.frames && recordFrames_ < capacity; ++f, ++recordFrames_) {
        // Frames are interleaved, so frame 10 of two channels starts at element 20 and the channel
        // number picks the column.
        double* frame = &record_[recordFrames_ * static_cast<std::size_t>(recordChannels_)];
        for (const Channel& c : channels_)
            if (!c.isInput && c.number < recordChannels_)
                frame[c.number] = decodeSample(c.format, c.half[index] + f * c.format.bytes);
    }
}

} // namespace TestAsio
