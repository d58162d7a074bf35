// `varnel devices` and `varnel live` on an ASIO driver, as a user runs them on Windows: the
// project's test driver registered in this run's Wine prefix, and varnel.exe started as a
// process of its own in the same prefix. End to end, the driver plays a known 16-bit signal
// on its input in a given sample type and records what comes back on its outputs; that is
// compared with the plug-in's output for the same signal, as `varnel render` makes it: exactly
// where the output type is a float, within the type's last step where it is an integer.
#include "asio_rig_win32.h"
#include "plugin_fixture.h"
#include "test_asio_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

// A folder of this run's own in the prefix's temporary folder.
std::string tempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string dir =
        std::string(base) + "varnel-live-asio-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

HANDLE inheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// varnel.exe with a command line; waits at most a minute.
Outcome varnel(const std::string& arguments) {
    static const std::string program = asioRigWindowsPath(VARNEL_PROGRAM);
    static const std::string dir = tempFolder();
    // Files of each run's own: a service process that the program's first use of COM
    // starts may inherit its handles and keep the last run's files open.
    static int runs = 0;
    const std::string n = std::to_string(++runs);
    const std::string outPath = dir + "\\out" + n + ".txt", errPath = dir + "\\err" + n + ".txt";
    HANDLE out = inheritableFile(outPath), err = inheritableFile(errPath);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    std::string line = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION pi = {};
    Outcome r;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &r.status);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    // The program writes its text streams with CRLF.
    for (auto [text, path] : {std::pair{&r.out, &outPath}, std::pair{&r.err, &errPath}}) {
        *text = slurp(*path);
        std::erase(*text, '\r');
    }
    return r;
}

void configure(const std::string& config) {
    varnelTestAsioConfigure(1, config.c_str());
}

class LiveAsio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(asioRigRegister(1, &error)) << error;
    }
    static void TearDownTestSuite() { asioRigUnregister(); }
    void SetUp() override { configure(""); }
    std::string dir = tempFolder();
};

TEST_F(LiveAsio, DevicesListsTheDriverWithItsModesAndChannels) {
    configure("in=2x18,19;out=2x18;rates=44100,48000");
    const Outcome r = varnel("devices");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find("Varnel Test ASIO (2 modes, 3 inputs)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0   48.0 kHz, 32 bit, trio  48000     256    32  3 inputs"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1   44.1 kHz, 32 bit, trio  44100     256    32  3 inputs"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("In 3   32-bit float, step 4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("In 1   32-bit integer, step 4"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;

    const Outcome j = varnel("devices --json");
    EXPECT_EQ(j.status, 0u) << j.err;
    EXPECT_NE(
        j.out.find("{\"name\": \"Varnel Test ASIO\", \"error\": null, \"modes\": [{\"index\": "
                   "0, \"description\": \" 48.0 kHz, 32 bit, trio\", \"rate\": 48000, "
                   "\"frames\": 256"),
        std::string::npos)
        << j.out;
}

TEST_F(LiveAsio, ADriverThatFailsInitIsListedWithItsReportOnStandardError) {
    configure("fail=init");
    const Outcome r = varnel("devices");
    EXPECT_NE(r.out.find("Varnel Test ASIO\n  cannot list its modes: Audio operating error"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.err.find("Error: ASIOInit\nFile: ZT/Rts/Asio\nLine: 185\nProc: ZT_Rts_Asio::init"),
              std::string::npos)
        << "standard error: " << r.err;
}

TEST_F(LiveAsio, LiveRunsTwoSecondsThroughTheDriver) {
    const std::string report = dir + "\\report.txt";
    configure("rates=48000;report=" + report);
    const Outcome r = varnel("live --device \"Varnel Test ASIO\" --seconds 2");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find("device: Varnel Test ASIO\nmode 0:  48.0 kHz, 32 bit, stereo\nbuffer: "
                         "256 frames, 5.33 ms at 48000 Hz\nroute: In 1 -> Varnel -> Out 1, Out 2"),
              std::string::npos)
        << r.out;
    long callbacks = 0, late = 0, faults = -1;
    const std::size_t at = r.out.find("ran ");
    ASSERT_NE(at, std::string::npos) << r.out;
    double ran = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "ran %lf s: %ld callbacks, %ld late, %ld faults",
                          &ran, &callbacks, &late, &faults),
              4)
        << r.out;
    // 375 switches of 256 frames in 2 s at 48 kHz; a loaded machine delays some.
    EXPECT_GE(callbacks, 280);
    EXPECT_LE(callbacks, 400);
    EXPECT_EQ(faults, 0);
    // The driver's own account: no switch after its stop.
    const std::string figures = slurp(report);
    EXPECT_NE(figures.find("calls_after_stop=0"), std::string::npos) << figures;
}

