// The wave back end against a real device: under Wine, a private PulseAudio server with a
// null sink (tests/rigs/with-pulse.sh), whose monitor is the default source, so that what the
// back end plays comes back on its input. VARNEL_AUDIO_RIG says which situation the run is
// in: "pulse" (the rig) or "none" (no server: no device at all); the cases of the other
// situation skip themselves.
//
// Every winmm call of the back end goes through a ledger of pass-through hooks that counts
// the calls, can make one fail, and counts what the input callback allocates or locks
// (rt_count.h). The process callback checks every channel pointer against the sample memory
// and, for the loopback, plays a known signal and records what comes back.
#include "rts_wave_ledger.h"
#include "rts_wave_signal.h"
#include "rts_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Mode = ZT_Rts::Mode;
using Chan = ZT_Rts::Chan;

std::string situation() {
    const char* s = std::getenv("VARNEL_AUDIO_RIG");
    return s ? s : "";
}

double seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// ---- One stream: what the process callback checks, plays and records.

struct Stream {
    ZT_Rts_Win32& device;
    const Mode& mode;
    std::atomic<int> calls{0};
    std::atomic<int> badPointers{0};
    std::vector<double> callTimes; // when each call came
    // The loopback: the left output plays `signal`, the right one half of it; the inputs
    // are recorded from the first call on.
    std::vector<double> signal, heardLeft, heardRight;
    std::size_t played = 0, heard = 0;

    Stream(ZT_Rts_Win32& d, const Mode& m, int maxCalls = 2000)
        : device(d), mode(m), callTimes(maxCalls) {}

    void loopback(const std::vector<double>& s, std::size_t capacity) {
        signal = s;
        heardLeft.assign(capacity, 0.0);
        heardRight.assign(capacity, 0.0);
    }
    void onCall() noexcept;
    void checkPointers() noexcept;
    void exchange() noexcept;
};
std::atomic<Stream*> running{nullptr};

void process() {
    if (Stream* s = running.load()) s->onCall();
}

void Stream::onCall() noexcept {
    const int i = calls.load();
    if (i < int(callTimes.size())) callTimes[i] = seconds();
    checkPointers();
    if (!signal.empty()) exchange();
    calls.store(i + 1);
}

// Each channel must lie inside its buffer region of the sample memory, channel j at j
// samples into a buffer, with the format word and frames of the mode.
void Stream::checkPointers() noexcept {
    const std::size_t bytes = mode.bits / 8, frames = mode.rate / 100;
    const std::size_t inBytes = 2 * bytes * frames, outBytes = mode.channels * bytes * frames;
    const std::size_t outRegion = ZT_Rts_Win32::bufferCount * outBytes;
    const auto check = [&](ZT_Chain& list, std::size_t begin, std::size_t end, std::size_t buffer,
                           std::size_t step) {
        std::size_t j = 0;
        for (ZT_Chain_Item* i = list.first(); i != list.end(); i = i->next, ++j) {
            const auto* c = static_cast<Chan*>(i->data);
            const std::ptrdiff_t at = static_cast<unsigned char*>(c->data) - device.memory;
            const bool inside = at >= std::ptrdiff_t(begin) &&
                                std::size_t(at) + (frames - 1) * step + bytes <= end &&
                                (std::size_t(at) - begin) % buffer == j * bytes;
            if (!inside || c->format != ZT_Rts_Format::integer(step, mode.bits) ||
                std::size_t(c->frames) != frames)
                badPointers.fetch_add(1);
        }
    };
    check(device.inputs, outRegion, device.memoryBytes, inBytes, 2 * bytes);
    check(device.outputs, 0, outRegion, outBytes, mode.channels * bytes);
}

