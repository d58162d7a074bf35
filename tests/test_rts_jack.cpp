// The JACK back end against a real server: jackd with the dummy driver (a real clock),
// started for each run by tests/rigs/with-jack.sh under a name of its own. The suites need
// different rigs and are picked by a filter (tests/CMakeLists.txt):
//   JackNoLibrary, JackRig
//                 the default rig (48000 Hz, 256 frames, 2 capture and 2 playback ports)
//   JackWide      a rig with 3 capture and 5 playback ports: the channel names beyond two
//   JackShutdown  the server stopped under a running mode (JACK_RIG_PID)
//   JackNoServer  no rig: JACK_DEFAULT_SERVER names a server that does not run
// The test talks to the server itself through a plain client of its own (Patchbay), linked
// against libjack, to read and change connections.
#include "rts_jack.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The test's own client: the server's ports and connections as a patchbay sees them.
class Patchbay {
public:
    // A name of the process's own, like the back end's (rts_jack.cpp says why).
    Patchbay() {
        const std::string name = "varnel-test-" + std::to_string(getpid());
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    }
    ~Patchbay() {
        if (client) jack_client_close(client);
    }
    Patchbay(const Patchbay&) = delete;
    Patchbay& operator=(const Patchbay&) = delete;

    // The one the cases share, open for the whole program. Closing a second client of the
    // process just after the back end's has closed meets libjack's notification of that
    // close on the second client's thread, which the close cancels; under ThreadSanitizer
    // that cancellation leaves libjack's lock taken and the next close waits for good.
    static Patchbay& shared() {
        static Patchbay* patch = new Patchbay; // never closed: the server drops it at exit
        return *patch;
    }

    std::vector<std::string> ports(const char* pattern, unsigned long flags) const {
        return names(jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, flags));
    }
    std::vector<std::string> physical(unsigned long direction) const {
        return ports(nullptr, JackPortIsPhysical | direction);
    }
    std::vector<std::string> connections(const std::string& port) const {
        jack_port_t* p = jack_port_by_name(client, port.c_str());
        return p ? names(jack_port_get_all_connections(client, p)) : std::vector<std::string>{};
    }
    bool connect(const std::string& from, const std::string& to) const {
        return jack_connect(client, from.c_str(), to.c_str()) == 0;
    }
    bool disconnect(const std::string& from, const std::string& to) const {
        return jack_disconnect(client, from.c_str(), to.c_str()) == 0;
    }

    jack_client_t* client;

private:
    static std::vector<std::string> names(const char** list) {
        std::vector<std::string> out;
        for (int i = 0; list && list[i]; ++i)
            out.emplace_back(list[i]);
        if (list) jack_free(list);
        return out;
    }
};

std::string portOf(const ZT_Rts::Chan* chan) {
    return std::string(ZT_Rts_Jack::clientName()) + ":" + chan->name;
}

std::vector<std::string> backEndPorts(const Patchbay& patch) {
    return patch.ports(("^" + std::string(ZT_Rts_Jack::clientName()) + ":").c_str(), 0);
}

std::vector<std::string> chanNames(ZT_Chain& list) {
    std::vector<std::string> out;
    for (ZT_Chain_Item* i = list.first(); i != list.end(); i = i->next)
        out.emplace_back(static_cast<ZT_Rts::Chan*>(i->data)->name);
    return out;
}

// What the application's process callback does, as the test sets it up before `mode`.
// It reads every input first and writes every output after, the order of the program's
// live path (in the loopback an input's buffer is the output's).
constexpr int loopChannels = 2;
constexpr std::size_t signalFrames = 19200; // 0.4 s at 48 kHz: silence, a burst, silence
constexpr std::size_t burstStart = 2400, burstFrames = 4800;
constexpr std::size_t maxLag = 1024; // the delay searched, in frames (4 cycles of 256)
constexpr float burstLevel[loopChannels] = {0.5f, 0.25f};

struct Tap {
    std::atomic<ZT_Rts_Jack*> rts{nullptr};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<bool> freed{false}; // set right after free returned
    std::atomic<std::uint64_t> callsAfterFree{0};
    std::atomic<std::int32_t> frames{0};  // the last cycle's channel length
    std::atomic<int> badCycles{0};        // a channel without data, or unlike lengths
    std::atomic<int> stallMs{0};          // one slow cycle on request
    std::atomic<bool> armed{false};       // the loopback signal runs
    std::atomic<std::size_t> position{0}; // frames sent since arming
    std::vector<float> send[loopChannels];
    std::vector<float> got[loopChannels];

