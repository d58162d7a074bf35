// The application's state outside one block: the level-display feed across processing
// calls, preset files through the load and save buttons, and parameter changes that arrive
// while another thread processes.
#include "support.h"

#include "app_host_record.h"

#include "Buffer.h"
#include "Effect.h"
#include "Headless.h"
#include "Soundpipe.h"
#include "Wid_Butt.h"
#include "ZT_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using App = ZT_Application;

// One processing call, then the editor's tick, which shows what the call published.
void run(ZT_Main_Headless& h, std::int32_t frames, float amp) {
    // Each call counts for the alternating meter feed, even one with no frames, so tests that
    // depend on the feed have to count their calls of run().
    std::vector<float> in(frames, amp), l(frames), r(frames);
    h.process(in.data(), l.data(), r.data(), frames);
    h.idle();
}

// The level a meter shows for the first sample of a buffer: 0 at 78 dB below the 2^31
// scale, 1 at 18 dB below it.
float level_of(const ZT_Buffer* b) {
    // Adding 1 keeps the logarithm finite for a sample of 0, which comes out near -187 dB and is
    // clamped to 0. An input of 0.9 is stored as 0.9 * 2^28, about -19 dB on this scale, which
    // gives (-19 + 78) / 60, about 0.98.
    const double v = b->samples()[0];
    const double dB = 20 * std::log10(std::fabs(v + 1) / 2147483648.0);
    return static_cast<float>(std::clamp((dB + 78) / 60, 0.0, 1.0));
}

} // namespace

TEST(AppMeters, FedOnEverySecondCallFromTheLastChunk) {
    ZT_Main_Headless h;
    App& a = h.application;
    // In the order of the meter lines: the input, then the left and the right output.
    ZT_Buffer* src[3] = {a.buf_ai, a.buf_al, a.buf_ar};
    run(h, 1300, 0.9f); // first call: fed
    for (int m = 0; m < 3; ++m) {
        EXPECT_GT(a.meterLines[m].level.load(), 0.5f) << m;
        EXPECT_EQ(a.meterLines[m].level.load(), level_of(src[m])) << m;
    }
    const float loud = a.meterLines[0].level.load();
    EXPECT_EQ(a.pipe->bl.load(), 276); // the buffers hold the last chunk
    run(h, 2048, 0.0f);                // second call: not fed
    // The buffers now hold silence while the meter keeps its old level, which shows that this call
    // was skipped. The third call brings no samples of its own and makes the meters catch up with
    // that silence.
    EXPECT_EQ(a.meterLines[0].level.load(), loud);
    run(h, 0, 0.0f); // third call, of no frames: fed from what the buffers hold
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(a.meterLines[m].level.load(), level_of(src[m])) << m;
    EXPECT_LT(a.meterLines[0].level.load(), loud);
}

TEST(AppMeters, ReadTheFirstSampleOfTheLastChunk) {
    ZT_Main_Headless h;
    App& a = h.application;
    std::vector<float> in(1300, 0.0f), l(1300), r(1300);
    // Two full chunks of 512 end at sample 1024, so the last chunk begins with the first loud
    // sample. A meter that read the start of the call would show 0.
    for (int i = 1024; i < 1300; ++i)
        in[i] = 0.9f; // only the last chunk is loud
    h.process(in.data(), l.data(), r.data(), 1300);
    EXPECT_EQ(a.meterLines[0].level.load(), 0.0f); // published, not yet shown
    h.idle();
    EXPECT_GT(a.buf_ai->samples()[0], 0);
    EXPECT_GT(a.meterLines[0].level.load(), 0.5f);
    EXPECT_EQ(a.meterLines[0].level.load(), level_of(a.buf_ai));
}

TEST(AppMeters, TheDisplayLightsTheSegmentsOfEachLevel) {
    ZT_Main_Headless h;
    App& a = h.application;
    auto* pal = static_cast<ZT_Wid_Pal*>(a.widgets[App::W_PAL]);
    const ZT_Pix_A32 bg{0x00, 0x00, 0x00, 0xFF}, fg{0xFF, 0xE0, 0xC0, 0xFF},
        rg{0x00, 0x00, 0xFF, 0xFF};
    // Loud, middle and silent input. For the input meter, 0.9 reaches lamp 29 and so lights the
    // top colour from lamp 27 on, 0.05 ends at lamp 16, and 0 leaves everything after lamp 0 dark.
    for (float amp : {0.9f, 0.05f, 0.0f}) {
        // Two calls in a row always include one that feeds the meters, so each amplitude reaches
        // them within its three calls, whichever kind of call it begins on.
        run(h, 4096, amp);
        run(h, 512, amp); // not fed
        run(h, 0, amp);   // fed
        for (int m = 0; m < 3; ++m) {
            const float level = a.meterLines[m].level.load();
            const int end = static_cast<int>(30 * level);
            for (int s = 0; s < 30; ++s) {
                if (s == end) continue; // the partly lit lamp
                const ZT_Pix_A32 want = s < end ? (s >= 27 ? rg : fg) : bg;
                // One pixel is tested for each lamp: the meters lie five rows apart and the lamps
                // two pixels apart.
                EXPECT_EQ(pal->picture.row(5 * m + 1)[1 + 2 * s], want)
                    << "amp " << amp << " meter " << m << " segment " << s;
            }
        }
    }
}