void Stream::exchange() noexcept {
    Chan* in[2] = {device.inputAt(0), device.inputAt(1)};
    Chan* out[2] = {device.outputAt(0), device.outputAt(1)};
    const int bits = mode.bits;
    const std::size_t inStep = ZT_Rts_Format::step(in[0]->format);
    const std::size_t outStep = ZT_Rts_Format::step(out[0]->format);
    for (int f = 0; f < in[0]->frames; ++f) {
        const double x = played < signal.size() ? signal[played] : 0.0;
        ++played;
        putSample(static_cast<unsigned char*>(out[0]->data) + f * outStep, bits, x);
        putSample(static_cast<unsigned char*>(out[1]->data) + f * outStep, bits, x / 2);
        if (heard < heardLeft.size()) {
            heardLeft[heard] =
                getSample(static_cast<unsigned char*>(in[0]->data) + f * inStep, bits);
            heardRight[heard] =
                getSample(static_cast<unsigned char*>(in[1]->data) + f * inStep, bits);
            ++heard;
        }
    }
}

// ---- Fixtures.

class WaveDevice : public ::testing::Test {
protected:
    ZT_Rts_Win32* device = nullptr;
    std::unique_ptr<Stream> stream; // outlives TearDown's free

    static ZT_Rts_Win32* newInstance() {
        if (ZT_Rts_Win32::classInit(process) != ZT_OK) return nullptr;
        return static_cast<ZT_Rts_Win32*>(ZT_Rts_Win32::instances.tail.prev->data);
    }
    void SetUp() override {
        device = newInstance();
        ASSERT_NE(device, nullptr);
        hookDevice();
    }
    void TearDown() override {
        closeDevice();
        delete device;
    }
    void hookDevice() {
        ledger.clear();
        ZT_Rts_Win32_calls = ledgerCalls;
    }
    // Whatever a case left failing or running, the device is closed for real.
    void closeDevice() {
        ZT_Rts_Win32_calls = ZT_Rts_Win32_winmm;
        if (device) {
            EXPECT_EQ(device->free(), ZT_OK);
        }
        running = nullptr;
    }
    Mode* find(std::int32_t rate, std::int32_t bits, std::int32_t channels) {
        for (std::int32_t i = 0; Mode* m = device->modeAt(i); ++i)
            if (m->rate == rate && m->bits == bits && m->channels == channels) return m;
        return nullptr;
    }
};

// The cases of one suite share one instance, initialised once (36 opens take about 0.4 s).
class WaveRig : public WaveDevice {
protected:
    static ZT_Rts_Win32* shared;

    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        if (situation() != "pulse") GTEST_SKIP() << "needs the PulseAudio rig";
        ASSERT_GT(waveInGetNumDevs(), 0u) << "the rig offers no input device";
        ASSERT_GT(waveOutGetNumDevs(), 0u) << "the rig offers no output device";
        if (!shared) {
            shared = newInstance();
            ASSERT_NE(shared, nullptr);
            ASSERT_EQ(shared->init(), ZT_OK);
        }
        device = shared;
        hookDevice();
    }
    void TearDown() override { closeDevice(); }

    // A stream in the mode of these fields (a mode the device lists), not started yet.
    Stream& newStream(std::int32_t rate, std::int32_t bits, std::int32_t channels) {
        Mode* m = find(rate, bits, channels);
        EXPECT_NE(m, nullptr) << "not listed: " << rate << " Hz, " << bits << " bits, " << channels
                              << " channels";
        static Mode none(0, 0, 0, 0);
        stream = std::make_unique<Stream>(*device, m ? *m : none);
        return *stream;
    }
    // Starts the stream; returns when its first call has come.
    void start() {
        ASSERT_NE(stream->mode.rate, 0);
        running = stream.get();
        const double t0 = seconds();
        ASSERT_EQ(device->mode(const_cast<Mode*>(&stream->mode)), ZT_OK);
        while (stream->calls.load() == 0 && seconds() - t0 < 2.0)
            Sleep(1);
        ASSERT_GT(stream->calls.load(), 0) << "no callback within 2 s";
    }
    // Frees, and checks the promises of the stop: ZT_OK, no call afterwards, every filled
    // buffer either processed, skipped or handed back, nothing allocated or locked.
    void stop() {
        const double t0 = seconds();
        ASSERT_EQ(device->free(), ZT_OK);
        const double took = seconds() - t0;
        const int callsAtFree = stream->calls.load();
        Sleep(100);
        EXPECT_EQ(stream->calls.load(), callsAtFree) << "a process call after free returned";
        EXPECT_EQ(int(device->calls), callsAtFree);
        EXPECT_EQ(ledger.dataMessages.load(),
                  int(device->calls) + int(device->skipped) + ZT_Rts_Win32::bufferCount);
        EXPECT_TRUE(ledger.counts.clean()) << ledger.counts.summary();
        EXPECT_EQ(stream->badPointers.load(), 0);
        EXPECT_EQ(device->memory, nullptr);
        EXPECT_EQ(device->inHandle, nullptr);
        EXPECT_EQ(device->outHandle, nullptr);
        EXPECT_EQ(device->outputs.count, 0);
        EXPECT_EQ(ledger.calls[LC_InOpen], ledger.calls[LC_InClose]);
        EXPECT_EQ(ledger.calls[LC_OutOpen], ledger.calls[LC_OutClose]);
        EXPECT_LT(took, 1.0) << "free took " << took << " s";
        running = nullptr;
    }
};

