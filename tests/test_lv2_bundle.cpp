// The LV2 bundle as LV2's own tools see it, run as processes: its data validates against
// LV2's own vocabulary data, lv2ls lists it and lv2info describes every port as the application's
// table has it, and lv2apply renders a file bit for bit as `varnel render` does through the
// VST module, at the defaults and with controls given in their own units.
#include "cli_audio.h"
#include "cli_run.h"

#include "Headless.h"
#include "Wid_Knob.h"
#include "param_varnel.h"
#include "ports.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using App = ZT_Application;

// lv2ls's output has to contain this text as a line of its own, and lv2info and lv2apply take it
// as their argument, so it must match the URI in the bundle's data character for character.
constexpr char uri[] = "https://varnel.audio/plugins/varnel";
// LV2_PATH names folders that contain bundles, hence the parent. VARNEL_LV2_BUNDLE must come
// without a trailing slash: parent_path() would strip only the slash and give the bundle itself.
const std::string lv2_path = fs::path(VARNEL_LV2_BUNDLE).parent_path().string();

class Lv2Bundle : public cli_run::Folder_Test {
protected:
    // An LV2 tool with LV2_PATH set to the build tree's folder of bundles.
    Run tool(const char* program, std::vector<std::string> args) const {
        Start start;
        // Setting LV2_PATH replaces the default search folders, so the tools find the bundles of
        // the build tree and not an installed copy of the plug-in.
        start.env = {{"LV2_PATH", lv2_path}};
        // A sanitized module in a program that is not: the runtimes go first, and the
        // program's own leaks are not ours to report.
        if (*VARNEL_LV2_PRELOAD)
            start.env.insert(
                {{"LD_PRELOAD", VARNEL_LV2_PRELOAD}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        return cli_run::run(program, std::move(args), dir, start);
    }
};

// LV2's own vocabulary data installed with lv2-dev: the bundles of /usr/lib/lv2 that hold
// no plug-in binary.
std::vector<std::string> lv2_vocabulary_files() {
    std::vector<std::string> files;
    for (const auto& b : fs::directory_iterator("/usr/lib/lv2")) {
        // Held back until the whole bundle has been scanned: directory order is unspecified, so a
        // .so may turn up after some of the .ttl files have been collected.
        std::vector<std::string> ttl;
        bool binary = false;
        for (const auto& f : fs::directory_iterator(b.path())) {
            binary = binary || f.path().extension() == ".so";
            if (f.path().extension() == ".ttl") ttl.push_back(f.path().string());
        }
        if (!binary) files.insert(files.end(), ttl.begin(), ttl.end());
    }
    return files;
}

TEST_F(Lv2Bundle, DataValidatesAgainstLv2sOwnVocabulary) {
    std::vector<std::string> args = lv2_vocabulary_files();
    // A folder that exists but holds too little vocabulary stops the test here. A missing folder
    // does not get this far, since the directory iterator throws.
    ASSERT_GT(args.size(), 20u) << "no LV2 vocabulary data in /usr/lib/lv2";
    int ours = 0;
    for (const auto& f : fs::directory_iterator(VARNEL_LV2_BUNDLE))
        if (f.path().extension() == ".ttl") args.push_back(f.path().string()), ++ours;
    EXPECT_GE(ours, 3); // manifest, plug-in, preset
    Run r = tool(SORD_VALIDATE, args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Both streams are searched, so it does not matter which of them the tool writes its totals
    // to.
    EXPECT_NE((r.out + r.err).find("Found 0 errors"), std::string::npos) << r.out << r.err;
}

TEST_F(Lv2Bundle, Lv2lsListsThePlugin) {
    Run r = tool(LV2LS, {});
    EXPECT_EQ(r.status, 0);
    // The newline put before the output lets the first line match too. With a newline on both
    // sides the whole line must be the URI, so a longer URI that merely starts with it does not
    // count.
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + uri + "\n"), std::string::npos) << r.out;
}

// lv2info's description of each port: its lines "Key: value", the types and properties
// each under their key.
using Port_Info = std::multimap<std::string, std::string>;

// Walks the text line by line. A "Port ...:" heading opens a new entry, and everything before the
// first heading is dropped. A line without a key of its own is filed under the last key seen, so a
// "Type:" line followed by a bare URI gives two "Type" entries.
std::vector<Port_Info> ports_of(const std::string& text) {
    std::vector<Port_Info> ports;
    std::string key;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline is still read: `at` then becomes size + 1 and ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        // Blank lines go before line.back() is called below, which needs a non-empty string.
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line.rfind("Port ", 0) == 0 && line.back() == ':') {
            ports.emplace_back();
            continue;
        }
        if (ports.empty()) continue;
        const std::size_t colon = line.find(": ");
        std::string value = line;
        if (colon != std::string::npos && line.find("://") != colon) {
            key = line.substr(0, colon);
            // Skips the padding that aligns the values: in "Minimum:     0.000000" the colon is at
            // 7 and the value becomes "0.000000".
            value = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        ports.back().emplace(key, value);
    }
    return ports;
}

