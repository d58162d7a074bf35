// `varnel info` and `varnel render` run as processes, as a user runs them: against our test
// plug-in and against Debian's dpf-plugins-vst, which no one here wrote. Bad input must give
// a clear error, a failing exit status and no output file.
#include "cli_audio.h"
#include "cli_run.h"
#include "json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A std::string rather than the bare macro, so that modules + "/test_gain.so" concatenates.
const std::string modules = VARNEL_TEST_MODULES;
const std::string pitchshift = "/usr/lib/vst/MaPitchshift-vst.so";

using cli_run::slurp;

// Adds nothing to Folder_Test but a suite name of its own for the tests below.
class Vst2Cli : public cli_run::Folder_Test {};

// Writes 32-bit float WAV, so the program reads back the very values the test holds and the
// results can be compared with ==. The ASSERT needs a function that returns void, and it leaves
// only this helper: after a failed open the calling test still goes on.
void write_audio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.channels = a.channels, info.samplerate = a.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open, so the reason is asked for with a null one.
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    // The count is in frames, not floats: 1000 stereo frames take 2000 values from samples.
    sf_writef_float(f, a.samples.data(), a.frames());
    // Closing completes the file, which must happen before the program is started on it.
    sf_close(f);
}

// A stereo test file: a ramp on the left, its negative on the right.
Audio stereo_ramp(int frames, int rate) {
    Audio a{2, rate, {}};
    // The ramp restarts every 100 frames, so its peak is 99/128, about 0.773. Multiples of 1/128
    // are exact in a float, and so are their halves, which is what lets the render test demand
    // equality instead of a tolerance.
    for (int i = 0; i < frames; ++i)
        a.samples.push_back(float(i % 100) / 128.0f), a.samples.push_back(-float(i % 100) / 128.0f);
    return a;
}

using json_test::Json;
using json_test::parse_json;

// The order counts, since keys() is compared with this list as a whole: a key that is added,
// dropped or moved in the JSON fails the test for our plug-in and the one for Debian's.
const std::vector<std::string> info_keys = {
    "name",     "vendor",        "product",       "vendor_version", "vst_version",
    "category", "category_name", "unique_id",     "unique_id_text", "flags",
    "inputs",   "outputs",       "initial_delay", "programs",       "parameters"};

} // namespace

TEST_F(Vst2Cli, InfoShowsTheTestPluginAsTextAndAsJson) {
    const std::string gain = modules + "/test_gain.so";
    Run t = varnel({"info", "--plugin", gain});
    ASSERT_EQ(t.status, 0) << t.err;
    // Each expected line ends in its newline, so the value must end there too: without it,
    // "outputs:        2" would also match 20 outputs. The flags 0x11 are 0x01 (editor) and 0x10
    // (replacing).
    for (const char* line :
         {"name:           Test Gain\n", "vendor:         Varnel tests\n",
          "unique ID:      1450461038 'VtGn'\n", "flags:          0x00000011 editor replacing\n",
          "outputs:        2\n", "parameters:     2\n"})
        EXPECT_NE(t.out.find(line), std::string::npos) << line << "in\n" << t.out;
    EXPECT_NE(t.out.find("Right"), std::string::npos);

    Run j = varnel({"info", "--json", "--plugin", gain});
    ASSERT_EQ(j.status, 0) << j.err;
    Json v = parse_json(j.out);
    EXPECT_EQ(v.keys(), info_keys);
    EXPECT_EQ(v["name"].str, "Test Gain");
    EXPECT_EQ(v["product"].str, "Varnel test gain");
    EXPECT_EQ(v["vendor_version"].num, 7);
    EXPECT_EQ(v["vst_version"].num, 2400);
    EXPECT_EQ(v["category"].num, 1);
    // The bytes 56 74 47 6E are the characters V, t, G, n; in decimal this is the 1450461038 of
    // the text form.
    EXPECT_EQ(v["unique_id"].num, 0x5674476E);
    EXPECT_EQ(v["unique_id_text"].str, "VtGn");
    EXPECT_EQ(v["flags"].num, 0x11);
    EXPECT_EQ(v["inputs"].num, 1);
    EXPECT_EQ(v["outputs"].num, 2);
    EXPECT_EQ(v["initial_delay"].num, 0);
    EXPECT_EQ(v["programs"].num, 1);
    const Json& params = v["parameters"];
    // Fatal, because the lines below index both items.
    ASSERT_EQ(params.items.size(), 2u);
    EXPECT_EQ(params.items[0].keys(), (std::vector<std::string>{"index", "name", "label", "display",
                                                                "value", "properties"}));
    EXPECT_EQ(params.items[1]["index"].num, 1);
    EXPECT_EQ(params.items[1]["name"].str, "Right");
    EXPECT_EQ(params.items[1]["label"].str, "x");
    EXPECT_EQ(params.items[1]["display"].str, "1.000");
    // The value is the normalised parameter and the display is the gain, twice as large: 0.5 shows
    // as 1.000.
    EXPECT_EQ(params.items[1]["value"].num, 0.5);
}

