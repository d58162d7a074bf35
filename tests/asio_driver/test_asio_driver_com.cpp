// The project's test ASIO driver as a host meets it: registered in both registry views of
// this run's Wine prefix (asio_rig_win32.h, or tests/rigs/asio-register.sh when
// VARNEL_TEST_ASIO_REGISTERED is set), created through COM, and every slot called through the
// vtable and checked, on i686 with its stdcall and thiscall conventions for real. The running
// stream's cases are in test_asio_driver_stream.cpp.
#include "asio_rig_win32.h"
#include "asio_test_host.h"

#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

using namespace ZT_Asio;
using AsioTest::load;

// Registration and COM for the whole program, on the main thread (an apartment thread, as
// drivers expect).
class AsioEnvironment : public testing::Environment {
public:
    // A fatal failure here keeps googletest from running any test, so no case runs without COM or
    // the registration.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        std::string error;
        // When the variable is set, the drivers were registered before the program started and the
        // registry is left as it is.
        if (!std::getenv("VARNEL_TEST_ASIO_REGISTERED")) {
            ASSERT_TRUE(asioRigRegister(varnelTestAsioDrivers, &error)) << error;
        }
    }
    void TearDown() override { CoUninitialize(); }
};
// Initialised before main, so that googletest knows the environment when the run begins.
// googletest owns the object and deletes it.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AsioEnvironment);

// Reads one string from the chosen registry view; a null name reads the key's default value. A
// missing key or value comes back as a marker text, so a failed comparison prints which of the two
// was absent.
std::string readString(REGSAM view, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return "<no key>";
    char value[512] = {};
    // One byte is held back and the array starts as zeros, so the text is terminated even if the
    // stored string is not. A value over 511 bytes makes the query fail and reads as "<no value>".
    DWORD size = sizeof value - 1, type = 0;
    const LONG r =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_SZ ? value : "<no value>";
}

// Both views list every driver and name the DLL of their own bitness.
TEST(Registered, BothViewsNameTheirOwnDll) {
    for (int k = 1; k <= varnelTestAsioDrivers; ++k)
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            const std::string asio = std::string("SOFTWARE\\ASIO\\") + varnelTestAsioName(k);
            const std::string cls =
                std::string("SOFTWARE\\Classes\\CLSID\\") + varnelTestAsioClsidText(k);
            const char* bits = view == KEY_WOW64_32KEY ? "32" : "64";
            EXPECT_EQ(readString(view, asio, "CLSID"), varnelTestAsioClsidText(k)) << bits;
            EXPECT_EQ(readString(view, asio, "Description"), varnelTestAsioName(k)) << bits;
            EXPECT_EQ(readString(view, cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
            // Builds VARNEL_TEST_ASIO_DLL32 or VARNEL_TEST_ASIO_DLL64, which must hold the path of
            // that DLL. The registered path is the default value of InprocServer32, hence the null
            // name below.
            const std::string dll = std::string("VARNEL_TEST_ASIO_DLL") + bits;
            EXPECT_EQ(readString(view, cls + "\\InprocServer32", nullptr),
                      asioRigWindowsPath(std::getenv(dll.c_str())))
                << bits;
        }
}

// A Release that answers 0 shows that creation left exactly one reference. COM does not unload a
// DLL at the last Release, so its figures can still be read afterwards.
TEST(Registered, EveryDriverIsCreatedAndFreed) {
    for (int k = 1; k <= varnelTestAsioDrivers; ++k) {
        ZT_Asio::Driver* d = load(k, nullptr);
        ASSERT_NE(d, nullptr);
        // The slot fills all 32 bytes, so a smaller array would be overrun.
        char name[32] = {};
        d->getDriverName(name);
        EXPECT_STREQ(name, varnelTestAsioName(k));
        EXPECT_EQ(d->Release(), 0u);
        EXPECT_EQ(AsioTest::stats(k).instances, 0);
    }
}

// A view naming the DLL of the other bitness: COM cannot load it into this process.
TEST(Registry, TheOtherBitnessIsRefused) {
    // A 64-bit build takes the 32-bit DLL and a 32-bit build the 64-bit one.
    const std::string other = asioRigWindowsPath(
        std::getenv(sizeof(void*) == 8 ? "VARNEL_TEST_ASIO_DLL32" : "VARNEL_TEST_ASIO_DLL64"));
    const std::string key =
        std::string("SOFTWARE\\Classes\\CLSID\\") + varnelTestAsioClsidText(4) + "\\InprocServer32";
    // No view flag is given, so the write goes to the view of this process, the one COM reads when
    // it creates the driver here. The size counts the terminating zero, as REG_SZ wants.
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, other.c_str(),
                              static_cast<DWORD>(other.size() + 1)),
              ERROR_SUCCESS);
    // Starts as a success, so the expected failure code must have been written by create.
    HRESULT r = S_OK;
    ZT_Asio::Driver* d = AsioTest::create(4, &r);
    EXPECT_EQ(d, nullptr);
    // HRESULT is signed and failures are negative; the cast lets the code be compared with an
    // unsigned constant.
    EXPECT_EQ(static_cast<unsigned long>(r), 0x80070005ul);
    if (d) d->Release();
    std::string error;
    // Puts driver 4's path back. Without it the later tests that load driver 4 would fail, and the
    // creation below shows that the repair worked.
    ASSERT_TRUE(asioRigRegister(varnelTestAsioDrivers, &error)) << error;
    d = AsioTest::create(4, &r);
    ASSERT_NE(d, nullptr) << std::hex << r;
    EXPECT_EQ(d->Release(), 0u);
}