class WaveNoServer : public WaveDevice {
protected:
    void SetUp() override {
        if (situation() != "none") GTEST_SKIP() << "needs a run without a sound server";
        WaveDevice::SetUp();
    }
};

ZT_Rts_Win32* WaveRig::shared = nullptr;

} // namespace

// ---- The instance.

// The counts of the input callback's allocations are only worth something if they count.
TEST(WaveCounting, AnAllocationIsCounted) {
    RT_Counts counts;
    {
        RT_Measure measure(counts);
        delete new (std::nothrow) int(1);
    }
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
}

TEST_F(WaveDevice, ClassInitMakesOneInstanceNamedWindows) {
    int listed = 0;
    for (ZT_Chain_Item* i = ZT_Rts_instances.first(); i != ZT_Rts_instances.end(); i = i->next)
        listed += i->data == device;
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(device->classItem.owner, &ZT_Rts_Win32::instances);
    EXPECT_STREQ(device->name, "Windows");
    EXPECT_EQ(ZT_Rts_Win32::process, &process);
    EXPECT_EQ(device->modes.count + device->inputs.count + device->outputs.count, 0);
    for (auto& h : device->inHeaders)
        EXPECT_TRUE(reinterpret_cast<WAVEHDR*>(h)->dwFlags & WHDR_DONE);
    for (auto& h : device->outHeaders)
        EXPECT_TRUE(reinterpret_cast<WAVEHDR*>(h)->dwFlags & WHDR_DONE);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(device->format)->wFormatTag, WAVE_FORMAT_PCM);

    delete device; // leaves both lists
    for (ZT_Chain_Item* i = ZT_Rts_instances.first(); i != ZT_Rts_instances.end(); i = i->next)
        EXPECT_NE(i->data, device);
    for (ZT_Chain_Item* i = ZT_Rts_Win32::instances.first(); i != ZT_Rts_Win32::instances.end();
         i = i->next)
        EXPECT_NE(i->data, device);
    device = nullptr;
}

// ---- The modes.