// A key may hold several values, as "Type" does for an audio port that is also an input, so the
// whole range of the key is searched for an exact match.
bool has(const Port_Info& p, const std::string& key, const std::string& value) {
    auto [b, e] = p.equal_range(key);
    for (auto i = b; i != e; ++i)
        if (i->second == value) return true;
    return false;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

TEST_F(Lv2Bundle, Lv2infoDescribesEveryPortAsTheTableHasIt) {
    Run r = tool(LV2INFO, {uri});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Name:              Varnel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Has latency:       no"), std::string::npos);
    const std::vector<Port_Info> ports = ports_of(r.out);
    // Fatal, because the checks below index `ports` without testing the bounds.
    ASSERT_EQ(ports.size(), std::size_t(varnel_lv2::PORT_COUNT)) << r.out;
    const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
    const char* audio[3][2] = {{"in", "Input"}, {"out_left", "Output"}, {"out_right", "Output"}};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(audio[p][0]);
        EXPECT_TRUE(has(ports[p], "Symbol", audio[p][0]));
        EXPECT_TRUE(has(ports[p], "Type", lv2 + "AudioPort"));
        EXPECT_TRUE(has(ports[p], "Type", lv2 + audio[p][1] + "Port"));
    }
    // Freshly built and never changed, so its parameters still hold the defaults that the ports
    // must declare.
    ZT_Main_Headless h;
    for (int i = 0; i < App::paramCount; ++i) {
        const Port_Info& port = ports[varnel_lv2::portOfParam(i)];
        const App::Param& p = *h.application.params[i];
        App::ParamProperties props{};
        App::paramProperties(i, props);
        SCOPED_TRACE(props.longName);
        EXPECT_TRUE(has(port, "Symbol", varnel_lv2::paramSymbol(i)));
        EXPECT_TRUE(has(port, "Name", props.longName));
        EXPECT_TRUE(has(port, "Type", lv2 + "ControlPort"));
        EXPECT_TRUE(has(port, "Type", lv2 + "InputPort"));
        const bool is_switch = p.paramKind == App::Param::SWITCH;
        // Checked in both directions: a switch must be toggled and a knob must not be.
        EXPECT_EQ(has(port, "Properties", lv2 + "toggled"), is_switch);
        if (is_switch) {
            EXPECT_TRUE(has(port, "Minimum", number(0.0)));
            EXPECT_TRUE(has(port, "Maximum", number(1.0)));
            EXPECT_TRUE(has(port, "Default", number(p.isOn() ? 1.0 : 0.0)));
        } else {
            // The cast is unchecked and relies on every parameter that is not a SWITCH having a
            // ZT_Wid_Knob as its widget. A new kind of parameter needs a branch of its own.
            const auto& knob = *static_cast<const ZT_Wid_Knob*>(p.widget);
            EXPECT_TRUE(has(port, "Minimum", number(knob.mn)));
            EXPECT_TRUE(has(port, "Maximum", number(knob.mx)));
            EXPECT_TRUE(has(port, "Default", number(p.real())));
        }
    }
    for (int m = 0; m < varnel_lv2::meterCount; ++m) {
        const Port_Info& port = ports[varnel_lv2::METER_FIRST + m];
        SCOPED_TRACE(varnel_lv2::meterSymbol(m));
        EXPECT_TRUE(has(port, "Symbol", varnel_lv2::meterSymbol(m)));
        EXPECT_TRUE(has(port, "Type", lv2 + "ControlPort"));
        EXPECT_TRUE(has(port, "Type", lv2 + "OutputPort"));
    }
}

// A mono 32-bit float WAV file: a tone with a little noise.
void write_input(const std::string& path, int frames) {
    SF_INFO info{};
    info.channels = 1, info.samplerate = 44100, info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<float> s(static_cast<std::size_t>(frames));
    // A fixed seed, so the input is the same on each run.
    unsigned noise = 1;
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1103515245u + 12345u;
        // The noise is 15 bits centred on zero, -16384 to 16383, divided down to about ±0.1. The
        // first step gives 16838, so 454 / 163840, about 0.0028. With the sine the peak stays near
        // 0.6, below full scale.
        s[std::size_t(i)] =
            float(0.5 * std::sin(i * 0.0627) + (int(noise >> 16 & 0x7FFF) - 16384) / 163840.0);
    }
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
}

