// The ASIO back end against a real driver: the project's test driver (tests/asio_driver/),
// registered in this run's private Wine prefix, created by COM and called through its vtable,
// switching buffers from its own thread on a real clock. Each driver reads its configuration
// (channel types, rates, a call to fail, a check of the outputs) from an environment
// variable when it is initialised, so each case sets it before `init`. The driver's own
// figures are read from the loaded DLL.
#include "asio_rig_win32.h"
#include "rts_asio.h"
#include "test_asio_driver.h"

#include "ZT_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Mode = ZT_Rts::Mode;
namespace F = ZT_Rts_Format;

// ---- The host: what the process callback does and checks.

// Copies input 0 to every output through a float record, as the program's engine does, and
// checks that every channel points into the half of its own buffer-list entry.
struct Host {
    std::atomic<ZT_Rts_Asio*> device{nullptr};
    std::atomic<int> calls{0};
    std::atomic<int> badPointers{0};
    std::atomic<bool> freed{false};
    std::atomic<int> callsAfterFree{0};
    float record[8192] = {};

    void onCall() noexcept;
};
Host host;

void process() {
    host.onCall();
}

// Which half channel c uses, or -1 when it points at neither half of its entry.
int halfOf(const ZT_Rts::Chan* c, const ZT_Asio::BufferInfo& entry) {
    return c->data == entry.buffers[0] ? 0 : c->data == entry.buffers[1] ? 1 : -1;
}

void Host::onCall() noexcept {
    if (freed.load()) callsAfterFree.fetch_add(1);
    ZT_Rts_Asio* d = device.load();
    if (!d) return;
    int half = -2;
    std::int32_t entry = 0;
    for (ZT_Chain* list : {&d->inputs, &d->outputs})
        for (ZT_Chain_Item* i = list->first(); i != list->end(); i = i->next, ++entry) {
            const int h = halfOf(static_cast<ZT_Rts::Chan*>(i->data), d->bufferList[entry]);
            if (h < 0 || (half != -2 && h != half)) badPointers.fetch_add(1);
            half = h;
        }
    if (ZT_Rts::Chan* in = d->inputAt(0)) {
        ZT_Rts::Chan app("app", F::real(4, 32), in->frames);
        app.data = record;
        ZT_Rts::copyBuffer(&app, in);
        for (ZT_Chain_Item* i = d->outputs.first(); i != d->outputs.end(); i = i->next)
            ZT_Rts::copyBuffer(static_cast<ZT_Rts::Chan*>(i->data), &app);
    }
    calls.fetch_add(1);
}

// ---- Reports: every error report of the run goes here instead of a message box.

std::vector<std::string> reports;
int catchReport(const char* text, const char*) {
    reports.emplace_back(text);
    return 1;
}

// The six-line report of one site, without the build's date and time.
std::string reportOf(const char* message, int line, const char* proc) {
    return std::string("Error: ") + message + "\nFile: ZT/Rts/Asio\nLine: " + std::to_string(line) +
           "\nProc: " + proc + "\n";
}

// ---- The driver's figures, read from the loaded DLL.

VarnelTestAsioStats statsOf(int k) {
    VarnelTestAsioStats s = {};
    EXPECT_TRUE(varnelTestAsioStats(k, &s)) << "the test driver is not loaded";
    return s;
}

void resetStats(int k) {
    varnelTestAsioReset(k);
}

void configure(int k, const std::string& config) {
    varnelTestAsioConfigure(k, config.c_str());
}

void waitForCalls(int n, double seconds = 5.0) {
    for (int waited = 0; host.calls.load() < n && waited < seconds * 1000; ++waited)
        Sleep(1);
}

// ---- The fixture: two test drivers registered for the whole program; a fresh classInit
// (one instance per driver) for every case.

class Asio : public ::testing::Test {
protected:
    ZT_Rts_Asio* drivers[2] = {};

    static void SetUpTestSuite() {
        // The test stays in COM throughout, so that the driver's DLL stays loaded between
        // loads and its figures can be read after a driver is released.
        CoInitialize(nullptr);
        std::string error;
        ASSERT_TRUE(asioRigRegister(2, &error)) << error;
    }
    static void TearDownTestSuite() {
        asioRigUnregister();
        CoUninitialize();
    }

