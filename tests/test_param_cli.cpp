// `--param NAME=VALUE` and `--preset` of `varnel render` and `varnel editor`, run as processes
// as a user runs them, against the built Varnel plug-in and our test plug-in: names, long
// names and values in units reach the plug-in as the host values they stand for, presets
// are read with the plug-in's own checks, both are in place before the plug-in resumes, and
// every mistake is explained and writes nothing.
#include "Headless.h"
#include "cli_audio.h"
#include "cli_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using cli_run::slurp;

// A mono file of `frames` frames of a 441 Hz sine at half scale.
void write_sine(const std::string& path, int frames) {
    SF_INFO info{};
    info.channels = 1, info.samplerate = 44100, info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> s(std::size_t(frames), 0.0f);
    for (int i = 0; i < frames; ++i)
        s[std::size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0));
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
}

// Whether two renders hold the same samples; else where they part.
testing::AssertionResult same_audio(const std::string& a, const std::string& b) {
    const Audio x = read_audio(a), y = read_audio(b);
    if (x.samples.empty() || x.channels != y.channels || x.samples.size() != y.samples.size())
        return testing::AssertionFailure() << a << " and " << b << " differ in size";
    for (std::size_t i = 0; i < x.samples.size(); ++i)
        if (x.samples[i] != y.samples[i])
            return testing::AssertionFailure()
                   << a << " and " << b << " part at sample " << i << ": " << x.samples[i]
                   << " against " << y.samples[i];
    return testing::AssertionSuccess();
}