// ---- End to end against the plug-in: what `varnel render` makes of the same signal, through
// the built varnel.dll in a host of the test's own (the Windows program renders no audio
// files: it is built without libsndfile), in blocks of the driver's buffer length.

struct TypeCase {
    int type;
    int bits; // significant bits of an integer type; 0 for a float
};

class LiveAsioTypes : public LiveAsio, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(LiveAsioTypes, TheDriversSignalComesBackAsThePluginMakesIt) {
    const TypeCase& c = GetParam();
    const int frames = 48000, block = 256;
    std::vector<std::int16_t> x(frames);
    std::vector<float> in(frames);
    for (int s = 0; s < frames; ++s) {
        x[std::size_t(s)] = varnelTestAsioSignal(std::uint64_t(s));
        in[std::size_t(s)] = float(x[std::size_t(s)]) / 32768.0f;
    }
    const std::string raw = dir + "\\in.raw", record = dir + "\\out.f64";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(x.data()), std::streamsize(2 * x.size()));
    const std::string t = std::to_string(c.type);
    configure("in=" + t + ";out=" + t + "," + t + ";rates=48000;frames=" + std::to_string(block) +
              ";signal=" + raw + ";record=" + record + ";recordch=2");
    const Outcome live = varnel("live --device \"Varnel Test ASIO\" --seconds 1.4");
    ASSERT_EQ(live.status, 0u) << live.out << live.err;

    ASSERT_NE(varnel_module(), nullptr) << varnel_module_error;
    Varnel plugin;
    plugin.start(48000.0f, block);
    const Stereo expected = plugin.render(in, {block});
    const std::string got = slurp(record);
    ASSERT_GE(got.size() / 16, std::size_t(frames)) << "the run recorded too little";
    const double step = c.bits ? std::ldexp(1.0, 1 - c.bits) : 0.0;
    long off = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < 2 * std::size_t(frames); ++i) {
        double g = 0;
        std::memcpy(&g, got.data() + 8 * i, 8);
        const double r = i % 2 ? expected.r[i / 2] : expected.l[i / 2];
        const double e = c.bits ? std::fmin(std::fmax(r, -1.0), 1.0 - step) : r;
        if (c.bits ? std::fabs(g - e) > step : g != e) {
            if (!off) first = i;
            ++off;
        }
    }
    double firstGot = 0;
    std::memcpy(&firstGot, got.data() + 8 * first, 8);
    EXPECT_EQ(off, 0) << "first at frame " << first / 2 << ", channel " << first % 2 << ": plug-in "
                      << (first % 2 ? expected.r : expected.l)[first / 2] << ", live " << firstGot;
}

INSTANTIATE_TEST_SUITE_P(Types, LiveAsioTypes,
                         ::testing::Values(TypeCase{16, 16}, TypeCase{17, 24}, TypeCase{18, 32},
                                           TypeCase{19, 0}, TypeCase{20, 0}, TypeCase{24, 16},
                                           TypeCase{25, 18}, TypeCase{26, 20}, TypeCase{27, 24}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

} // namespace