    void SetUp() override {
        reports.clear();
        ZT_set_message_hook(catchReport);
        configure(1, "");
        configure(2, "");
        host.device = nullptr;
        host.calls = 0;
        host.badPointers = 0;
        host.freed = false;
        host.callsAfterFree = 0;
        ZT_Chain_Item* before = ZT_Rts_Asio::instances.tail.prev;
        ASSERT_EQ(ZT_Rts_Asio::classInit(process), ZT_OK);
        int n = 0;
        for (ZT_Chain_Item* i = before->next; i != ZT_Rts_Asio::instances.end() && n < 2;
             i = i->next)
            drivers[n++] = static_cast<ZT_Rts_Asio*>(i->data);
        ASSERT_EQ(n, 2) << "the two registered drivers make two instances";
    }
    void TearDown() override {
        host.device = nullptr;
        for (ZT_Rts_Asio* d : drivers)
            delete d;
        ZT_set_message_hook(nullptr);
    }

    // Initialises driver k (1 or 2) with a configuration; the instance, or null.
    ZT_Rts_Asio* load(int k, const std::string& config) {
        configure(k, config);
        ZT_Rts_Asio* d = drivers[k - 1];
        return d->init() == ZT_OK ? d : nullptr;
    }
    // Runs mode `m` of d until `n` process calls came, then frees it.
    void stream(ZT_Rts_Asio* d, std::int32_t m, int n) {
        host.device = d;
        ASSERT_EQ(d->mode(d->modeAt(m)), ZT_OK) << (reports.empty() ? "" : reports[0]);
        waitForCalls(n);
        EXPECT_EQ(d->free(), ZT_OK);
        host.freed = true;
        EXPECT_GE(host.calls.load(), n);
    }
};

TEST_F(Asio, OneInstancePerDriverInTheListsOrder) {
    EXPECT_STREQ(drivers[0]->name, "Varnel Test ASIO");
    EXPECT_STREQ(drivers[1]->name, "Varnel Test ASIO 2");
    // Both also in the list of all instances, in the same order, after the wave instance.
    std::vector<std::string> names;
    for (ZT_Chain_Item* i = ZT_Rts_instances.first(); i != ZT_Rts_instances.end(); i = i->next)
        names.emplace_back(static_cast<ZT_Rts*>(i->data)->name);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "Varnel Test ASIO");
    EXPECT_EQ(names.back(), "Varnel Test ASIO 2");
    EXPECT_TRUE(reports.empty());
}

// ---- What init offers and mode builds, by the driver's layout.

struct Layout {
    const char* config;
    std::vector<const char*> modes;          // descriptions, in order
    std::vector<std::int32_t> inputNumbers;  // the driver's numbers of the offered inputs
    std::vector<std::int32_t> outputNumbers; // the same for outputs, after mode 0
};

class AsioLayouts : public Asio, public ::testing::WithParamInterface<Layout> {};

