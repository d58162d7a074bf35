// The test driver's running stream: the pace of its clock thread, both callback kinds, the
// input signal in every sample type (from a file, byte for byte), the output check against
// a copying host and a wrong one, the record and report files, and stopping, sloppy or not.
#include "asio_rig_win32.h"
#include "asio_test_host.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace ZT_Asio;
using AsioTest::load;

// A folder of this run's own (the Wine prefix's temporary folder).
std::string tempFile(const char* name) {
    // GetTempPathA ends the folder with a backslash, so the name is appended as it is.
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// Runs driver k for `ms` with host h; the driver's figures afterwards.
VarnelTestAsioStats runFor(ZT_Asio::Driver* d, int k, AsioTest::HostState& h, DWORD ms) {
    // The reset comes first so that the figures cover this run alone. The checks are EXPECT
    // because ASSERT needs a function returning void; after a failure the driver is still stopped
    // and its buffers given back.
    AsioTest::reset(k);
    EXPECT_EQ(AsioTest::createAll(d, h), ok);
    EXPECT_EQ(d->start(), ok);
    Sleep(ms);
    EXPECT_EQ(d->stop(), ok);
    // Read after stop, which has by then joined the clock thread and stored the percentile, and
    // before disposeBuffers adds its own call to the counters.
    const VarnelTestAsioStats s = AsioTest::stats(k);
    EXPECT_EQ(d->disposeBuffers(), ok);
    return s;
}

// At 48000 Hz and 256 frames a period is 5.33 ms, so one second holds 187.5 of them. The position
// is read halfway, while the stream runs; the counts are read only after stop has ended the
// thread.
TEST(Stream, PacesByTheClockForOneSecond) {
    ZT_Asio::Driver* d = load(1, "rates=48000;frames=256");
    ASSERT_NE(d, nullptr);
    AsioTest::HostState h;
    AsioTest::reset(1);
    ASSERT_EQ(AsioTest::createAll(d, h), ok);
    ASSERT_EQ(d->start(), ok);
    Sleep(500);
    Samples p{};
    TimeStamp t{};
    ASSERT_EQ(d->getSamplePosition(&p, &t), ok);
    // The position comes as two 32-bit halves; hi is widened before the shift so that its bits are
    // kept.
    const long long half = (static_cast<long long>(p.hi) << 32) | p.lo;
    Sleep(500);
    ASSERT_EQ(d->stop(), ok);
    // No switch can be in progress here, so the host's count is final and the one taken after the
    // pause must equal it.
    const int switchesAtStop = h.switches;
    const VarnelTestAsioStats s = AsioTest::stats(1);
    EXPECT_EQ(d->getSamplePosition(&p, &t), spNotAdvancing);
    Sleep(50);
    EXPECT_EQ(h.switches, switchesAtStop) << "a switch after stop returned";
    std::printf("pace: %lld switches in 1 s, late %lld, host call mean %.1f us max %.1f us "
                "p99 %.1f us, largest gap %.1f us\n",
                static_cast<long long>(s.switches), static_cast<long long>(s.late), s.callMeanUs,
                s.callMaxUs, s.callP99Us, s.gapMaxUs);
    // Around the expected 187.5 the bounds allow some 37 missing switches and 12 extra ones, since
    // both Sleeps may run over.
    EXPECT_GE(s.switches, 150);
    EXPECT_LE(s.switches, 200);
    EXPECT_EQ(s.switches, switchesAtStop);
    // The position moves by whole buffers: switch n sets it to n * 256.
    EXPECT_EQ(half % 256, 0);
    // Half a second is 24000 frames; the tolerance is ten buffers of 256.
    EXPECT_NEAR(static_cast<double>(half), 24000.0, 2560.0);
    EXPECT_EQ(h.indexErrors, 0);
    EXPECT_EQ(h.timeInfoSwitches, 0);
    EXPECT_EQ(s.callsAfterStop, 0);
    EXPECT_LT(s.gapMaxUs, 50000.0);
    EXPECT_GT(s.callMaxUs, 0.0);
    EXPECT_EQ(d->disposeBuffers(), ok);
    EXPECT_EQ(d->Release(), 0u);
}

TEST(Stream, TimeInfoCallbackWhenTheHostWantsIt) {
    ZT_Asio::Driver* d = load(2, "frames=128");
    ASSERT_NE(d, nullptr);
    AsioTest::HostState h;
    // Set before createAll, because the driver asks the host about this inside createBuffers and
    // keeps the answer until the buffers go.
    h.wantsTimeInfo = true;
    const VarnelTestAsioStats s = runFor(d, 2, h, 300);
    EXPECT_EQ(s.hostTimeInfo, 1);
    EXPECT_GT(h.timeInfoSwitches, 20);
    EXPECT_EQ(h.timeInfoSwitches, h.switches); // never the plain callback
    EXPECT_EQ(h.positionErrors, 0);
    EXPECT_EQ(h.indexErrors, 0);
    EXPECT_EQ(d->Release(), 0u);
}

// A host copying input 0 to every output through the types' conversions: no mismatch. Each
// pair also runs with a host that spoils a few samples, which the check must count.
TEST(Stream, OutputCheckOfACopyingHost) {
    const char* configs[] = {"in=18;out=2x18",     "in=16;out=19,20",       "in=17;out=16,27",
                             "in=19;out=17,24,25", "in=2;out=0,1,3,4,8,11", "in=20;out=26,18"};
    for (const char* types : configs) {
        for (auto behaviour : {AsioTest::Behaviour::copy, AsioTest::Behaviour::wrong}) {
            const bool wrong = behaviour == AsioTest::Behaviour::wrong;
            SCOPED_TRACE(std::string(types) + (wrong ? " (wrong host)" : ""));
            // With check=1 the driver compares the output half with the input right after the
            // host's call returns.
            const std::string config = std::string(types) + ";check=1;frames=128";
            ZT_Asio::Driver* d = load(3, config.c_str());
            ASSERT_NE(d, nullptr);
            AsioTest::HostState h;
            h.behaviour = behaviour;
            const VarnelTestAsioStats s = runFor(d, 3, h, 150);
            EXPECT_GT(s.switches, 10);
            if (!wrong) {
                EXPECT_EQ(s.mismatches, 0)
                    << "first at switch " << s.mismatchSwitch << " channel " << s.mismatchChannel
                    << " frame " << s.mismatchFrame << ": " << s.mismatchExpected << " got "
                    << s.mismatchGot;
                EXPECT_EQ(s.mismatchSwitch, -1);
            } else {
                // Frames 5 and 69 of every half on every output.
                const std::int64_t outputs = static_cast<std::int64_t>(h.buffers.size()) - 1;
                // With in=16;out=19,20 there are three buffers, one of them the input. That leaves
                // two outputs and 2 * 2 = 4 mismatches per switch.
                EXPECT_EQ(s.mismatches, s.switches * 2 * outputs);
                // The driver keeps the details of the first mismatch only and checks frames in
                // rising order, so switch 0 and frame 5 remain however many follow.
                EXPECT_EQ(s.mismatchSwitch, 0);
                EXPECT_EQ(s.mismatchFrame, 5);
                EXPECT_NE(s.mismatchExpected, s.mismatchGot);
                // Both values are decoded to a full scale of 1, so this bounds the error at five
                // steps of a 16-bit sample.
                EXPECT_NEAR(s.mismatchExpected, s.mismatchGot, 5.0 / 32768);
            }
            EXPECT_EQ(d->Release(), 0u);
        }
    }
}

// A signal file on the inputs, byte for byte in each type, then silence.
TEST(Stream, SignalFileInEveryType) {
    // Small values around zero and both ends of the 16-bit range. Five samples are fewer than the
    // 64 frames of a buffer, so the first switch also shows what follows the end of the file.
    const std::int16_t samples[] = {1, -2, 32767, -32768, 0x1234};
    const std::string path = tempFile("varnel-asio-signal.raw");
    {
        // The enclosing block closes the file before the driver reads it, so nothing is left in
        // the stream's buffer. Binary mode keeps a 0x0A byte from becoming two.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(samples), sizeof samples);
    }
    using Bytes = std::vector<unsigned char>;
    // The bytes are in memory order. Type 25 holds the sample times 4: 1 becomes 4, -2 becomes -8
    // and 32767 becomes 0x1FFFC. Type 19 is a float of the sample / 32768: 1 gives 0x38000000, low
    // byte first, and type 3 has the same value high byte first.
    const struct {
        int type;
        Bytes first; // the bytes of samples 1 and -2
        Bytes max;   // of 32767
    } cases[] = {
        {16, {0x01, 0x00, 0xFE, 0xFF}, {0xFF, 0x7F}},
        {0, {0x00, 0x01, 0xFF, 0xFE}, {0x7F, 0xFF}},
        {17, {0x00, 0x01, 0x00, 0x00, 0xFE, 0xFF}, {0x00, 0xFF, 0x7F}},
        {1, {0x00, 0x01, 0x00, 0xFF, 0xFE, 0x00}, {0x7F, 0xFF, 0x00}},
        {18, {0, 0, 1, 0, 0, 0, 0xFE, 0xFF}, {0, 0, 0xFF, 0x7F}},
        {2, {0, 1, 0, 0, 0xFF, 0xFE, 0, 0}, {0x7F, 0xFF, 0, 0}},
        {19, {0, 0, 0, 0x38, 0, 0, 0x80, 0xB8}, {0, 0xFE, 0x7F, 0x3F}},
        {3, {0x38, 0, 0, 0, 0xB8, 0x80, 0, 0}, {0x3F, 0x7F, 0xFE, 0}},
        {20,
         {0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0x10, 0xBF},
         {0, 0, 0, 0, 0xC0, 0xFF, 0xEF, 0x3F}},
        {24, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}, {0xFF, 0x7F, 0, 0}},
        {25, {4, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF}, {0xFC, 0xFF, 0x01, 0}},
        {26, {0x10, 0, 0, 0, 0xE0, 0xFF, 0xFF, 0xFF}, {0xF0, 0xFF, 0x07, 0}},
        {27, {0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF}, {0, 0xFF, 0x7F, 0}},
        {11, {0, 0, 1, 0, 0xFF, 0xFF, 0xFE, 0}, {0, 0x7F, 0xFF, 0}},
        {32, {0, 0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const std::string config =
            "in=" + std::to_string(c.type) + ";out=18;frames=64;signal=" + path;
        ZT_Asio::Driver* d = load(1, config.c_str());
        ASSERT_NE(d, nullptr);
        AsioTest::HostState h;
        runFor(d, 1, h, 60);
        // This check and the one on the size guard the iterator ranges below, which would run past
        // the end of a shorter firstInput.
        ASSERT_GT(h.switches, 0);
        // One sample is in `max`, so its length is the sample size: 3 bytes for type 17, hence 64
        // * 3 = 192 bytes in a half.
        const std::size_t size = c.max.size();
        ASSERT_EQ(h.firstInput.size(), 64 * size);
        EXPECT_EQ(Bytes(h.firstInput.begin(), h.firstInput.begin() + 2 * size), c.first);
        EXPECT_EQ(Bytes(h.firstInput.begin() + 2 * size, h.firstInput.begin() + 3 * size), c.max);
        EXPECT_EQ(Bytes(h.firstInput.begin() + 5 * size, h.firstInput.end()), Bytes(59 * size, 0))
            << "silence after the file";
        EXPECT_EQ(d->Release(), 0u);
    }
    std::remove(path.c_str());
}

// What the host wrote, as doubles in a file, and the report line, both at stop.
TEST(Stream, RecordAndReportAtStop) {
    const std::string record = tempFile("varnel-asio.rec"), report = tempFile("varnel-asio.txt");
    // recordch=2 limits the record to outputs 0 and 1, so a frame in the file is two doubles.
    const std::string config =
        "in=16;out=3x19;frames=64;recordch=2;record=" + record + ";report=" + report;
    ZT_Asio::Driver* d = load(2, config.c_str());
    ASSERT_NE(d, nullptr);
    AsioTest::HostState h;
    const VarnelTestAsioStats s = runFor(d, 2, h, 200);
    // Both files are complete by now: stop joins the thread and then writes them. The later join
    // in disposeBuffers finds no thread and writes nothing more.
    std::ifstream in(record, std::ios::binary);
    std::vector<double> values;
    double v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        values.push_back(v);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(s.switches) * 64 * 2);
    for (std::size_t f = 0; f < values.size() / 2; ++f) {
        // Exact equality holds because a 16-bit integer over 32768 fits a float without rounding,
        // so the way through type 19 loses nothing.
        const double want = varnelTestAsioSignal(f) / 32768.0;
        ASSERT_EQ(values[2 * f], want) << "frame " << f;
        ASSERT_EQ(values[2 * f + 1], want) << "frame " << f;
    }
    std::ifstream text(report);
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    // The space after the number keeps switches=37 from being found in switches=370.
    EXPECT_NE(line.find("switches=" + std::to_string(s.switches) + " "), std::string::npos) << line;
    EXPECT_NE(line.find(" calls_after_stop=0 "), std::string::npos) << line;
    EXPECT_NE(line.find(" calls_createBuffers=1 "), std::string::npos) << line;
    // The line is written inside stop, after that call has been counted, so it already shows as 1.
    EXPECT_NE(line.find(" calls_stop=1 "), std::string::npos) << line;
    EXPECT_EQ(d->Release(), 0u);
    std::remove(record.c_str());
    std::remove(report.c_str());
}

// A host that takes 40 ms per switch: a proper stop waits for it, a lazy one does not.
TEST(Stream, StopWaitsForTheSwitchInProgressUnlessLazy) {
    // Calls start at about 0, 40 and 80 ms, so the stop at 100 ms falls into the third, which ends
    // near 120 ms. The proper stop returns after that; the lazy one returns at once and the call
    // ends behind its back.
    for (const char* config : {"frames=256", "frames=256;lazystop=1"}) {
        SCOPED_TRACE(config);
        const bool lazy = std::strstr(config, "lazy") != nullptr;
        ZT_Asio::Driver* d = load(4, config);
        ASSERT_NE(d, nullptr);
        AsioTest::HostState h;
        h.behaviour = AsioTest::Behaviour::slow;
        AsioTest::reset(4);
        ASSERT_EQ(AsioTest::createAll(d, h), ok);
        ASSERT_EQ(d->start(), ok);
        Sleep(100);
        ASSERT_EQ(d->stop(), ok);
        // Gives the lazy stop's last call time to return, since it is counted only then.
        Sleep(100);
        const VarnelTestAsioStats s = AsioTest::stats(4);
        EXPECT_EQ(s.callsAfterStop, lazy ? 1 : 0);
        EXPECT_GT(s.late, 0); // 40 ms calls at a 5.3 ms period
        // After a lazy stop the thread is joined here, before the buffers go.
        EXPECT_EQ(d->disposeBuffers(), ok);
        EXPECT_EQ(d->Release(), 0u);
    }
}

// Release while running stops and frees; the counters then start afresh after a reset.
TEST(Stream, ReleaseWhileRunningAndReset) {
    ZT_Asio::Driver* d = load(3, nullptr);
    ASSERT_NE(d, nullptr);
    AsioTest::HostState h;
    AsioTest::reset(3);
    ASSERT_EQ(AsioTest::createAll(d, h), ok);
    ASSERT_EQ(d->start(), ok);
    EXPECT_EQ(d->start(), invalidMode);
    EXPECT_EQ(d->setSampleRate(96000), invalidMode);
    Sleep(100);
    EXPECT_EQ(d->Release(), 0u);
    // The host object still lives, so a thread that outlived the driver would show as a further
    // switch.
    const int switches = h.switches;
    Sleep(50);
    EXPECT_EQ(h.switches, switches);
    // The figures belong to driver number 3 and not to the object, so they can be read after it is
    // gone.
    VarnelTestAsioStats s = AsioTest::stats(3);
    EXPECT_EQ(s.instances, 0);
    EXPECT_GT(s.switches, 5);
    EXPECT_EQ(s.calls[varnelTestAsioRelease], 1);
    AsioTest::reset(3);
    s = AsioTest::stats(3);
    EXPECT_EQ(s.switches, 0);
    EXPECT_EQ(s.calls[varnelTestAsioStart], 0);
    // No mismatch is -1, because 0 is a valid switch number.
    EXPECT_EQ(s.mismatchSwitch, -1);
}

} // namespace