    void reset() {
        calls = 0;
        freed = false;
        callsAfterFree = 0;
        frames = 0;
        badCycles = 0;
        stallMs = 0;
        armed = false;
        position = 0;
    }
} tap;

void readChannels(ZT_Rts_Jack& rts, std::int32_t& frames, bool& bad) {
    for (ZT_Chain* list : {&rts.inputs, &rts.outputs})
        for (ZT_Chain_Item* i = list->first(); i != list->end(); i = i->next) {
            auto* chan = static_cast<ZT_Rts::Chan*>(i->data);
            if (!chan->data || (frames && chan->frames != frames)) bad = true;
            frames = chan->frames;
        }
}

void loopback(ZT_Rts_Jack& rts, std::int32_t frames) {
    const std::size_t at = tap.position.load(std::memory_order_relaxed);
    for (int c = 0; c < loopChannels; ++c) {
        const auto* in = static_cast<const float*>(rts.inputAt(c)->data);
        for (std::int32_t f = 0; f < frames && at + f < signalFrames; ++f)
            tap.got[c][at + f] = in[f];
    }
    int c = 0;
    for (ZT_Chain_Item* i = rts.outputs.first(); i != rts.outputs.end(); i = i->next, ++c) {
        auto* out = static_cast<float*>(static_cast<ZT_Rts::Chan*>(i->data)->data);
        for (std::int32_t f = 0; f < frames; ++f)
            out[f] = c < loopChannels && at + f < signalFrames ? tap.send[c][at + f] : 0.0f;
    }
    tap.position.store(at + frames, std::memory_order_relaxed);
}

void onProcess() {
    tap.calls.fetch_add(1);
    if (tap.freed.load()) tap.callsAfterFree.fetch_add(1);
    ZT_Rts_Jack* rts = tap.rts.load();
    if (!rts) return;
    std::int32_t frames = 0;
    bool bad = false;
    readChannels(*rts, frames, bad);
    if (bad) tap.badCycles.fetch_add(1);
    tap.frames.store(frames);
    if (const int ms = tap.stallMs.exchange(0))
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (tap.armed.load()) {
        loopback(*rts, frames);
    } else {
        for (ZT_Chain_Item* i = rts->outputs.first(); i != rts->outputs.end(); i = i->next)
            std::memset(static_cast<ZT_Rts::Chan*>(i->data)->data, 0, frames * sizeof(float));
    }
}

// Noise of a fixed seed per channel, as the burst of the loopback signal.
void makeSignal() {
    for (int c = 0; c < loopChannels; ++c) {
        tap.send[c].assign(signalFrames, 0.0f);
        tap.got[c].assign(signalFrames, 0.0f);
        std::uint32_t seed = 12345u + 777u * c;
        for (std::size_t f = 0; f < burstFrames; ++f) {
            seed = seed * 1664525u + 1013904223u;
            tap.send[c][burstStart + f] = burstLevel[c] * (float(seed >> 8) / 8388608.0f - 1.0f);
        }
    }
}

struct Found {
    std::size_t lag = 0;    // frames from sending to coming back
    double correlation = 0; // normalised, at that lag
    double levelDb = -999;  // level of what came back, relative to what was sent
};

// Cross-correlation of the burst against what came back, over lags 0 .. lags.
Found findBurst(const std::vector<float>& sent, const std::vector<float>& got, std::size_t lags) {
    Found best;
    double sentEnergy = 0;
    for (std::size_t f = 0; f < burstFrames; ++f)
        sentEnergy += double(sent[burstStart + f]) * sent[burstStart + f];
    for (std::size_t lag = 0; lag <= lags; ++lag) {
        double cross = 0, gotEnergy = 0;
        for (std::size_t f = burstStart; f < burstStart + burstFrames; ++f) {
            cross += double(sent[f]) * got[f + lag];
            gotEnergy += double(got[f + lag]) * got[f + lag];
        }
        const double r = gotEnergy > 0 ? cross / std::sqrt(sentEnergy * gotEnergy) : 0;
        if (r > best.correlation) {
            best.lag = lag;
            best.correlation = r;
            best.levelDb = 10 * std::log10(gotEnergy / sentEnergy);
        }
    }
    return best;
}