TEST_P(AsioLayouts, OfferTheChannelsWithAFormatInConsecutiveEntries) {
    const Layout& c = GetParam();
    ZT_Rts_Asio* d = load(1, c.config);
    ASSERT_NE(d, nullptr) << (reports.empty() ? "" : reports[0]);
    ASSERT_EQ(std::size_t(d->modes.count), c.modes.size());
    for (std::size_t i = 0; i < c.modes.size(); ++i) {
        const Mode* m = d->modeAt(std::int32_t(i));
        EXPECT_STREQ(m->description, c.modes[i]);
        EXPECT_EQ(m->frames, 256);
        EXPECT_EQ(m->bits, 32);
    }
    ASSERT_EQ(d->inputCount, std::int32_t(c.inputNumbers.size()));
    for (std::size_t j = 0; j < c.inputNumbers.size(); ++j) {
        auto* in = static_cast<ZT_Rts_Asio::Chan*>(d->inputAt(std::int32_t(j)));
        EXPECT_EQ(in->number, c.inputNumbers[j]);
        EXPECT_EQ(in->name, "In " + std::to_string(c.inputNumbers[j] + 1));
        EXPECT_EQ(in->frames, 256);
        EXPECT_EQ(d->bufferList[j].isInput, 1);
        EXPECT_EQ(d->bufferList[j].channelNum, c.inputNumbers[j]);
    }
    // Without a mode or a channel there is nothing to create.
    if (c.modes.empty() || c.inputNumbers.size() + c.outputNumbers.size() == 0) return;
    host.device = d;
    ASSERT_EQ(d->mode(d->modeAt(0)), ZT_OK) << (reports.empty() ? "" : reports[0]);
    ASSERT_EQ(d->outputCount, std::int32_t(c.outputNumbers.size()));
    for (std::size_t k = 0; k < c.outputNumbers.size(); ++k) {
        auto* out = static_cast<ZT_Rts_Asio::Chan*>(d->outputAt(std::int32_t(k)));
        EXPECT_EQ(out->number, c.outputNumbers[k]);
        EXPECT_EQ(out->name, "Out " + std::to_string(c.outputNumbers[k] + 1));
        const ZT_Asio::BufferInfo& e = d->bufferList[d->inputCount + k];
        EXPECT_EQ(e.isInput, 0);
        EXPECT_EQ(e.channelNum, c.outputNumbers[k]);
        EXPECT_TRUE(e.buffers[0] && e.buffers[1]);
    }
    waitForCalls(4);
    EXPECT_EQ(d->free(), ZT_OK);
    EXPECT_GE(host.calls.load(), 4);
    EXPECT_EQ(host.badPointers.load(), 0);
    EXPECT_EQ(std::size_t(d->outputs.count), 0u);
    // A second mode offers the same outputs again, skipped ones included.
    ASSERT_EQ(d->mode(d->modeAt(0)), ZT_OK);
    EXPECT_EQ(d->outputCount, std::int32_t(c.outputNumbers.size()));
    EXPECT_EQ(d->free(), ZT_OK);
    EXPECT_TRUE(reports.empty());
}

std::vector<std::int32_t> upTo(std::int32_t n) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

const char* const threeRates[] = {" 48.0 kHz, 32 bit, stereo", " 96.0 kHz, 32 bit, stereo",
                                  " 44.1 kHz, 32 bit, stereo"};

INSTANTIATE_TEST_SUITE_P(
    Drivers, AsioLayouts,
    ::testing::Values(
        // Two of each, at the driver's three rates, listed 48, 96, then 44.1 kHz.
        Layout{"", {threeRates[0], threeRates[1], threeRates[2]}, {0, 1}, {0, 1}},
        // 24 inputs and 8 outputs: 16 of the inputs are used; modes count them.
        Layout{"in=24x18;out=8x18;rates=48000", {" 48.0 kHz, 32 bit, 16 ch"}, upTo(16), upTo(8)},
        // All big-endian: nothing offered, the modes still listed.
        Layout{"in=2x2;out=2x3", {threeRates[0], threeRates[1], threeRates[2]}, {}, {}},
        // Only 44.1 kHz: one mode.
        Layout{"rates=44100", {" 44.1 kHz, 32 bit, stereo"}, {0, 1}, {0, 1}},
        // The first input's type is not offered: entry 0 serves the driver's channel 1; the
        // outputs skip a one-bit channel and keep the entries consecutive.
        Layout{"in=0,18;out=18,32,19;rates=96000", {" 96.0 kHz, 32 bit, stereo"}, {1}, {0, 2}},
        // Channels whose information cannot be read are skipped like those.
        Layout{"in=3x18;out=4x18;badinfo=i0,o1,o2;rates=48000",
               {" 48.0 kHz, 32 bit, trio"},
               {1, 2},
               {0, 3}},
        // A driver that accepts none of the rates lists no mode.
        Layout{"rates=22050", {}, {0, 1}, {}}));

// ---- The format word of every sample type.

struct TypeCase {
    int type;
    std::uint32_t format; // 0: not offered
};