TEST(Driver, IdentityAndReferences) {
    ZT_Asio::Driver* d = load(2, nullptr);
    ASSERT_NE(d, nullptr);
    void* p = nullptr;
    EXPECT_EQ(d->QueryInterface(IID_IUnknown, &p), S_OK);
    // The IUnknown answer and the driver pointer must be the same address, since COM tells objects
    // apart by it.
    EXPECT_EQ(p, static_cast<void*>(d));
    const GUID own = varnelTestAsioClsid(2), other = varnelTestAsioClsid(3);
    EXPECT_EQ(d->QueryInterface(own, &p), S_OK);
    EXPECT_EQ(d->QueryInterface(other, &p), E_NOINTERFACE);
    // p still held the pointer from the call before, so this shows that a refusal clears the
    // result.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(d->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(d->AddRef(), 4u); // CoCreateInstance's, the two answers, this one
    EXPECT_EQ(d->Release(), 3u);
    EXPECT_EQ(d->Release(), 2u);
    // One reference is left, so the object must still be alive for the calls that follow.
    EXPECT_EQ(d->Release(), 1u);
    EXPECT_EQ(AsioTest::stats(2).instances, 1);
    EXPECT_EQ(d->getDriverVersion(), 1);
    // Filled beforehand, so that an empty text proves the slot wrote it: a successful init clears
    // the message.
    char text[124] = "stale";
    d->getErrorMessage(text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(d->Release(), 0u);
    EXPECT_EQ(AsioTest::stats(2).instances, 0);
}

// A configuration and what the slots then answer.
struct ConfigCase {
    // Null stands for no configuration, so the defaults are expected.
    const char* config;
    std::vector<int> inTypes, outTypes;
    int frames;
    // The order matters: the first accepted rate must be the current one after loading, and the
    // last is the one still set when the refused rates are tried.
    std::vector<double> accepted, refused;
};

TEST(Driver, ConfigurationShowsInTheSlots) {
    // The lists are the expanded form of each text: 3x16,19 means four inputs of types 16, 16, 16
    // and 19, and 0x18 means no inputs at all. A key left out keeps its default, so the last case
    // still has 256 frames.
    const ConfigCase cases[] = {
        {nullptr, {18, 18}, {18, 18}, 256, {44100, 48000, 96000}, {22050, 88200, 0}},
        {"in=3x16,19;out=1x20,2x2,27;frames=64;rates=48000",
         {16, 16, 16, 19},
         {20, 2, 2, 27},
         64,
         {48000},
         {44100, 96000}},
        {"in=0x18;out=8x17;rates=96000,44100;frames=1024",
         {},
         std::vector<int>(8, 17),
         1024,
         {96000, 44100},
         {48000}},
        {"in=0,1,2,3,4,8,9,10,11;out=24,25,26,32,33,40",
         {0, 1, 2, 3, 4, 8, 9, 10, 11},
         {24, 25, 26, 32, 33, 40},
         256,
         {44100},
         {}},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "defaults");
        ZT_Asio::Driver* d = load(1, c.config);
        ASSERT_NE(d, nullptr);
        // The start values differ from the right answers, so a result the slot never wrote is
        // noticed: the granularity must change from 7 to 0.
        std::int32_t ins = -1, outs = -1, mn = 0, mx = 0, pref = 0, gran = 7, li = 0, lo = 0;
        EXPECT_EQ(d->getChannels(&ins, &outs), ok);
        EXPECT_EQ(ins, static_cast<std::int32_t>(c.inTypes.size()));
        EXPECT_EQ(outs, static_cast<std::int32_t>(c.outTypes.size()));
        EXPECT_EQ(d->getBufferSize(&mn, &mx, &pref, &gran), ok);
        EXPECT_EQ(mn, c.frames);
        EXPECT_EQ(mx, c.frames);
        EXPECT_EQ(pref, c.frames);
        EXPECT_EQ(gran, 0);
        EXPECT_EQ(d->getLatencies(&li, &lo), ok);
        EXPECT_EQ(li, c.frames);
        // The loop value is also the isInput flag: 0 walks the outputs, 1 the inputs.
        for (int input = 0; input < 2; ++input) {
            const std::vector<int>& types = input ? c.inTypes : c.outTypes;
            for (std::size_t i = 0; i < types.size(); ++i) {
                // The two 9s and the -1 are there to be overwritten. No buffers exist yet, so
                // every channel must come back inactive.
                ChannelInfo info{static_cast<std::int32_t>(i), input, 9, 9, -1, {}};
                EXPECT_EQ(d->getChannelInfo(&info), ok);
                EXPECT_EQ(info.type, types[i]);
                EXPECT_EQ(info.isActive, 0);
                EXPECT_EQ(std::string(info.name), (input ? "In " : "Out ") + std::to_string(i + 1));
            }
        }
        double rate = 0;
        EXPECT_EQ(d->getSampleRate(&rate), ok);
        // Read before any setSampleRate, so this is the rate that init chose.
        EXPECT_EQ(rate, c.accepted[0]);
        for (double r : c.accepted) {
            EXPECT_EQ(d->canSampleRate(r), ok) << r;
            EXPECT_EQ(d->setSampleRate(r), ok) << r;
            EXPECT_EQ(d->getSampleRate(&rate), ok);
            EXPECT_EQ(rate, r);
        }
        for (double r : c.refused) {
            EXPECT_EQ(d->canSampleRate(r), noClock) << r;
            EXPECT_EQ(d->setSampleRate(r), noClock) << r;
            EXPECT_EQ(d->getSampleRate(&rate), ok);
            // A refused rate must not disturb the current one: with the defaults 96000 was set
            // last and stays after 22050, 88200 and 0 are turned down.
            EXPECT_EQ(rate, c.accepted.back());
        }
        EXPECT_EQ(d->Release(), 0u);
    }
}