// A jackd process whose command line names this server (an autostarted one gets "-nNAME").
std::vector<int> serversNamed(const std::string& name) {
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/cmdline", std::ios::binary);
        const std::string cmd((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        const std::string argv0 = cmd.substr(0, cmd.find('\0'));
        const bool jackd = argv0.size() >= 5 && argv0.compare(argv0.size() - 5, 5, "jackd") == 0;
        if (jackd && cmd.find(name) != std::string::npos) pids.push_back(pid);
    }
    if (proc) closedir(proc);
    return pids;
}

ZT_Rts_Jack* theInstance() {
    ZT_Chain& list = ZT_Rts_Jack::instances;
    return list.first() == list.end() ? nullptr : static_cast<ZT_Rts_Jack*>(list.first()->data);
}

// Run first in the default rig, before any instance exists: a server answers, but without
// the library there is no instance.
TEST(JackNoLibrary, ClassInitMakesNoInstance) {
    const char* real = ZT_Rts_Jack::library;
    ZT_Rts_Jack::library = "libjack-not-installed.so.0";
    EXPECT_EQ(ZT_Rts_Jack::classInit(onProcess), ZT_OK);
    ZT_Rts_Jack::library = real;
    EXPECT_EQ(ZT_Rts_Jack::instances.count, 0);
    EXPECT_EQ(ZT_Rts_instances.count, 0);
    EXPECT_NE(Patchbay::shared().client, nullptr) << "no server: run under tests/rigs/with-jack.sh";
}

// The rig's back end: classInit once for the program, init and a clean stop around each case.
class JackRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!theInstance()) {
            ASSERT_EQ(ZT_Rts_Jack::classInit(onProcess), ZT_OK);
        }
    }
    void SetUp() override {
        rts = theInstance();
        ASSERT_NE(rts, nullptr) << "no JACK server: run under tests/rigs/with-jack.sh";
        ASSERT_EQ(rts->init(), ZT_OK);
        ASSERT_NE(rts->modeAt(0), nullptr);
        tap.reset();
        tap.rts = rts;
    }
    void TearDown() override {
        if (!rts) return;
        EXPECT_EQ(rts->free(), ZT_OK);
        EXPECT_EQ(rts->exit(), ZT_OK);
        tap.rts = nullptr;
    }
    // Starts the server's mode and waits for the first callbacks.
    void start() {
        ASSERT_EQ(rts->mode(rts->modeAt(0)), ZT_OK);
        ASSERT_TRUE(waitFor([] { return tap.calls >= 4; }, 2000ms)) << "no process callbacks";
    }

    ZT_Rts_Jack* rts = nullptr;
    Patchbay& patch = Patchbay::shared();
};

using JackWide = JackRig;
using JackShutdown = JackRig;

TEST_F(JackRig, ClassInitMakesOneInstanceNamedJack) {
    EXPECT_EQ(ZT_Rts_Jack::instances.count, 1);
    EXPECT_EQ(ZT_Rts_instances.count, 1);
    EXPECT_EQ(ZT_Rts_instances.first()->data, rts);
    EXPECT_STREQ(rts->name, "JACK");
    EXPECT_EQ(ZT_Rts_Jack::classInit(onProcess), ZT_OK) << "a second time";
    EXPECT_EQ(ZT_Rts_Jack::instances.count, 1);
    EXPECT_EQ(ZT_Rts_instances.count, 1);
    // The probe's client is gone again; only the test's own is in the graph.
    EXPECT_TRUE(backEndPorts(patch).empty());
}

TEST_F(JackRig, InitListsTheServersModeAndCaptureChannels) {
    EXPECT_EQ(ZT_Rts_Jack::currentInstance, rts);
    ASSERT_EQ(rts->modes.count, 1);
    const ZT_Rts::Mode& m = *rts->modeAt(0);
    EXPECT_EQ(m.rate, 48000);
    EXPECT_EQ(m.frames, 256);
    EXPECT_EQ(m.bits, 32);
    EXPECT_EQ(m.channels, 2);
    EXPECT_STREQ(m.description, " 48.0 kHz, 32 bit, stereo");
    EXPECT_EQ(chanNames(rts->inputs), (std::vector<std::string>{"Left", "Right"}));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(rts->inputAt(k)->format, ZT_Rts_Format::real(4));
        EXPECT_EQ(rts->inputAt(k)->frames, 256);
    }
    EXPECT_EQ(rts->outputs.count, 0);
    EXPECT_EQ(rts->current.load(), nullptr);
    // init again lists the same, not twice as much.
    ASSERT_EQ(rts->init(), ZT_OK);
    EXPECT_EQ(rts->modes.count, 1);
    EXPECT_EQ(rts->inputs.count, 2);
}