class AsioTypes : public Asio, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(AsioTypes, FormatWordOfTheSampleType) {
    const TypeCase& c = GetParam();
    ZT_Rts_Asio* d = load(1, "in=" + std::to_string(c.type) + ";rates=48000");
    ASSERT_NE(d, nullptr);
    if (!c.format) {
        EXPECT_EQ(d->inputCount, 0);
        EXPECT_EQ(d->modeAt(0)->channels, 1); // the driver's count
        return;
    }
    ASSERT_EQ(d->inputCount, 1);
    EXPECT_EQ(d->inputAt(0)->format, c.format);
}

INSTANTIATE_TEST_SUITE_P(
    Types, AsioTypes,
    ::testing::Values(TypeCase{16, F::integer(2, 16)}, TypeCase{17, F::integer(3, 24)},
                      TypeCase{18, F::integer(4, 32)}, TypeCase{19, F::real(4, 32)},
                      TypeCase{20, F::real(8, 64)}, TypeCase{24, F::integer(4, 16, 16)},
                      TypeCase{25, F::integer(4, 18, 14)}, TypeCase{26, F::integer(4, 20, 12)},
                      TypeCase{27, F::integer(4, 24, 8)}, TypeCase{0, 0}, TypeCase{1, 0},
                      TypeCase{2, 0}, TypeCase{3, 0}, TypeCase{4, 0}, TypeCase{8, 0},
                      TypeCase{11, 0}, TypeCase{32, 0}, TypeCase{33, 0}, TypeCase{40, 0}));

// ---- End to end: the driver's signal in, through copyBuffer, into every output type; the
// driver compares each output half with its input, converted, after every switch.

class AsioLoopback : public Asio, public ::testing::WithParamInterface<int> {};

TEST_P(AsioLoopback, EveryOutputTypeGetsTheInputBitForBit) {
    const std::string config =
        "in=" + std::to_string(GetParam()) +
        ";out=16,17,18,19,20,24,25,26,27;check=1;via=19;frames=128;rates=48000";
    ZT_Rts_Asio* d = load(1, config);
    ASSERT_NE(d, nullptr);
    resetStats(1);
    stream(d, 0, 40);
    const VarnelTestAsioStats s = statsOf(1);
    EXPECT_GE(s.switches, 40);
    EXPECT_EQ(s.mismatches, 0) << "first at switch " << s.mismatchSwitch << ", output "
                               << s.mismatchChannel << ", frame " << s.mismatchFrame
                               << ": expected " << s.mismatchExpected << ", got " << s.mismatchGot;
    EXPECT_EQ(host.badPointers.load(), 0);
    // The host asks for plain buffer switches and says it is engine version 2.
    EXPECT_EQ(s.hostTimeInfo, 0);
    EXPECT_EQ(s.hostEngineVersion, 2);
}

INSTANTIATE_TEST_SUITE_P(InputTypes, AsioLoopback,
                         ::testing::Values(16, 17, 18, 19, 20, 24, 25, 26, 27));

// ---- Failures: each failing call shows its one report and answers ZT_ERROR_AUDIO.

enum class Phase { init, mode, free };

struct Failure {
    const char* call; // the driver's call told to fail
    Phase phase;
    const char* message;
    int line;
    const char* proc;
};

class AsioFailures : public Asio, public ::testing::WithParamInterface<Failure> {};

TEST_P(AsioFailures, ReportOnceAndAnswerAudioError) {
    const Failure& c = GetParam();
    configure(1, std::string("rates=48000;fail=") + c.call);
    ZT_Rts_Asio* d = drivers[0];
    const ZT_result initCode = d->init();
    ZT_result code = initCode;
    if (c.phase != Phase::init) {
        ASSERT_EQ(initCode, ZT_OK);
        host.device = d;
        code = d->mode(d->modeAt(0));
        if (c.phase == Phase::free) {
            ASSERT_EQ(code, ZT_OK);
            waitForCalls(2);
            code = d->free();
            host.freed = true;
        }
    }
    EXPECT_EQ(code, ZT_ERROR_AUDIO);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].substr(0, reportOf(c.message, c.line, c.proc).size()),
              reportOf(c.message, c.line, c.proc));
    // Whatever failed, the instance frees and exits cleanly and the driver goes.
    EXPECT_EQ(d->free(), ZT_OK);
    EXPECT_EQ(d->exit(), ZT_OK);
    EXPECT_EQ(host.callsAfterFree.load(), 0);
    EXPECT_EQ(statsOf(1).instances, 0);
    EXPECT_EQ(reports.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AsioFailures,
    ::testing::Values(
        Failure{"init", Phase::init, "ASIOInit", 185, "ZT_Rts_Asio::init"},
        Failure{"getChannels", Phase::init, "ASIOGetChannels", 190, "ZT_Rts_Asio::init"},
        Failure{"getBufferSize", Phase::init, "ASIOGetBufferSize", 197, "ZT_Rts_Asio::init"},
        Failure{"setSampleRate", Phase::mode, "ASIOSetSampleRate", 242, "ZT_Rts_Asio::mode"},
        Failure{"createBuffers", Phase::mode, "ASIOCreateBuffers", 291, "ZT_Rts_Asio::mode"},
        Failure{"start", Phase::mode, "ASIOStart", 296, "ZT_Rts_Asio::mode"},
        Failure{"stop", Phase::free, "ASIOStop", 309, "ZT_Rts_Asio::free"}));