TEST_F(WaveRig, InitListsAllTwentyFourModesInOrder) {
    const std::int32_t widths[] = {32, 24, 16};
    const std::int32_t rates[] = {48000, 96000, 192000, 44100};
    const char* const rateTexts[] = {" 48.0 kHz", " 96.0 kHz", "192.0 kHz", " 44.1 kHz"};
    std::int32_t n = 0;
    for (std::int32_t bits : widths) {
        for (int r = 0; r < 4; ++r) {
            for (std::int32_t channels : {4, 2}) {
                const Mode* m = device->modeAt(n++);
                ASSERT_NE(m, nullptr) << "mode " << n - 1;
                EXPECT_EQ(m->rate, rates[r]);
                EXPECT_EQ(m->bits, bits);
                EXPECT_EQ(m->channels, channels);
                EXPECT_EQ(m->frames, rates[r] / 100);
                const std::string text = std::string(rateTexts[r]) + ", " + std::to_string(bits) +
                                         " bit, " + (channels == 4 ? "quadro" : "stereo");
                EXPECT_EQ(m->description, text);
            }
        }
    }
    EXPECT_EQ(device->modes.count, 24);
    EXPECT_EQ(find(44100, 16, 2)->frames, 441);
    ASSERT_EQ(device->inputs.count, 2);
    EXPECT_STREQ(device->inputAt(0)->name, "Left");
    EXPECT_STREQ(device->inputAt(1)->name, "Right");
    EXPECT_EQ(ZT_Rts_Win32::currentInstance.load(), device);

    // Again: the same modes, found afresh (one input open per format, two output opens per
    // input that opened, each closed again).
    ASSERT_EQ(device->init(), ZT_OK);
    EXPECT_EQ(device->modes.count, 24);
    EXPECT_EQ(device->inputs.count, 2);
    EXPECT_EQ(ledger.calls[LC_InOpen], 12);
    EXPECT_EQ(ledger.calls[LC_OutOpen], 24);
    EXPECT_EQ(ledger.calls[LC_InClose] + ledger.calls[LC_OutClose], 36);
}

// ---- Streaming.

TEST_F(WaveRig, StreamsAtRealTimePaceAndBuildsAnOutputQueue) {
    Stream& r = newStream(44100, 16, 2);
    ASSERT_NO_FATAL_FAILURE(start());
    // 441 frames of 2 × 2 bytes: input buffers of 1764 bytes after the 8 output buffers.
    EXPECT_EQ(device->memoryBytes, 8u * (2 + 2) * 882);
    EXPECT_EQ(device->inBuffers[0] - device->memory, 8 * 1764);
    EXPECT_EQ(device->inBuffers[1] - device->inBuffers[0], 1764);
    EXPECT_EQ(reinterpret_cast<WAVEHDR*>(device->inHeaders[0])->dwBufferLength, 1764u);
    Sleep(3000);
    ASSERT_NO_FATAL_FAILURE(stop());

    const int n = std::min(r.calls.load(), int(r.callTimes.size()));
    ASSERT_GT(n, 250);
    const double span = r.callTimes[n - 1] - r.callTimes[0];
    double gap = 0;
    for (int i = 1; i < n; ++i)
        gap = std::max(gap, r.callTimes[i] - r.callTimes[i - 1]);
    const double perSecond = (n - 1) / span;
    std::printf("pace: %d calls in %.3f s, %.1f a second, largest gap %.1f ms, %u skipped\n", n,
                span, perSecond, gap * 1000, unsigned(device->skipped));
    EXPECT_NEAR(perSecond, 100.0, 5.0);
    EXPECT_EQ(device->skipped, 0u);

    // Two output buffers after the first call, then one a call while the device keeps pace.
    // A call that finds a single idle buffer sends none: under load the device falls behind
    // (it plays fewer buffers than the input fills) and periods of output are dropped.
    EXPECT_EQ(ledger.writesAfterCall[0], 0);
    EXPECT_EQ(ledger.writesAfterCall[1], 2);
    int writes = 0, none = 0, two = 0;
    for (int i = 1; i <= n; ++i) {
        writes += ledger.writesAfterCall[i];
        none += ledger.writesAfterCall[i] == 0;
        two += ledger.writesAfterCall[i] == 2;
    }
    std::printf("output: %d buffers written after %d calls; %d calls sent none, %d two\n", writes,
                n, none, two);
    EXPECT_EQ(writes, ledger.calls[LC_OutWrite]);
    EXPECT_EQ(ledger.crowdedWrites.load(), 0);
    EXPECT_GE(writes, n / 4);
}

// A device that holds every output buffer leaves the outputs nowhere to point: the filled
// input buffers are counted, and the process callback is not called.
TEST_F(WaveRig, NoCallWhileNoOutputBufferIsIdle) {
    newStream(48000, 16, 2);
    ledger.beforeInputStarts = [] {
        for (auto& h : ZT_Rts_Win32::currentInstance.load()->outHeaders)
            reinterpret_cast<WAVEHDR*>(h)->dwFlags &= ~DWORD(WHDR_DONE);
    };
    running = stream.get();
    ASSERT_EQ(device->mode(const_cast<Mode*>(&stream->mode)), ZT_OK);
    Sleep(200);
    EXPECT_EQ(stream->calls.load(), 0);
    EXPECT_GE(device->skipped, 10u);
    ASSERT_NO_FATAL_FAILURE(stop());
}