TEST_F(Vst2Cli, RenderRunsAFileThroughTheTestPlugin) {
    const Audio in = stereo_ramp(1000, 48000);
    write_audio(at("in.wav"), in);
    // Odd blocks leave a short one at the end; the result must not depend on them.
    for (const char* block : {"512", "7"}) {
        // 1000 frames make one block of 512 and a rest of 488, or 142 blocks of 7 and a rest of 6.
        // The second pass renders onto the first one's out.wav, so replacing an existing file must
        // work as well.
        Run r = varnel({"render", at("in.wav"), "-o", at("out.wav"), "--plugin",
                        modules + "/test_gain.so", "--param", "0=0.25", "--block", block});
        ASSERT_EQ(r.status, 0) << r.err;
        // 1000 / 48000 is 0.0208 s, shown with three decimals.
        EXPECT_NE(r.out.find("1000 frames, 0.021 s at 48000 Hz through Test Gain"),
                  std::string::npos)
            << r.out;
        // Output 2 runs at the default gain of 1, so its peak is the ramp's 99/128: 20 *
        // log10(0.773) is -2.2 dB.
        EXPECT_NE(r.out.find("out 2 peak -2.2 dBFS"), std::string::npos) << r.out;
        Audio out = read_audio(at("out.wav"));
        // The channel and frame counts are fatal checks because the loop below indexes samples by
        // them.
        ASSERT_EQ(out.channels, 2);
        EXPECT_EQ(out.rate, 48000);
        ASSERT_EQ(out.frames(), 1000);
        // The mono plug-in gets the file's first channel: left at gain 0.5, right at 1.
        for (std::size_t i = 0; i < 1000; ++i) {
            ASSERT_EQ(out.samples[2 * i], in.samples[2 * i] * 0.5f) << "frame " << i;
            ASSERT_EQ(out.samples[2 * i + 1], in.samples[2 * i]) << "frame " << i;
        }
    }
    // Nothing but the input and the result may remain, so a leftover temporary file would fail
    // here.
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// Runs a and c have the same arguments and must give the same file; b differs only in its rate,
// which must change the frame count and not the duration.
TEST_F(Vst2Cli, RenderWithoutInputRendersTheDemoTheSameEachTime) {
    const std::string gain = modules + "/test_gain.so";
    Run a = varnel({"render", "-o", at("a.wav"), "--plugin", gain});
    Run b = varnel({"render", "-o", at("b.wav"), "--plugin", gain, "--rate", "22050"});
    Run c = varnel({"render", "-o", at("c.wav"), "--plugin", gain});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    Audio demo = read_audio(at("a.wav"));
    EXPECT_EQ(demo.rate, 44100);
    // The demo lasts 5.5 seconds: 220500 + 22050 = 242550 frames here, and 121275 at 22050 Hz.
    EXPECT_EQ(demo.frames(), 5 * 44100 + 44100 / 2);
    EXPECT_EQ(read_audio(at("b.wav")).frames(), 5 * 22050 + 22050 / 2);
    // The largest magnitude over both channels, since samples holds them interleaved.
    float peak = 0;
    for (float v : demo.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 1e-6f);
    // Compares whole files byte by byte, header included, so a time stamp or an unseeded random
    // value anywhere in the output would fail it.
    EXPECT_EQ(slurp(at("a.wav")), slurp(at("c.wav")));
}

TEST_F(Vst2Cli, DebiansPitchShifterIsScannedAndRendered) {
    // A missing package fails this test instead of skipping it.
    ASSERT_TRUE(fs::exists(pitchshift)) << pitchshift << " is missing: run tools/install-deps.sh";
    Run j = varnel({"info", "--json", "--plugin", pitchshift});
    ASSERT_EQ(j.status, 0) << j.err;
    Json v = parse_json(j.out);
    EXPECT_EQ(v.keys(), info_keys);
    EXPECT_EQ(v["name"].str, "MaPitchshift");
    EXPECT_EQ(v["inputs"].num, 1);
    EXPECT_EQ(v["outputs"].num, 2);
    EXPECT_EQ(v["vst_version"].num, 2400);
    EXPECT_EQ(v["unique_id_text"].str, "DMps");
    const Json& params = v["parameters"];
    ASSERT_EQ(params.items.size(), 4u);
    std::vector<std::string> names;
    // The names are gathered in index order for the comparison below, and each value must lie in
    // the normalised range.
    for (const Json& p : params.items) {
        names.push_back(p["name"].str);
        EXPECT_GE(p["value"].num, 0.0);
        EXPECT_LE(p["value"].num, 1.0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"blur", "window", "ratio", "xfade"}));
    EXPECT_EQ(params.items[1]["display"].str, "100.000000"); // longer than the 8-byte field

    Run t = varnel({"info", "--plugin", pitchshift});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("name:           MaPitchshift\n"), std::string::npos) << t.out;

    write_audio(at("in.wav"), stereo_ramp(30000, 44100));
    // The empty string stands for a run without an input file, which renders the demo.
    for (const char* input : {"", "in.wav"}) {
        std::vector<std::string> args = {"render",   "-o",      at("out.wav"), "--plugin",
                                         pitchshift, "--param", "2=0.75"};
        // Here the input comes after the options, while the test above puts it before them.
        if (*input) args.push_back(at(input));
        Run r = varnel(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("through MaPitchshift"), std::string::npos) << r.out;
        Audio out = read_audio(at("out.wav"));
        EXPECT_EQ(out.channels, 2);
        // The output is as long as its input, with no tail added: 30000 frames for the file,
        // 242550 for the demo.
        EXPECT_EQ(out.frames(), *input ? 30000 : 5 * 44100 + 44100 / 2);
        double energy = 0;
        for (float s : out.samples) {
            // Needed beside the energy check, since an infinite sample would give an infinite
            // energy, which is still greater than 0.
            ASSERT_TRUE(std::isfinite(s));
            energy += double(s) * s;
        }
        EXPECT_GT(energy, 0.0) << "silence from " << (*input ? input : "the demo");
    }
}