// A folder of its own for each test, with an input file in it, removed afterwards.
class ParamCli : public cli_run::Folder_Test {
protected:
    void SetUp() override {
        Folder_Test::SetUp();
        write_sine(at("in.wav"), 4096);
    }
    // Renders in.wav through Varnel with the given options into `name`; its samples.
    Audio render(const std::string& name, std::vector<std::string> options) const {
        std::vector<std::string> args = {"render", at("in.wav"), "-o", at(name)};
        args.insert(args.end(), options.begin(), options.end());
        const Run r = varnel(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_audio(at(name));
    }
    // Draws the editor with the given options into `name`; the PNG file's bytes.
    std::string editor(const std::string& name, std::vector<std::string> options) const {
        std::vector<std::string> args = {"editor", "--png", at(name)};
        args.insert(args.end(), options.begin(), options.end());
        const Run r = varnel(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(at(name));
    }
    // A preset saved by the application with the given host values set.
    std::string preset(const std::string& name, std::vector<std::pair<int, float>> values) const {
        ZT_Main_Headless h;
        for (auto [index, value] : values)
            h.setParameter(index, value);
        const std::string path = at(name);
        EXPECT_EQ(h.application.savePresetFile(path.c_str()), nullptr);
        return path;
    }
};

const std::vector<std::string> dry_only = {"--param", "voice 1=off", "--param", "voice 2=off",
                                           "--param", "voice 3=off", "--param", "voice 4=off"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With the voices off, the output is the input at the main level, the right side turned
// down by the pan: the values in units set exactly what they say.
TEST_F(ParamCli, RenderTakesNamesAndValuesInUnits) {
    const Audio full = render("full.wav", with(dry_only, {"--param", "main level=0dB"}));
    const Audio out = render(
        "dry.wav", with(dry_only, {"--param", "Main level=-12dB", "--param", "main pan=-0.6"}));
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.samples.size(), full.samples.size());
    const double g = std::pow(10.0, -12.0 / 20.0);
    double worst = 0.0;
    for (std::size_t f = 512; f < out.samples.size() / 2; ++f) {
        worst = std::max(worst, std::fabs(out.samples[2 * f] - g * full.samples[2 * f]));
        worst = std::max(worst, std::fabs(out.samples[2 * f + 1] - 0.4 * g * full.samples[2 * f]));
    }
    EXPECT_LT(worst, 1e-6);
    // The same settings by index and host value give the same file, and so do other
    // spellings of the same names and values.
    render("index.wav", {"--param", "1=0", "--param", "2=0", "--param", "3=0", "--param", "4=0",
                         "--param", "7=0.75", "--param", "8=0.25"});
    EXPECT_TRUE(same_audio(at("index.wav"), at("dry.wav")));
    render("spelled.wav",
           {"--param", "VOICE  1 = OFF", "--param", "voice 2=0", "--param", "voice 3=off",
            "--param", "voice 4=off", "--param", "main l=-12 db", "--param", "main pan=-0.60"});
    EXPECT_TRUE(same_audio(at("spelled.wav"), at("dry.wav")));
    // A shift in per cent is the same shift as a fraction, and not the default.
    render("shift-percent.wav", {"--param", "voice 2 shift=45%"});
    render("shift-fraction.wav", {"--param", "voice 2 shift=0.45"});
    render("default.wav", {});
    EXPECT_TRUE(same_audio(at("shift-percent.wav"), at("shift-fraction.wav")));
    EXPECT_FALSE(same_audio(at("shift-percent.wav"), at("default.wav")));
}

// The values are in place before the plug-in resumes: a main switch turned off is the bypass
// from the first block on, the input copied to both outputs after a fade of the first block
// from the default state (on) to the bypass.
TEST_F(ParamCli, ParametersAreInPlaceFromTheFirstBlock) {
    const Audio in = read_audio(at("in.wav"));
    const Audio out = render("off.wav", {"--param", "main=off"});
    ASSERT_EQ(out.samples.size(), 2 * in.samples.size());
    double after = 0.0;
    for (std::size_t f = 512; f < in.samples.size(); ++f)
        for (int c = 0; c < 2; ++c)
            after = std::max(after, double(std::fabs(out.samples[2 * f + c] - in.samples[f])));
    EXPECT_LT(after, 1e-6) << "the bypass after the first block";
    // The first block is the bypass fading in: the part of the output that is not the input
    // falls quarter block by quarter block, from half (the dry signal at the default -6 dB;
    // the voices' shifters have nothing to give yet) to under a tenth.
    auto off_input = [&](std::size_t from, std::size_t to) {
        double e = 0.0, s = 0.0;
        for (std::size_t f = from; f < to; ++f)
            e += std::fabs(out.samples[2 * f] - in.samples[f]), s += std::fabs(in.samples[f]);
        return e / s;
    };
    double before = off_input(0, 64);
    EXPECT_GT(before, 0.4);
    for (std::size_t from : {128, 256, 384}) {
        const double part = off_input(from, from + 64);
        EXPECT_LT(part, before) << from;
        before = part;
    }
    EXPECT_LT(off_input(448, 512), 0.15);
}

// A preset's values reach the plug-in as the host values that the application answers for
// them, before it resumes; a --param is set after the preset wherever it stands.
TEST_F(ParamCli, RenderReadsVarnelPresetsAndParamsOverrideThem) {
    const std::string p =
        preset("dry.zelk", {{1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 0.0f}, {7, 0.75f}, {8, 0.25f}});
    ZT_Main_Headless h;
    ASSERT_EQ(h.application.loadPresetFile(p.c_str()), nullptr);
    auto every = [&h](int index, float value) {
        std::vector<std::string> args;
        for (int i = 0; i < ZT_Application::paramCount; ++i) {
            char v[32];
            std::snprintf(v, sizeof v, "%d=%.9g", i, i == index ? value : h.getParameter(i));
            args.insert(args.end(), {"--param", v});
        }
        return args;
    };
    render("preset.wav", {"--preset", p});
    render("values.wav", every(-1, 0.0f));
    EXPECT_TRUE(same_audio(at("preset.wav"), at("values.wav")));
    render("override.wav", {"--param", "main level=-6dB", "--preset", p});
    render("wanted.wav", every(7, 0.875f));
    EXPECT_TRUE(same_audio(at("override.wav"), at("wanted.wav")));
    EXPECT_FALSE(same_audio(at("override.wav"), at("preset.wav")));
}

TEST_F(ParamCli, MistakesAreExplainedAndWriteNothing) {
    const std::string gain = std::string(VARNEL_TEST_MODULES) + "/test_gain.so";
    const std::string p = preset("good.zelk", {});
    std::ofstream(at("short.zelk")) << "varnel";
    std::string wrong = slurp(p);
    wrong[0] = 'w';
    std::ofstream(at("wrong.zelk"), std::ios::binary) << wrong;
    struct Case {
        std::vector<std::string> args;
        std::string message; // the whole first line of standard error
        int status;
    } cases[] = {
        {{"--param", "level=-6dB"},
         "varnel render: bad --param 'level=-6dB': 'level' names 7 parameters: 7 Main level, 9 "
         "Voice 1 level, 10 Voice 2 level, 11 Voice 3 level, 12 Voice 4 level, 13 Voice 5 "
         "level, 14 Voice 6 level; give more of the name",
         2},
        {{"--param", "volume=1"},
         "varnel render: bad --param 'volume=1': no parameter is named "
         "'volume'; the parameters are 0 Main switch, 1 Voice 1, 2 "
         "Voice 2, 3 Voice 3, 4 Voice 4, 5 Voice 5, 6 Voice 6, 7 Main "
         "level, 8 Main pan, 9 Voice 1 level, 10 Voice 2 level, 11 "
         "Voice 3 level, 12 Voice 4 level, 13 Voice 5 level, 14 Voice 6 "
         "level, 15 Voice 1 pan, 16 Voice 2 pan, 17 Voice 3 pan, 18 "
         "Voice 4 pan, 19 Voice 5 pan, 20 Voice 6 pan, 21 Voice 1 "
         "shift, 22 Voice 2 shift, 23 Voice 3 shift, 24 Voice 4 shift, "
         "25 Voice 5 shift, 26 Voice 6 shift",
         2},
        {{"--param", "main level=3dB"},
         "varnel render: bad --param 'main level=3dB': Main level takes -48 to 0 dB",
         2},
        {{"--param", "main pan=-0.5dB"},
         "varnel render: bad --param 'main pan=-0.5dB': Main pan takes -1.2 to 1.2, not 'dB'",
         2},
        {{"--param", "27=0.5"},
         "varnel render: bad --param '27=0.5': the plug-in has 27 parameters (0 to 26)",
         2},
        {{"--plugin", gain, "--param", "left=-6dB"},
         "varnel render: bad --param 'left=-6dB': no units are known for this plug-in's "
         "parameters: give Left a value from 0 to 1",
         2},
        {{"--plugin", gain, "--preset", p},
         "varnel render: --preset reads Varnel's presets only, and " + gain + " is another plug-in",
         2},
        {{"--preset", at("short.zelk")},
         "varnel render: " + at("short.zelk") + ": Bad content in preset file.",
         1},
        {{"--preset", at("wrong.zelk")},
         "varnel render: " + at("wrong.zelk") + ": Wrong header in preset file.",
         1},
        {{"--preset", at("none.zelk")},
         "varnel render: " + at("none.zelk") + ": Cannot open this file.",
         1},
        {{"--preset", p, "--preset", p}, "varnel render: more than one --preset", 2},
        {{"--preset"}, "varnel render: --preset needs a value", 2},
    };
    for (const Case& c : cases) {
        const Run r = varnel(with({"render", at("in.wav"), "-o", at("out.wav")}, c.args));
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
        EXPECT_FALSE(fs::exists(at("out.wav"))) << c.message;
    }
    // The editor explains the same mistakes in the same words.
    Run r = varnel({"editor", "--png", at("e.png"), "--param", "main=0.5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "varnel editor: bad --param 'main=0.5': 'main' names 3 parameters: 0 Main switch, 7 "
              "Main level, 8 Main pan; give more of the name");
    r = varnel({"editor", "--png", at("e.png"), "--preset", at("short.zelk")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "varnel editor: " + at("short.zelk") + ": Bad content in preset file.\n");
    EXPECT_FALSE(fs::exists(at("e.png")));
}

// The editor's picture depends on the order of its steps (a repaint of a few rows at the
// bottom follows the last change), so each comparison ends on the same step.
TEST_F(ParamCli, EditorTakesNamesUnitsAndPresets) {
    const std::string by_index = editor("index.png", {"--param", "7=0.75"});
    EXPECT_TRUE(editor("name.png", {"--param", "main level=-12dB"}) == by_index);
    EXPECT_TRUE(editor("default.png", {}) != by_index);
    const std::string p = preset("p.zelk", {{7, 0.75f}});
    const std::string loaded = editor("preset.png", {"--preset", p});
    EXPECT_TRUE(loaded != editor("default.png", {}));
    // The steps come in the order given: a preset after a --param undoes it, a --param after
    // a preset changes it (unless it sets what the preset did).
    EXPECT_TRUE(editor("undone.png", {"--param", "main level=-30dB", "--preset", p}) == loaded);
    EXPECT_TRUE(editor("same.png", {"--preset", p, "--param", "main level=-12dB"}) == loaded);
    EXPECT_TRUE(editor("kept.png", {"--preset", p, "--param", "main level=-30dB"}) != loaded);
}

} // namespace