// An output buffer that the device refused is idle again: after failed writes the output
// goes on. Refused buffers that were lost would leave a single idle buffer within a few
// periods, and from then on every call would write nothing. How many calls find fewer than
// two idle buffers (and write none) also depends on the machine's load, so the writes are
// required to go on at the pace test's rate, not at one a call.
TEST_F(WaveRig, FailedOutputWritesLoseNoBuffer) {
    Stream& r = newStream(48000, 16, 2);
    ledger.failures[LC_OutWrite] = 8;
    ASSERT_NO_FATAL_FAILURE(start());
    Sleep(300);
    ASSERT_NO_FATAL_FAILURE(stop());
    const int calls = r.calls.load();
    EXPECT_GE(calls, 16);
    EXPECT_GE(ledger.calls[LC_OutWrite] - 8, (calls - 8) / 4);
    EXPECT_EQ(device->skipped, 0u);
}

struct ModeCase {
    std::int32_t rate, bits, channels;
};

class WaveModes : public WaveRig, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WaveModes, StreamWithTheChannelsOfTheMode) {
    const ModeCase c = GetParam();
    Stream& r = newStream(c.rate, c.bits, c.channels);
    ASSERT_NO_FATAL_FAILURE(start());
    const std::size_t share = std::size_t(c.bits / 8) * (c.rate / 100);
    EXPECT_EQ(device->memoryBytes, 8 * (c.channels + 2) * share);
    const char* const names[] = {"Left front", "Right front", "Left back", "Right back"};
    ASSERT_EQ(device->outputs.count, c.channels);
    for (int j = 0; j < c.channels; ++j)
        EXPECT_STREQ(device->outputAt(j)->name, names[j]);
    Sleep(200);
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_GE(r.calls.load(), 15);
}

INSTANTIATE_TEST_SUITE_P(Modes, WaveModes,
                         ::testing::Values(ModeCase{48000, 24, 4}, ModeCase{96000, 32, 2},
                                           ModeCase{192000, 16, 4}, ModeCase{44100, 32, 4}),
                         [](const auto& info) {
                             const ModeCase& c = info.param;
                             return std::to_string(c.rate) + "Hz_" + std::to_string(c.bits) +
                                    "bit_" + std::to_string(c.channels) + "ch";
                         });

TEST_F(WaveRig, StreamsAgainAfterFree) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ledger.clear();
        newStream(48000, round == 1 ? 24 : 16, 2);
        ASSERT_NO_FATAL_FAILURE(start());
        Sleep(100);
        ASSERT_NO_FATAL_FAILURE(stop());
    }
}

// ---- End to end: what the outputs play comes back on the inputs.

class WaveLoopback : public WaveRig, public ::testing::WithParamInterface<std::int32_t> {
protected:
    // What came back of one stream that played `signal` on the left, half of it on the right.
    struct Heard_Back {
        Heard found;
        double left, right, before; // levels in dB: of the tone's blocks, and before it
        int unsent;                 // calls that sent no output
    };
    Heard_Back playAndHear(const std::vector<double>& signal, double onset, double length,
                           double level) {
        const std::int32_t rate = 48000;
        Stream& r = newStream(rate, GetParam(), 2);
        r.loopback(signal, std::size_t(1.3 * rate));
        ledger.clear();
        Heard_Back h{};
        EXPECT_NO_FATAL_FAILURE(start());
        const double t0 = seconds();
        while (r.calls.load() < 135 && seconds() - t0 < 5.0)
            Sleep(10);
        EXPECT_NO_FATAL_FAILURE(stop());
        EXPECT_GE(r.heard, r.heardLeft.size());
        h.found = findDelay(signal, r.heardLeft, rate, onset, 0.05, level);
        const auto at = [&](double t) { return std::size_t((t + h.found.delay) * rate); };
        h.left = medianBlockDb(r.heardLeft, at(onset), at(onset + length), rate);
        h.right = medianBlockDb(r.heardRight, at(onset), at(onset + length), rate);
        h.before = rmsDb(r.heardLeft, 0, at(onset - 0.02));
        for (int i = 1; i <= r.calls.load() && i <= Ledger::maxCalls; ++i)
            h.unsent += ledger.writesAfterCall[i] == 0;
        return h;
    }
};