TEST_F(JackRig, ModeConnectsToThePhysicalPortsAndRunsAtRealTimePace) {
    start();
    EXPECT_EQ(rts->current.load(), rts->modeAt(0));
    EXPECT_EQ(chanNames(rts->outputs), (std::vector<std::string>{"Left front", "Right front"}));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(rts->outputAt(k)->format, ZT_Rts_Format::real(4));
        EXPECT_EQ(rts->outputAt(k)->frames, 256);
        EXPECT_EQ(patch.connections(portOf(rts->inputAt(k))),
                  std::vector<std::string>{"system:capture_" + std::to_string(k + 1)});
        EXPECT_EQ(patch.connections(portOf(rts->outputAt(k))),
                  std::vector<std::string>{"system:playback_" + std::to_string(k + 1)});
    }

    const std::uint64_t c0 = tap.calls;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(2s);
    const std::uint64_t c1 = tap.calls;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double perSecond = (c1 - c0) / seconds;
    std::printf("[ rig      ] %.1f callbacks per second at 256 frames (%.1f expected), %llu late\n",
                perSecond, 48000.0 / 256, (unsigned long long)rts->late.load());
    EXPECT_NEAR(perSecond, 48000.0 / 256, 48000.0 / 256 * 0.1);
    EXPECT_EQ(tap.badCycles, 0);
    EXPECT_EQ(tap.frames, 256);
    // The back end's own count follows the callbacks (it counts each after the call).
    EXPECT_LE(rts->calls.load(), tap.calls.load());
    EXPECT_GE(rts->calls.load() + 1, tap.calls.load());
}

// End to end: the outputs patched to the inputs, a known burst sent on each channel comes
// back on the same channel, found by cross-correlation, at the level it was sent.
TEST_F(JackRig, LoopbackBringsTheSignalBackAtItsLevel) {
    makeSignal();
    start();
    for (int k = 0; k < loopChannels; ++k) {
        const std::string in = portOf(rts->inputAt(k)), out = portOf(rts->outputAt(k));
        ASSERT_TRUE(patch.disconnect("system:capture_" + std::to_string(k + 1), in));
        ASSERT_TRUE(patch.connect(out, in));
    }
    tap.armed = true;
    ASSERT_TRUE(waitFor([] { return tap.position >= signalFrames; }, 5000ms));
    ASSERT_EQ(rts->free(), ZT_OK);
    for (int c = 0; c < loopChannels; ++c) {
        const Found found = findBurst(tap.send[c], tap.got[c], maxLag);
        std::printf("[ rig      ] loopback channel %d: %zu frames late (%.2f ms), correlation "
                    "%.6f, level %+.4f dB\n",
                    c + 1, found.lag, found.lag / 48.0, found.correlation, found.levelDb);
        EXPECT_GT(found.correlation, 0.9999) << "channel " << c + 1;
        EXPECT_NEAR(found.levelDb, 0.0, 0.01) << "channel " << c + 1;
        EXPECT_LT(found.lag, maxLag) << "channel " << c + 1;
    }
}

TEST_F(JackRig, NoCallAfterFreeAndModeRunsAgain) {
    for (int round = 0; round < 2; ++round) {
        tap.reset();
        start();
        ASSERT_EQ(rts->free(), ZT_OK);
        tap.freed = true;
        EXPECT_EQ(rts->current.load(), nullptr);
        EXPECT_EQ(rts->outputs.count, 0);
        EXPECT_EQ(rts->inputs.count, 2); // modes and inputs stay for the next mode
        EXPECT_EQ(rts->modes.count, 1);
        EXPECT_TRUE(backEndPorts(patch).empty()) << "the client is still in the graph";
        std::this_thread::sleep_for(100ms); // about 19 cycles of the server
        EXPECT_EQ(tap.callsAfterFree, 0u) << "round " << round;
        EXPECT_EQ(rts->free(), ZT_OK) << "a second free";
    }
}