TEST(Driver, MalformedConfigurationFailsInit) {
    // Each text breaks one rule. Type 99 is outside 0 to 40, x18 lacks its channel count, volume
    // is no known key, and the last has no equals sign. Type 5 lies inside the range and is
    // refused all the same.
    for (const char* config : {"in=2x99", "in=x18", "out=5", "frames=0", "rates=", "rates=4x",
                               "fail=nothing", "badinfo=q1", "check=yes", "volume=3", "in"}) {
        // Configured and created by hand, so that init's own answer can be checked.
        AsioTest::configure(1, config);
        ZT_Asio::Driver* d = AsioTest::create(1);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->init(nullptr), 0) << config;
        char text[124] = {};
        d->getErrorMessage(text);
        // Only the fixed part of the message is looked for, since the rest depends on the setting.
        EXPECT_NE(std::strstr(text, "bad test driver setting"), nullptr) << config << ": " << text;
        EXPECT_EQ(d->Release(), 0u);
    }
}

// Each failing call answers hwMalfunction and leaves the others working.
TEST(Driver, ToldToFailEachCall) {
    using Call = std::function<Error(ZT_Asio::Driver*)>;
    std::vector<std::unique_ptr<AsioTest::HostState>> hosts; // outlive their drivers
    const auto make = [&](ZT_Asio::Driver* d) {
        // Each state is a separate heap object, so its address holds while the vector grows.
        hosts.push_back(std::make_unique<AsioTest::HostState>());
        return AsioTest::createAll(d, *hosts.back());
    };
    std::int32_t a, b, c, e;
    double r;
    ChannelInfo info{0, 1, 0, 0, 0, {}};
    // Calls that need buffers or a running stream prepare them first. If the preparation fails,
    // the lambda answers invalidMode or ok, never hwMalfunction, so a broken preparation cannot
    // pass for the expected failure.
    const std::pair<const char*, Call> cases[] = {
        {"getChannels", [&](ZT_Asio::Driver* d) { return d->getChannels(&a, &b); }},
        {"getBufferSize", [&](ZT_Asio::Driver* d) { return d->getBufferSize(&a, &b, &c, &e); }},
        {"canSampleRate", [](ZT_Asio::Driver* d) { return d->canSampleRate(48000); }},
        {"setSampleRate", [](ZT_Asio::Driver* d) { return d->setSampleRate(48000); }},
        {"getChannelInfo", [&](ZT_Asio::Driver* d) { return d->getChannelInfo(&info); }},
        {"createBuffers", [&](ZT_Asio::Driver* d) { return make(d); }},
        {"start", [&](ZT_Asio::Driver* d) { return make(d) == ok ? d->start() : invalidMode; }},
        {"stop",
         [&](ZT_Asio::Driver* d) { return make(d) == ok && d->start() == ok ? d->stop() : ok; }},
        {"disposeBuffers",
         [&](ZT_Asio::Driver* d) { return make(d) == ok ? d->disposeBuffers() : ok; }},
    };
    for (const auto& [name, call] : cases) {
        const std::string config = std::string("fail=") + name;
        ZT_Asio::Driver* d = load(1, config.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(call(d), hwMalfunction) << name;
        // A slot with no failure of its own, called to show that the driver still works after the
        // failed call.
        EXPECT_EQ(d->getSampleRate(&r), ok) << name;
        // Left out for getChannels, which would only fail again.
        if (std::strcmp(name, "getChannels") != 0) {
            EXPECT_EQ(d->getChannels(&a, &b), ok) << name;
        }
        // Some cases end with buffers still in place, for instance after a failed start; the last
        // Release must cope with that and still free the object.
        EXPECT_EQ(d->Release(), 0u) << name;
    }
    // Apart from the table because init answers 0 with a fixed message instead of an error code.
    AsioTest::configure(1, "fail=init");
    ZT_Asio::Driver* d = AsioTest::create(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->init(nullptr), 0);
    char text[124] = {};
    d->getErrorMessage(text);
    EXPECT_STREQ(text, "test driver told to fail init");
    EXPECT_EQ(d->Release(), 0u);
}

TEST(Driver, ChannelInfoChecksItsChannel) {
    ZT_Asio::Driver* d = load(3, "in=2x18;out=4x18;badinfo=i0,o3");
    ASSERT_NE(d, nullptr);
    // Input 0 and output 3 are refused by badinfo; input 2 and output 4 are one past the end.
    // Output 0 must still work, which shows that i0 touches the inputs alone.
    const struct {
        std::int32_t channel;
        Bool isInput;
        Error expected;
    } cases[] = {{0, 1, invalidParameter},
                 {1, 1, ok},
                 {2, 1, invalidParameter},
                 {-1, 1, invalidParameter},
                 {0, 0, ok},
                 {2, 0, ok},
                 {3, 0, invalidParameter},
                 {4, 0, invalidParameter}};
    // Cleared after loading, so that only the calls below are counted.
    AsioTest::reset(3);
    std::int64_t sum = 0;
    for (const auto& c : cases) {
        ChannelInfo info{c.channel, c.isInput, 0, 0, 0, {}};
        EXPECT_EQ(d->getChannelInfo(&info), c.expected) << c.channel << " " << c.isInput;
        // Refused channels are summed as well: 0 + 1 + 2 - 1 + 0 + 2 + 3 + 4 = 11.
        sum += c.channel;
    }
    EXPECT_EQ(d->getChannelInfo(nullptr), invalidParameter);
    EXPECT_EQ(AsioTest::stats(3).channelInfoSum, sum);
    // Eight calls from the table and the null one. The null call is counted but adds nothing to
    // the sum.
    EXPECT_EQ(AsioTest::stats(3).calls[varnelTestAsioGetChannelInfo], 9);
    EXPECT_EQ(d->Release(), 0u);
}

// Null pointers, clock sources, future and the slots that do little.
TEST(Driver, OtherSlotsAndNullPointers) {
    ZT_Asio::Driver* d = load(1, nullptr);
    ASSERT_NE(d, nullptr);
    std::int32_t a = 0;
    EXPECT_EQ(d->getChannels(nullptr, &a), invalidParameter);
    EXPECT_EQ(d->getChannels(&a, nullptr), invalidParameter);
    EXPECT_EQ(d->getLatencies(&a, nullptr), invalidParameter);
    EXPECT_EQ(d->getBufferSize(&a, &a, &a, nullptr), invalidParameter);
    EXPECT_EQ(d->getSampleRate(nullptr), invalidParameter);
    EXPECT_EQ(d->getClockSources(nullptr, &a), invalidParameter);
    Samples position{7, 7};
    TimeStamp time{7, 7};
    // The stream is stopped here too, yet the null pointer decides the answer, because pointers
    // are checked first.
    EXPECT_EQ(d->getSamplePosition(nullptr, &time), invalidParameter);
    EXPECT_EQ(d->getSamplePosition(&position, &time), spNotAdvancing);
    ClockSource sources[3] = {};
    // Room for three entries goes in, and the number written, 1, comes back in the same variable.
    std::int32_t n = 3;
    EXPECT_EQ(d->getClockSources(sources, &n), ok);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(sources[0].name, "Internal");
    EXPECT_EQ(sources[0].isCurrentSource, 1);
    n = 0;
    EXPECT_EQ(d->getClockSources(sources, &n), invalidParameter);
    EXPECT_EQ(d->setClockSource(0), ok);
    EXPECT_EQ(d->setClockSource(1), invalidParameter);
    EXPECT_EQ(d->controlPanel(), ok);
    EXPECT_EQ(d->future(10, nullptr), success); // can time info
    EXPECT_EQ(d->future(11, nullptr), notPresent);
    EXPECT_EQ(d->future(0x24042012, &a), notPresent);
    EXPECT_EQ(d->outputReady(), notPresent);
    EXPECT_EQ(d->start(), invalidMode); // no buffers yet
    EXPECT_EQ(d->disposeBuffers(), invalidMode);
    // Unlike start and disposeBuffers, stop is accepted when there is nothing to stop.
    EXPECT_EQ(d->stop(), ok);
    EXPECT_EQ(d->Release(), 0u);
}

TEST(Driver, CreateBuffersChecksItsList) {
    ZT_Asio::Driver* d = load(1, "in=2x18;out=2x19;frames=128");
    ASSERT_NE(d, nullptr);
    // noSwitch is a good set of callbacks with a single one missing, so only that can be the
    // reason for the refusal.
    Callbacks cb = AsioTest::callbacks, noSwitch = cb;
    noSwitch.bufferSwitch = nullptr;
    AsioTest::HostState h;
    // ASIO callbacks carry no context argument, so they find their state through this pointer. It
    // must be set before createBuffers, which already asks the host questions.
    AsioTest::host = &h;
    const struct {
        std::vector<BufferInfo> list;
        std::int32_t frames;
        Callbacks* callbacks;
    } bad[] = {
        {{{1, 2, {}}}, 128, &cb},             // no input 2
        {{{0, -1, {}}}, 128, &cb},            // negative channel
        {{{1, 0, {}}, {1, 0, {}}}, 128, &cb}, // twice the same
        {{{1, 0, {}}}, 256, &cb},             // not the buffer size
        {{{1, 0, {}}}, 128, nullptr},
        {{{1, 0, {}}}, 128, &noSwitch},
        {{}, 128, &cb},
        {std::vector<BufferInfo>(5, BufferInfo{0, 0, {}}), 128, &cb}, // more than there are
    };
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        // A copy, because the table is const and createBuffers takes a list it can write buffer
        // pointers into.
        std::vector<BufferInfo> list = bad[i].list;
        EXPECT_EQ(d->createBuffers(list.empty() ? nullptr : list.data(),
                                   static_cast<std::int32_t>(list.size()), bad[i].frames,
                                   bad[i].callbacks),
                  invalidParameter)
            << "case " << i;
    }
    // A refused list must be turned down before the host is asked anything.
    EXPECT_EQ(h.messages[selectorSupported], 0);
    // Inputs and outputs are mixed and out of order, and output 0 is left out, so the list need
    // not follow the channel numbers.
    BufferInfo list[3] = {{1, 1, {}}, {0, 0, {}}, {0, 1, {}}};
    ASSERT_EQ(d->createBuffers(list, 3, 128, &cb), ok);
    for (const BufferInfo& b : list) {
        EXPECT_NE(b.buffers[0], nullptr);
        EXPECT_NE(b.buffers[1], nullptr);
        EXPECT_NE(b.buffers[0], b.buffers[1]);
    }
    // The first entry is input 1 of type 18, with four bytes per sample, so its second half starts
    // 512 bytes after the first.
    EXPECT_EQ(static_cast<char*>(list[0].buffers[1]) - static_cast<char*>(list[0].buffers[0]),
              128 * 4);
    // Output 1 is the third entry of the list, so it must now be reported as active.
    ChannelInfo info{1, 0, 0, 0, 0, {}};
    EXPECT_EQ(d->getChannelInfo(&info), ok);
    EXPECT_EQ(info.isActive, 1);
    EXPECT_EQ(h.messages[selectorSupported], 2);
    EXPECT_EQ(h.messages[engineVersion], 1);
    EXPECT_EQ(h.messages[supportsTimeInfo], 1);
    EXPECT_EQ(AsioTest::stats(1).hostEngineVersion, 2);
    // Buffers that exist must be disposed of before new ones can be made; the refused call leaves
    // them for disposeBuffers below.
    EXPECT_EQ(d->createBuffers(list, 3, 128, &cb), invalidMode);
    EXPECT_EQ(d->disposeBuffers(), ok);
    EXPECT_EQ(d->Release(), 0u);
}