// Under heavy load the rig's output falls behind and drops or interrupts periods; an onset
// that such a glitch hit is played again, up to three times in all.
TEST_P(WaveLoopback, ATonePlayedComesBackAtItsLevel) {
    const std::int32_t rate = 48000;
    // 0.3 s of silence, 0.5 s of 1 kHz at -12 dBFS, 0.2 s of silence.
    const double level = std::pow(10.0, -12.0 / 20), onset = 0.3, length = 0.5;
    std::vector<double> signal(rate, 0.0);
    for (int i = 0; i < int(length * rate); ++i)
        signal[int(onset * rate) + i] =
            level * std::sin(2 * 3.14159265358979323846 * 1000.0 * i / rate);
    const double played = medianBlockDb(signal, std::size_t(onset * rate),
                                        std::size_t((onset + length) * rate), rate);

    Heard_Back h{};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        h = playAndHear(signal, onset, length, level);
        std::printf("loopback %d bit, attempt %d: delay %.1f ms (correlation %.5f), left "
                    "%.2f dB, right %.2f dB (played %.2f, %.2f), before the tone %.1f dB; %d "
                    "periods not sent\n",
                    int(GetParam()), attempt, h.found.delay * 1000, h.found.coefficient, h.left,
                    h.right, played, played - 20 * std::log10(2.0), h.before, h.unsent);
        if (HasFailure() || h.found.coefficient > 0.95) break;
    }
    EXPECT_GT(h.found.coefficient, 0.95);
    EXPECT_GE(h.found.delay, 0.0);
    EXPECT_LT(h.found.delay, 0.4);
    EXPECT_NEAR(h.left, played, 1.0);
    EXPECT_NEAR(h.right, played - 20 * std::log10(2.0), 1.0);
    EXPECT_LT(h.before, -60.0);
}