TEST_F(JackRig, BufferSizeChangeReachesTheChannels) {
    start();
    for (jack_nframes_t size : {128u, 256u}) {
        ASSERT_EQ(jack_set_buffer_size(patch.client, size), 0);
        EXPECT_TRUE(waitFor([size] { return tap.frames == std::int32_t(size); }, 2000ms));
        EXPECT_TRUE(waitFor([&] { return rts->bufferFrames == std::int32_t(size); }, 2000ms));
        const std::uint64_t before = tap.calls;
        EXPECT_TRUE(waitFor([&] { return tap.calls >= before + 4; }, 2000ms));
    }
    EXPECT_EQ(tap.badCycles, 0);
}

TEST_F(JackRig, ASlowCycleIsCountedLate) {
    start();
    const std::uint64_t before = rts->late;
    tap.stallMs = 40; // about 7 of the server's cycles
    EXPECT_TRUE(waitFor([&] { return rts->late > before; }, 2000ms));
}

// Exit forgets modes and channels; init brings them back, and the stream runs again.
TEST_F(JackRig, TwoBackEndCycles) {
    for (int round = 0; round < 2; ++round) {
        tap.reset();
        start();
        EXPECT_EQ(rts->exit(), ZT_OK) << "exit while streaming closes the client";
        tap.freed = true;
        EXPECT_EQ(rts->modes.count, 0);
        EXPECT_EQ(rts->inputs.count, 0);
        EXPECT_EQ(rts->outputs.count, 0);
        EXPECT_EQ(rts->current.load(), nullptr);
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(tap.callsAfterFree, 0u);
        ASSERT_EQ(rts->init(), ZT_OK);
        EXPECT_EQ(rts->modes.count, 1);
        EXPECT_EQ(chanNames(rts->inputs), (std::vector<std::string>{"Left", "Right"}));
    }
}

TEST_F(JackRig, ModeRefusesWhatItCannotRunAndLeavesNothing) {
    ZT_Rts::Mode foreign(48000, 256, 32, 2); // not one of the instance's modes
    ZT_Rts::Mode* m = rts->modeAt(0);
    struct Case {
        const char* what;
        ZT_Rts::Mode* mode;
        std::int32_t rate;
        ZT_result answer;
    } cases[] = {
        {"no mode", nullptr, 48000, ZT_ERROR_AUDIO_CANNOT_OPEN},
        {"another instance's mode", &foreign, 48000, ZT_ERROR_AUDIO_CANNOT_OPEN},
        {"a rate the server no longer runs", m, 44100, ZT_ERROR_AUDIO_CANNOT_OPEN},
    };
    for (const Case& c : cases) {
        m->rate = c.rate;
        EXPECT_EQ(rts->mode(c.mode), c.answer) << c.what;
        m->rate = 48000;
        EXPECT_EQ(rts->current.load(), nullptr) << c.what;
        EXPECT_EQ(rts->outputs.count, 0) << c.what;
        EXPECT_TRUE(backEndPorts(patch).empty()) << c.what;
    }
    EXPECT_EQ(tap.calls, 0u);
    // While a mode runs, neither a second mode nor a new listing.
    start();
    EXPECT_EQ(rts->mode(m), ZT_ERROR_AUDIO);
    EXPECT_EQ(rts->init(), ZT_ERROR_AUDIO);
    EXPECT_EQ(rts->current.load(), m);
    EXPECT_EQ(rts->modes.count, 1);
    const std::uint64_t before = tap.calls;
    EXPECT_TRUE(waitFor([&] { return tap.calls >= before + 4; }, 2000ms)) << "still streaming";
}