// Preset files through the buttons: the dialog answers from here.
namespace {

std::string dialog_answer; // empty: cancel
int dialog_calls = 0;

// Gives the same answer to load and save. A path as long as the buffer is refused, because the
// copy needs one more byte for the terminator; the refusal looks like a cancel to the caller.
bool answer(bool, const void*, char* path, std::size_t capacity) {
    ++dialog_calls;
    if (dialog_answer.empty() || dialog_answer.size() >= capacity) return false;
    std::memcpy(path, dialog_answer.c_str(), dialog_answer.size() + 1);
    return true;
}

std::string temp_path(const char* name) {
    return (testing::TempDir() + "varnel_" + name);
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void spit(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before a test loads it. Older content is discarded.
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

struct Presets : testing::Test {
    // Members are built in order and destroyed in reverse, so the capture is in place before the
    // application exists and outlives it.
    Report_Capture capture;
    ZT_Main_Headless h;
    App& a = h.application;

    void SetUp() override {
        ZT_set_file_dialog_hook(answer);
        dialog_calls = 0;
        // The boxes are static and would otherwise carry messages over from an earlier test.
        Report_Capture::boxes.clear();
    }
    void TearDown() override { ZT_set_file_dialog_hook(nullptr); }
    // Calls the button variable's handler directly, without an editor window; the dialog hook then
    // supplies the path.
    void load(const std::string& path) {
        dialog_answer = path;
        a.loadVar.changed(&a);
    }
    void save(const std::string& path) {
        dialog_answer = path;
        a.saveVar.changed(&a);
    }
    // Values are taken as raw 32-bit words, so that switches and floats compare alike and without
    // tolerance.
    std::vector<std::uint32_t> words() const {
        std::vector<std::uint32_t> w;
        for (const auto* p : a.params)
            w.push_back(static_cast<std::uint32_t>(p->value.i));
        return w;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& b : Report_Capture::boxes)
            m.push_back(b.caption + ": " + b.text);
        return m;
    }
};

// The length is given because the text ends in a zero byte that belongs to the header; built from
// the bare literal, the string would stop at 19 characters.
const std::string header("varnel.audio Varnel\0", 20);

} // namespace

TEST_F(Presets, SaveAndLoadRestoreEveryValueBitForBit) {
    h.setParameter(0, 1.0f);
    h.setParameter(5, 1.0f);
    h.setParameter(7, 0.3337f);
    h.setParameter(18, 0.91f);
    h.setParameter(26, 0.123f);
    const auto saved = words();
    const std::string path = temp_path("round.zelk");
    save(path);
    EXPECT_TRUE(messages().empty());
    const std::string bytes = slurp(path);
    // The 27 parameters take four bytes each, 108 in all, in the order of their indices. Parameter
    // 7 therefore starts at byte 20 + 28 = 48.
    ASSERT_EQ(bytes.size(), 20u + 108u);
    EXPECT_EQ(bytes.substr(0, 20), header);
    std::uint32_t level;
    std::memcpy(&level, bytes.data() + 20 + 4 * 7, 4);
    EXPECT_EQ(level, saved[7]);

    // A fresh instance starts from the defaults, so equal values can only have come from the file.
    ZT_Main_Headless other;
    other.application.loadVar.changed(&other.application);
    // The dialog is this fixture's: the other instance reads the same file.
    for (int i = 0; i < App::paramCount; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(other.application.params[i]->value.i), saved[i]) << i;
    EXPECT_EQ(other.display(7), h.display(7));
    // Parameter 5 switches voice 4, which is off by default: the load has to reach the graph as
    // well as the stored values.
    EXPECT_TRUE(other.application.shift[4]->on.load());
    EXPECT_TRUE(messages().empty());
    std::remove(path.c_str());
}

// A preset loaded in the editor tells the host each value it changed, and no other.
TEST_F(Presets, ALoadTellsTheHostWhatItChanged) {
    const std::string path = temp_path("told.zelk");
    // The file holds the defaults. Only parameters 3 and 20 are moved afterwards, so the load may
    // report only these two, in index order.
    save(path);
    h.setParameter(3, 0.0f);
    h.setParameter(20, 0.25f);
    App_Host_Record host;
    a.host = &host;
    load(path);
    a.host = nullptr;
    EXPECT_EQ(host.story(), "c3 c20");
    EXPECT_EQ(host.events[0].value, 1.0f);
    EXPECT_EQ(host.events[1].value, h.getParameter(20));
    EXPECT_TRUE(messages().empty());
    std::remove(path.c_str());
}

TEST_F(Presets, BadFilesAreRefusedAndChangeNothing) {
    const std::string path = temp_path("bad.zelk");
    // A header and 27 zero words, the right size of 128 bytes; the cases below spoil it in one way
    // each.
    std::string good(header);
    for (int i = 0; i < 27; ++i)
        good += std::string("\0\0\0\0", 4);
    // The fixed seed gives the same bytes on each run. The noise is 128 bytes long so that it
    // passes the size check and is refused for its header.
    std::mt19937 rng(7);
    std::string noise(128, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    std::string other_header = good;
    other_header[0] = 'V';
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"one byte short", good.substr(0, good.size() - 1), "Bad content in preset file."},
        {"one byte long", good + "x", "Bad content in preset file."},
        {"empty", "", "Bad content in preset file."},
        {"another header", other_header, "Wrong header in preset file."},
        {"random bytes", noise, "Wrong header in preset file."},
    };
    const auto before = words();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Report_Capture::boxes.clear();
        spit(path, c.bytes);
        load(path);
        EXPECT_EQ(messages(), std::vector<std::string>{std::string("Error: ") + c.message});
        EXPECT_EQ(words(), before);
    }
    std::remove(path.c_str());
    Report_Capture::boxes.clear();
    load(temp_path("missing.zelk"));
    EXPECT_EQ(messages(), std::vector<std::string>{"Error: Cannot open this file."});
    EXPECT_EQ(words(), before);
}