INSTANTIATE_TEST_SUITE_P(Widths, WaveLoopback, ::testing::Values(16, 24),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

// ---- Failures.

struct ModeFailure {
    Ledger_Call call;
    const char* const* code;
};

class WaveModeFailures : public WaveRig, public ::testing::WithParamInterface<ModeFailure> {};

TEST_P(WaveModeFailures, CloseWhatOpenedAndLeaveTheModeUsable) {
    const ModeFailure f = GetParam();
    newStream(48000, 16, 2);
    running = stream.get();
    ledger.failures[f.call] = 1;
    EXPECT_EQ(device->mode(const_cast<Mode*>(&stream->mode)), *f.code);
    EXPECT_EQ(device->current.load(), nullptr);
    EXPECT_EQ(device->inHandle, nullptr);
    EXPECT_EQ(device->outHandle, nullptr);
    EXPECT_EQ(device->memory, nullptr);
    EXPECT_EQ(device->outputs.count, 0);
    EXPECT_EQ(ledger.calls[LC_InOpen] - (f.call == LC_InOpen), ledger.calls[LC_InClose]);
    EXPECT_EQ(ledger.calls[LC_OutOpen] - (f.call == LC_OutOpen), ledger.calls[LC_OutClose]);
    EXPECT_EQ(stream->calls.load(), 0);

    Sleep(100); // buffers handed back by the reset
    ledger.clear();
    ASSERT_NO_FATAL_FAILURE(start());
    Sleep(100);
    ASSERT_NO_FATAL_FAILURE(stop());
}

INSTANTIATE_TEST_SUITE_P(Calls, WaveModeFailures,
                         ::testing::Values(ModeFailure{LC_InOpen, &ZT_ERROR_AUDIO_CANNOT_OPEN},
                                           ModeFailure{LC_OutOpen, &ZT_ERROR_AUDIO_CANNOT_OPEN},
                                           ModeFailure{LC_InPrepare, &ZT_ERROR_AUDIO},
                                           ModeFailure{LC_InAddBuffer, &ZT_ERROR_AUDIO},
                                           ModeFailure{LC_InStart, &ZT_ERROR_AUDIO}),
                         [](const auto& info) {
                             return std::string(Ledger::name(info.param.call));
                         });

TEST_F(WaveRig, FreeGivesUpAfterTenTriesToStopTheInput) {
    newStream(48000, 16, 2);
    ASSERT_NO_FATAL_FAILURE(start());
    Sleep(200);
    ledger.failures[LC_InStop] = -1;
    const double t0 = seconds();
    EXPECT_EQ(device->free(), ZT_ERROR_AUDIO_CANNOT_INPUT_STOP);
    const double took = seconds() - t0;
    std::printf("free with an input that never stops: %.2f s\n", took);
    EXPECT_GE(took, 5.0);
    EXPECT_LT(took, 7.0);
    EXPECT_EQ(ledger.calls[LC_InStop], 10);
    EXPECT_EQ(ledger.stopCount, 10) << ledger.stopSequence();
    // Processing has ended; the devices stay open for another try.
    const int calls = stream->calls.load();
    Sleep(100);
    EXPECT_EQ(stream->calls.load(), calls);
    EXPECT_EQ(device->current.load(), nullptr);
    EXPECT_EQ(device->outputs.count, 0);
    EXPECT_NE(device->inHandle, nullptr);

    ledger.failures[LC_InStop] = 0;
    const double t1 = seconds();
    EXPECT_EQ(device->free(), ZT_OK);
    EXPECT_LT(seconds() - t1, 1.0);
    EXPECT_EQ(device->inHandle, nullptr);
    EXPECT_EQ(device->outHandle, nullptr);
    EXPECT_EQ(device->memory, nullptr);
}

TEST_F(WaveRig, FreeTriesEachDeviceCallAgainInItsOrder) {
    newStream(48000, 16, 2);
    ASSERT_NO_FATAL_FAILURE(start());
    Sleep(100);
    for (Ledger_Call c : {LC_InStop, LC_OutReset, LC_InClose, LC_OutClose})
        ledger.failures[c] = 1;
    const double t0 = seconds();
    EXPECT_EQ(device->free(), ZT_OK);
    const double took = seconds() - t0;
    EXPECT_GE(took, 2.0); // four pauses of 500 ms
    EXPECT_LT(took, 3.5);
    EXPECT_EQ(ledger.stopSequence(), "inStop inStop outReset outReset inClose inClose outClose "
                                     "outClose");
    EXPECT_EQ(device->inHandle, nullptr);
    EXPECT_EQ(device->outHandle, nullptr);
    EXPECT_EQ(device->memory, nullptr);
}

// ---- No sound server: no device.

TEST_F(WaveNoServer, FindsNoModesAndCannotOpen) {
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    ASSERT_EQ(device->init(), ZT_OK);
    EXPECT_EQ(device->modes.count, 0);
    EXPECT_EQ(device->inputs.count, 2);
    EXPECT_EQ(ledger.calls[LC_InOpen], 12);
    EXPECT_EQ(ledger.calls[LC_OutOpen], 0);

    for (const ModeCase& c : {ModeCase{48000, 16, 2}, ModeCase{44100, 24, 4}}) {
        Mode handMade(c.rate, c.rate / 100, c.bits, c.channels);
        EXPECT_EQ(device->mode(&handMade), ZT_ERROR_AUDIO_CANNOT_OPEN);
        EXPECT_EQ(device->current.load(), nullptr);
        EXPECT_EQ(device->inHandle, nullptr);
        EXPECT_EQ(device->outHandle, nullptr);
        EXPECT_EQ(device->memory, nullptr);
        EXPECT_EQ(device->outputs.count, 0);
    }
    EXPECT_EQ(device->free(), ZT_OK);
}