TEST_F(Asio, UnreadableRatesAndChannelsAreSkippedWithoutAReport) {
    ZT_Rts_Asio* d = load(1, "fail=canSampleRate,getChannelInfo");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::size_t(d->modes.count), 0u);
    EXPECT_EQ(std::size_t(d->inputs.count), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Asio, AnUninstalledDriverFailsItsInitWithAReport) {
    ZT_Rts_Asio stray("No Such ASIO Driver");
    EXPECT_EQ(stray.init(), ZT_ERROR_AUDIO);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(reportOf("ASIOInit", 185, "ZT_Rts_Asio::init"), 0), 0u);
    EXPECT_EQ(stray.mode(nullptr), ZT_ERROR_AUDIO_CANNOT_OPEN);
}

// ---- The lifecycle.

TEST_F(Asio, FreeDisposesTheBuffersSoThatModeWorksAgain) {
    ZT_Rts_Asio* d = load(1, "rates=48000,96000");
    ASSERT_NE(d, nullptr);
    resetStats(1);
    stream(d, 0, 3);
    host.freed = false;
    host.calls = 0;
    stream(d, 1, 3);
    const VarnelTestAsioStats s = statsOf(1);
    EXPECT_EQ(s.calls[varnelTestAsioCreateBuffers], 2);
    EXPECT_EQ(s.calls[varnelTestAsioDisposeBuffers], 2);
    EXPECT_EQ(s.calls[varnelTestAsioStop], 2);
    EXPECT_EQ(s.lastRate, 96000.0);
    EXPECT_EQ(s.callsAfterStop, 0);
    // exit releases the driver: its object is gone.
    EXPECT_EQ(d->exit(), ZT_OK);
    EXPECT_EQ(statsOf(1).instances, 0);
    EXPECT_EQ(std::size_t(d->modes.count) + std::size_t(d->inputs.count) +
                  std::size_t(d->outputs.count),
              0u);
}

TEST_F(Asio, ModeRefusesWhileStreamingAndForeignModes) {
    ZT_Rts_Asio* d = load(1, "rates=48000,96000");
    ASSERT_NE(d, nullptr);
    ZT_Rts::Mode foreign(48000, 256, 32, 2);
    EXPECT_EQ(d->mode(&foreign), ZT_ERROR_AUDIO_CANNOT_OPEN);
    EXPECT_EQ(d->mode(nullptr), ZT_ERROR_AUDIO_CANNOT_OPEN);
    host.device = d;
    ASSERT_EQ(d->mode(d->modeAt(0)), ZT_OK);
    EXPECT_EQ(d->mode(d->modeAt(1)), ZT_ERROR_AUDIO);
    EXPECT_EQ(d->init(), ZT_ERROR_AUDIO);
    waitForCalls(3);
    EXPECT_EQ(d->free(), ZT_OK);
    EXPECT_GE(host.calls.load(), 3);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Asio, OneDriverAtATime) {
    ZT_Rts_Asio* a = load(1, "rates=48000");
    ASSERT_NE(a, nullptr);
    ZT_Rts_Asio* b = load(2, "rates=96000");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ZT_Rts_Asio::currentInstance.load(), b);
    EXPECT_EQ(statsOf(1).instances, 0) << "loading the second driver released the first";
    EXPECT_EQ(a->mode(a->modeAt(0)), ZT_ERROR_AUDIO_CANNOT_OPEN);
    // While b streams, a cannot take the driver away.
    host.device = b;
    ASSERT_EQ(b->mode(b->modeAt(0)), ZT_OK);
    EXPECT_EQ(a->init(), ZT_ERROR_AUDIO);
    waitForCalls(3);
    EXPECT_EQ(b->free(), ZT_OK);
    // Once stopped, a loads its driver again and streams.
    host.calls = 0;
    ASSERT_EQ(a->init(), ZT_OK);
    EXPECT_EQ(statsOf(2).instances, 0);
    stream(a, 0, 3);
    EXPECT_TRUE(reports.empty());
}