// Many calls with double and pointer arguments, each seen right by the driver: an argument
// taken from the wrong place (a wrong calling convention) shows in its figures or crashes.
TEST(Driver, HundredThousandMixedCalls) {
    ZT_Asio::Driver* d = load(4, "in=3x18;out=5x18;rates=44100,48000");
    ASSERT_NE(d, nullptr);
    // Cleared after loading, so that the driver's counts can equal the test's own tally.
    AsioTest::reset(4);
    // A fixed seed gives the same calls in every run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::int64_t counted[varnelTestAsioSlots] = {}, sum = 0;
    // The test's copy of the driver's rate: the first configured one at first, then each rate that
    // setSampleRate accepts.
    double current = 44100;
    for (int i = 0; i < 100000; ++i) {
        const unsigned pick = random() % 6;
        // For the two rate slots about half the draws are an accepted rate. The others are a
        // 32-bit number divided by 128, so below 33554432 and often with a fraction, which fills
        // both words of the double and shows up a swapped or shifted half.
        const double r = pick < 2 && random() % 2 ? (random() % 2 ? 44100.0 : 48000.0)
                                                  : std::ldexp(double(random()), -7);
        std::int32_t a, b, c, e;
        double got = 0;
        Samples p;
        TimeStamp t;
        // Channels run from -2 to 6, past both ends of the three inputs and five outputs.
        ChannelInfo info{
            static_cast<std::int32_t>(random() % 9) - 2, int(random() % 2), 0, 0, 0, {}};
        // The two rate slots break, to reach the check of the rate after the switch. The others
        // continue with the next round, since they pass no rate.
        switch (pick) {
        case 0:
            // The expected answer is worked out from r itself, so it holds even if a random value
            // happens to hit an accepted rate.
            ASSERT_EQ(d->canSampleRate(r), r == 44100 || r == 48000 ? ok : noClock) << r;
            ++counted[varnelTestAsioCanSampleRate];
            break;
        case 1:
            ASSERT_EQ(d->setSampleRate(r), r == 44100 || r == 48000 ? ok : noClock) << r;
            if (r == 44100 || r == 48000) current = r;
            ++counted[varnelTestAsioSetSampleRate];
            break;
        case 2:
            ASSERT_EQ(d->getSampleRate(&got), ok);
            ASSERT_EQ(got, current);
            ASSERT_EQ(AsioTest::stats(4).lastPointer, reinterpret_cast<std::intptr_t>(&got));
            ++counted[varnelTestAsioGetSampleRate];
            continue;
        case 3:
            ASSERT_EQ(d->getBufferSize(&a, &b, &c, &e), ok);
            // The fourth pointer is the one kept, so all the arguments before it must have been
            // laid out correctly.
            ASSERT_EQ(AsioTest::stats(4).lastPointer, reinterpret_cast<std::intptr_t>(&e));
            ++counted[varnelTestAsioGetBufferSize];
            continue;
        case 4:
            // The answer is not checked here, as many channels are out of range. What counts is
            // that the number arrived, which the sum shows at the end.
            d->getChannelInfo(&info);
            sum += info.channel;
            ++counted[varnelTestAsioGetChannelInfo];
            continue;
        default:
            ASSERT_EQ(d->getSamplePosition(&p, &t), spNotAdvancing);
            ASSERT_EQ(AsioTest::stats(4).lastPointer, reinterpret_cast<std::intptr_t>(&t));
            ++counted[varnelTestAsioGetSamplePosition];
            continue;
        }
        // Compared exactly: the driver must have received the very same double, accepted or not.
        ASSERT_EQ(AsioTest::stats(4).lastRate, r);
    }
    const VarnelTestAsioStats s = AsioTest::stats(4);
    EXPECT_EQ(s.channelInfoSum, sum);
    for (int slot : {varnelTestAsioCanSampleRate, varnelTestAsioSetSampleRate,
                     varnelTestAsioGetSampleRate, varnelTestAsioGetBufferSize,
                     varnelTestAsioGetChannelInfo, varnelTestAsioGetSamplePosition}) {
        // Six slots share 100000 calls, about 16667 each, so more than 10000 shows that the mix
        // reached every one of them.
        EXPECT_GT(counted[slot], 10000) << "slot " << slot;
        EXPECT_EQ(s.calls[slot], counted[slot]) << "slot " << slot;
    }
    EXPECT_EQ(d->Release(), 0u);
}

} // namespace