std::size_t differing(const Audio& a, const Audio& b) {
    // Files of unequal length start at the longer one's sample count, so they can never come out
    // as 0. Samples are compared as bytes: 0.0 and -0.0 differ, while NaNs with the same bits are
    // equal.
    std::size_t n =
        a.samples.size() == b.samples.size() ? 0 : std::max(a.samples.size(), b.samples.size());
    for (std::size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i)
        n += std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) != 0;
    return n;
}

// Controls in their own units, as both programs take them: lv2apply by symbol, varnel
// render by long name.
struct Control {
    const char* symbol;
    const char* longName;
    // Given to lv2apply as it stands and also parsed by std::stof for the host value checks, so it
    // must be a number even for a switch.
    const char* value;
    const char* renderValue; // switches: on/off
};
struct Apply_Case {
    const char* name;
    std::vector<Control> controls;
};

// The case without controls must stay first: its output becomes the reference the later cases must
// differ from. Against a still empty reference the length alone would make them differ.
const Apply_Case apply_cases[] = {
    {"defaults", {}},
    {"levels, pans, shifts and voice switches",
     {{"main_level", "Main level", "-12.5", "-12.5"},
      {"main_pan", "Main pan", "-1.1", "-1.1"},
      {"voice1", "Voice 1", "0", "off"},
      {"voice5", "Voice 5", "1", "on"},
      {"voice3_pan", "Voice 3 pan", "0.5", "0.5"},
      {"voice6_level", "Voice 6 level", "-20.3", "-20.3"},
      {"voice2_shift", "Voice 2 shift", "0.33", "0.33"},
      {"voice5_shift", "Voice 5 shift", "0.01", "0.01"}}},
    {"main switch off", {{"main", "Main switch", "0", "off"}}},
};

TEST_F(Lv2Bundle, Lv2applyRendersBitForBitAsTheVstBuild) {
    write_input(at("in.wav"), 30000);
    Varnel_Params params;
    ZT_Main_Headless h;
    Audio defaults;
    for (const Apply_Case& c : apply_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lv2 = {"-i", at("in.wav"), "-o", at("lv2.wav")};
        // 32-bit float output, because lv2apply's file is expected in that format and the samples
        // are compared bit for bit.
        std::vector<std::string> vst = {"render", at("in.wav"), "-o",       at("vst.wav"),
                                        "--bits", "f32",        "--plugin", VARNEL_VST_MODULE};
        for (const Control& k : c.controls) {
            lv2.insert(lv2.end(), {"-c", k.symbol, k.value});
            vst.insert(vst.end(), {"--param", std::string(k.longName) + "=" + k.renderValue});
            // Both sides turn the value into the same host value.
            int index = 0;
            // An unknown symbol runs the index up to paramCount, which the assertion below catches
            // before it is used on the table.
            while (index < App::paramCount &&
                   varnel_lv2::paramSymbol(index) != std::string(k.symbol))
                ++index;
            ASSERT_LT(index, App::paramCount);
            const float v = std::stof(k.value);
            const bool is_switch = h.application.params[index]->paramKind == App::Param::SWITCH;
            // A switch maps to exactly 0 or 1, so "voice5" at "1" gives 1.0; a knob must give what
            // Varnel_Params computes for the same number.
            EXPECT_EQ(varnel_lv2::hostValueOf(h.application, index, v),
                      is_switch ? (v > 0 ? 1.0f : 0.0f) : params.host_value(index, v))
                << k.symbol;
            // The port value that host value gives (what a UI writes) comes back to it.
            const float x = varnel_lv2::hostValueOf(h.application, index, v);
            // Exact equality on purpose: a port value derived from a host value must not drift by
            // even the last bit on the way back.
            EXPECT_EQ(varnel_lv2::hostValueOf(h.application, index,
                                              varnel_lv2::portValueOf(h.application, index, x)),
                      x)
                << k.symbol;
        }
        // The plug-in's URI follows all the -c options as the closing argument.
        lv2.push_back(uri);
        Run a = tool(LV2APPLY, lv2);
        // Fatal for both programs: the file names are reused by each case, so after a failed run
        // the comparison could read the previous case's output.
        ASSERT_EQ(a.status, 0) << a.err;
        Run b = varnel(vst);
        ASSERT_EQ(b.status, 0) << b.err;
        const Audio got = read_audio(at("lv2.wav")), want = read_audio(at("vst.wav"));
        EXPECT_EQ(got.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(want.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        ASSERT_EQ(got.channels, 2);
        // 30000 mono frames in, 30000 stereo frames out: 60000 samples, with nothing cut off and
        // no tail added.
        ASSERT_EQ(got.samples.size(), 60000u);
        EXPECT_EQ(differing(got, want), 0u);
        // The controls took effect.
        if (c.controls.empty())
            defaults = got;
        else
            EXPECT_GT(differing(got, defaults), 1000u);
    }
}

} // namespace