TEST_F(Vst2Cli, BadInputIsReportedAndWritesNothing) {
    const std::string gain = modules + "/test_gain.so";
    write_audio(at("in.wav"), stereo_ramp(100, 44100));
    std::ofstream(at("text.wav")) << "not audio\n";
    std::ofstream(at("text.so")) << "not a module\n";
    // The args follow "render -o out.wav" on the command line, and message need only occur
    // somewhere in the error text. Status 1 goes with files and plug-ins that can't be read,
    // loaded or written, status 2 with mistakes in the arguments, including a parameter the loaded
    // plug-in doesn't have.
    struct Case {
        std::vector<std::string> args;
        const char* message;
        int status;
    } cases[] = {
        {{at("none.wav"), "--plugin", gain}, "cannot read", 1},
        {{at("text.wav"), "--plugin", gain}, "cannot read", 1},
        {{"--plugin", at("none.so")}, "plug-in not found: ", 1},
        {{"--plugin", at("text.so")}, "not a loadable module: ", 1},
        {{"--plugin", modules + "/no_entry.so"}, "no VST 2.x entry", 1},
        {{"--plugin", modules + "/null_entry.so"}, "entry answered no effect", 1},
        {{"--plugin", gain, "--param", "2=0.5"}, "the plug-in has 2 parameters (0 to 1)", 2},
        {{"--plugin", gain, "--param", "-1=0.5"}, "the plug-in has 2 parameters", 2},
        {{"--plugin", gain, "--param", "0=1.5"}, "the value must be 0 to 1", 2},
        {{"--plugin", gain, "--param", "0:0.5"}, "INDEX=VALUE expected", 2},
        {{"--plugin", gain, "--param", "a=0.5"}, "no parameter is named 'a'", 2},
        {{"--plugin", gain, "--param", "0=nan"}, "INDEX=VALUE expected", 2},
        {{"--plugin", gain, "--rate", "0"}, "bad --rate", 2},
        {{"--plugin", gain, "--block", "12x"}, "bad --block", 2},
        {{"--plugin", gain, "--block"}, "--block needs a value", 2},
        {{"--plugin", gain, "--loud"}, "unknown option '--loud'", 2},
        {{at("in.wav"), at("in.wav"), "--plugin", gain}, "several inputs need -o DIR/", 2},
        {{"--plugin", gain, "-o", at("none/out.wav")}, "cannot write", 1},
    };
    // An output file that already exists shows whether a failed render truncates, replaces or
    // deletes it.
    std::ofstream(at("out.wav")) << "keep me";
    // Taken after all the fixture files are written, so any difference later comes from the
    // program.
    const auto before = files();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "-o", at("out.wav")};
        // The last case thereby gives -o twice. As out.wav itself can be written, its "cannot
        // write" comes only if the later -o wins.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Run r = varnel(args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind with position 0 can match only at the start of the text, so this checks that the
        // message begins with the command's name.
        EXPECT_EQ(r.err.rfind("varnel render: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(at("out.wav")), "keep me") << c.message;
        EXPECT_EQ(files(), before) << c.message;
    }
    // The same failures of loading, for the scan.
    for (const char* plugin : {"none.so", "text.so"}) {
        Run r = varnel({"info", "--plugin", at(plugin)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("varnel info: ", 0), 0u) << r.err;
    }
    // An option without its value and an unknown option are both usage errors.
    for (const auto& args :
         {std::vector<std::string>{"info", "--plugin"}, std::vector<std::string>{"info", "--xml"}})
        EXPECT_EQ(varnel(args).status, 2);
}