// The channels beyond the named ones, and every one of them connected.
TEST_F(JackWide, NamesAndConnectsEveryPhysicalPort) {
    ASSERT_EQ(patch.physical(JackPortIsOutput).size(), 3u) << "run with JACK_RIG_CAPTURE=3";
    ASSERT_EQ(patch.physical(JackPortIsInput).size(), 5u) << "run with JACK_RIG_PLAYBACK=5";
    EXPECT_STREQ(rts->modeAt(0)->description, " 48.0 kHz, 32 bit, trio");
    EXPECT_EQ(chanNames(rts->inputs), (std::vector<std::string>{"Left", "Right", "Input 3"}));
    start();
    EXPECT_EQ(chanNames(rts->outputs),
              (std::vector<std::string>{"Left front", "Right front", "Left back", "Right back",
                                        "Output 5"}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(patch.connections(portOf(rts->inputAt(k))),
                  std::vector<std::string>{"system:capture_" + std::to_string(k + 1)});
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(patch.connections(portOf(rts->outputAt(k))),
                  std::vector<std::string>{"system:playback_" + std::to_string(k + 1)});
    EXPECT_EQ(tap.badCycles, 0);
}

// The server goes away under a running mode: the back end says so, free and exit still
// succeed, and without a server init cannot open.
TEST_F(JackShutdown, ServerStoppingUnderARunningMode) {
    const char* pid = std::getenv("JACK_RIG_PID");
    ASSERT_NE(pid, nullptr) << "run under tests/rigs/with-jack.sh";
    start();
    EXPECT_FALSE(rts->serverStopped);
    // The back end's client alone, as in the program: after the server has gone, the failed
    // open of init below makes libjack (jackd2 1.9.21) free every client of the process, and
    // closing the test's own afterwards would fault.
    jack_client_close(patch.client);
    patch.client = nullptr;
    ASSERT_EQ(kill(std::atoi(pid), SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return rts->serverStopped.load(); }, 3000ms));
    // A cycle that the server began before it went may still be ending; then none follows.
    std::this_thread::sleep_for(20ms);
    const std::uint64_t after = tap.calls;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tap.calls, after) << "callbacks without a server";
    EXPECT_EQ(rts->free(), ZT_OK);
    EXPECT_EQ(rts->outputs.count, 0);
    EXPECT_EQ(rts->exit(), ZT_OK);
    EXPECT_EQ(rts->init(), ZT_ERROR_AUDIO_CANNOT_OPEN);
    EXPECT_EQ(rts->modes.count, 0);
    rts = nullptr; // nothing left for TearDown
}

// No rig: JACK_DEFAULT_SERVER names a server that does not run, and HOME holds a .jackdrc
// with which libjack would start one if asked to.
class JackNoServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/varnel-jack-home.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        home = dir;
        std::ofstream(home + "/.jackdrc")
            << "/usr/bin/jackd --no-realtime -d dummy -r 48000 -p 256\n";
        setenv("HOME", home.c_str(), 1);
        unsetenv("JACK_NO_START_SERVER");
    }
    static void TearDownTestSuite() {
        std::remove((home + "/.jackdrc").c_str());
        rmdir(home.c_str());
    }
    static std::string serverName() {
        const char* name = std::getenv("JACK_DEFAULT_SERVER");
        return name ? name : "default";
    }
    static std::string home;
};
std::string JackNoServer::home;

TEST_F(JackNoServer, ClassInitMakesNoInstanceAndStartsNoServer) {
    ASSERT_EQ(Patchbay().client, nullptr) << "a server " << serverName() << " runs";
    EXPECT_EQ(ZT_Rts_Jack::classInit(onProcess), ZT_OK);
    EXPECT_EQ(ZT_Rts_Jack::instances.count, 0);
    EXPECT_EQ(ZT_Rts_instances.count, 0);
    EXPECT_TRUE(serversNamed(serverName()).empty());
    EXPECT_EQ(Patchbay().client, nullptr) << "a server was started";
    // An instance made by hand cannot open either.
    ZT_Rts_Jack rts;
    EXPECT_EQ(rts.init(), ZT_ERROR_AUDIO_CANNOT_OPEN);
    ZT_Rts::Mode m(48000, 256, 32, 2);
    EXPECT_EQ(rts.mode(&m), ZT_ERROR_AUDIO_CANNOT_OPEN);
    EXPECT_EQ(rts.free(), ZT_OK);
    EXPECT_EQ(rts.exit(), ZT_OK);
}

// The check above can fail: a client that lets libjack start a server gets one, and the
// process is found by its name.
TEST_F(JackNoServer, ASetupThatWouldStartAServerIsSeen) {
    const std::string name = "varnel-test-control-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    const std::string client_name = "varnel-test-" + std::to_string(getpid());
    jack_client_t* client = jack_client_open(client_name.c_str(), JackNullOption, nullptr);
    const std::vector<int> started = serversNamed(name);
    if (client) jack_client_close(client);
    for (int pid : started)
        kill(pid, SIGTERM);
    EXPECT_NE(client, nullptr);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(waitFor([&] { return serversNamed(name).empty(); }, 3000ms));
    // The semaphore of the client, which the server killed under it leaves in /dev/shm.
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
        if (e.path().filename().string().find("_" + name + "_") != std::string::npos)
            std::filesystem::remove(e.path());
}

} // namespace