TEST_F(Presets, ABypassPresetDisablesTheControls) {
    std::string bytes(header);
    for (int i = 0; i < 27; ++i) {
        float f = -12.0f;
        std::int32_t w = 0;
        // The first seven words are switches and stay integer 0; from index 7 on, the word carries
        // the bits of a float.
        if (i >= 7) std::memcpy(&w, &f, 4);
        bytes.append(reinterpret_cast<const char*>(&w), 4);
    }
    const std::string path = temp_path("bypass.zelk");
    spit(path, bytes);
    load(path);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(h.getParameter(0), 0.0f);
    EXPECT_TRUE(a.bypassL->on.load());
    EXPECT_FALSE(a.widgets[App::W_MLEVKNOB]->enabled);
    EXPECT_EQ(a.mainLevel.value.f, -12.0f);
    EXPECT_STREQ(a.mainLevelText, "-12.0");
    std::remove(path.c_str());
}

TEST_F(Presets, CancelChangesNothingAndTheButtonsReturnToOff) {
    const auto before = words();
    load("");
    save("");
    // Shows that both buttons did open the dialog, so the silence and the unchanged values come
    // from the cancel.
    EXPECT_EQ(dialog_calls, 2);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(words(), before);
    EXPECT_EQ(static_cast<ZT_Wid_Butt*>(a.widgets[App::W_LOAD])->state, 0);
    EXPECT_EQ(static_cast<ZT_Wid_Butt*>(a.widgets[App::W_SAVE])->state, 0);
}

TEST_F(Presets, AFailedSaveKeepsTheExistingFile) {
    const std::string path = temp_path("kept.zelk");
    spit(path, "precious");
    save(testing::TempDir() + "no_such_dir/x.zelk");
    EXPECT_EQ(messages(), std::vector<std::string>{"Error: Cannot open preset file."});
    // A save over an existing preset replaces it whole.
    Report_Capture::boxes.clear();
    save(path);
    EXPECT_TRUE(messages().empty());
    // The header and the values, 20 + 108 bytes. Appending to the old eight bytes would have given
    // 136.
    EXPECT_EQ(slurp(path).size(), 128u);
    std::remove(path.c_str());
}

TEST_F(Presets, TheLoadButtonOnTheEditor) {
    const std::string path = temp_path("button.zelk");
    // Voice 0's level is saved at -48 dB and then moved to 0 dB, so that the load has something
    // visible to undo.
    h.setParameter(9, 0.0f);
    save(path);
    h.setParameter(9, 1.0f);
    ZT_Win_Mem* win = h.openEditor();
    ASSERT_NE(win, nullptr);
    dialog_answer = path;
    win->move(310 + 20, 10 + 12);
    win->press(310 + 20, 10 + 12);
    win->release();
    EXPECT_EQ(a.voiceLevel[0].value.f, -48.0f);
    // The dialog runs in the middle of a click, and the button must not keep the pointer captured
    // afterwards.
    EXPECT_EQ(win->captured, nullptr);
    EXPECT_EQ(static_cast<ZT_Wid_Butt*>(a.widgets[App::W_LOAD])->state, 0);
    std::remove(path.c_str());
}

// The host changes parameters while its audio thread processes: no data race, and the
// graph ends up with the last values.
TEST(AppThreads, ParameterChangesWhileProcessing) {
    ZT_Main_Headless h;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> in(512, 0.25f), l(512), r(512);
        while (!stop.load())
            h.process(in.data(), l.data(), r.data(), 512);
    });
    for (int round = 0; round < 200; ++round)
        for (int i = 0; i < App::paramCount; ++i)
            h.setParameter(i, (round * 7 + i) % 11 / 10.0f);
    // The audio thread looks at the flag between blocks and is joined before h goes out of scope,
    // since it still uses h until then.
    stop = true;
    audio.join();
    // The last round gives 199 * 7 + 7 = 1400, and 1400 % 11 = 3, so the host value should be
    // close to 0.3.
    EXPECT_NEAR(h.getParameter(7), (199 * 7 + 7) % 11 / 10.0f, 0.011f);
}