// ---- The calls themselves, many times: on 32-bit Windows the driver's methods take `this`
// in a register and pop their doubles and pointers; a wrong convention faults or garbles.

TEST_F(Asio, ManyCallsWithDoubleAndPointerArgumentsArriveIntact) {
    ZT_Rts_Asio* d = load(1, "in=3x18;out=2x19;rates=44100,48000");
    ASSERT_NE(d, nullptr);
    resetStats(1);
    const int rounds = 20000;
    long wrong = 0;
    std::int64_t channelSum = 0;
    for (int i = 0; i < rounds; ++i) {
        const double rate = i % 2 ? 48000.0 : 22050.0 + i;
        const ZT_Asio::Error e = ZT_Asio::canSampleRate(rate);
        wrong += (i % 2 ? e != ZT_Asio::ok : e != ZT_Asio::noClock);
        ZT_Asio::ChannelInfo info = {};
        info.channel = i % 3;
        info.isInput = 1;
        channelSum += info.channel;
        wrong += ZT_Asio::getChannelInfo(info) != ZT_Asio::ok || info.type != 18 ||
                 std::string(info.name) != "In " + std::to_string(i % 3 + 1);
        std::int32_t in = 0, out = 0;
        wrong += ZT_Asio::getChannels(in, out) != ZT_Asio::ok || in != 3 || out != 2;
        std::int32_t mn = 0, mx = 0, pref = 0, gran = -5;
        wrong += ZT_Asio::getBufferSize(mn, mx, pref, gran) != ZT_Asio::ok || mn != 256 ||
                 mx != 256 || pref != 256 || gran != 0;
    }
    EXPECT_EQ(wrong, 0);
    const VarnelTestAsioStats s = statsOf(1);
    EXPECT_EQ(s.calls[varnelTestAsioCanSampleRate], rounds);
    EXPECT_EQ(s.calls[varnelTestAsioGetChannelInfo], rounds);
    EXPECT_EQ(s.channelInfoSum, channelSum);
    EXPECT_EQ(s.lastRate, 48000.0);
}

// ---- Stopping while the driver's thread switches buffers, a thousand times: no process
// call after free returns, from a driver that waits for its thread in stop and from one
// that does not.

class AsioStops : public Asio, public ::testing::WithParamInterface<const char*> {};

TEST_P(AsioStops, NoSwitchAfterFreeReturns) {
    ZT_Rts_Asio* d = load(1, std::string("frames=32;rates=96000") + GetParam());
    ASSERT_NE(d, nullptr);
    host.device = d;
    int failures = 0;
    for (int i = 0; i < 1000 && failures == 0; ++i) {
        host.freed = false;
        const int before = host.calls.load();
        failures += d->mode(d->modeAt(0)) != ZT_OK;
        // Stop at once, or after one switch began, so that stops meet switches in progress.
        if (i % 2) waitForCalls(before + 1, 0.05);
        failures += d->free() != ZT_OK;
        host.freed = true;
        Sleep(i % 50 == 0 ? 2 : 0); // a switch that outlives free would show here
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(host.callsAfterFree.load(), 0);
    EXPECT_GT(host.calls.load(), 400);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, AsioStops, ::testing::Values("", ";lazystop=1"),
                         [](const auto& info) {
                             return std::string(*info.param ? "Lazy" : "Waiting");
                         });

} // namespace
