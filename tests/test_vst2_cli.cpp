// `varnel info` and `varnel render` run as processes, as a user runs them: against our test
// plug-in and against Debian's dpf-plugins-vst, which no one here wrote. Bad input must give
// a clear error, a failing exit status and no output file.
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

const std::string modules = VARNEL_TEST_MODULES;
const std::string pitchshift = "/usr/lib/vst/MaPitchshift-vst.so";

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A folder of its own for each test, removed afterwards.
class Vst2Cli : public testing::Test {
protected:
    void SetUp() override {
        const auto* t = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("varnel-cli-" + std::string(t->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // The names in the folder, so that a test sees every file a run left behind.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    struct Run {
        int status;
        std::string out, err;
    };
    Run varnel(std::vector<std::string> args) const {
        args.insert(args.begin(), VARNEL_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string out = at(".out"), err = at(".err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        Run r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
        fs::remove(out), fs::remove(err);
        return r;
    }
    fs::path dir;
};

struct Audio {
    int channels = 0, rate = 0;
    std::vector<float> samples; // interleaved
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

Audio read_audio(const std::string& path) {
    SF_INFO info{};
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.channels = info.channels, a.rate = info.samplerate;
    a.samples.resize(std::size_t(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

void write_audio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.channels = a.channels, info.samplerate = a.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    sf_writef_float(f, a.samples.data(), a.frames());
    sf_close(f);
}

// A stereo test file: a ramp on the left, its negative on the right.
Audio stereo_ramp(int frames, int rate) {
    Audio a{2, rate, {}};
    for (int i = 0; i < frames; ++i)
        a.samples.push_back(float(i % 100) / 128.0f), a.samples.push_back(-float(i % 100) / 128.0f);
    return a;
}

// A JSON value, as far as the checks need one: objects keep their key order.
struct Json {
    enum Kind { null, boolean, number, text, list, object } kind = null;
    double num = 0;
    std::string str;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    const Json& operator[](const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return m.second;
        static const Json none;
        return none;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> k;
        for (const auto& m : members)
            k.push_back(m.first);
        return k;
    }
};

// A strict reader of one JSON text; false on anything that is not JSON.
class Json_Reader {
public:
    explicit Json_Reader(const std::string& s) : s_(s) {}
    bool document(Json& v) { return value(v) && (space(), at_ == s_.size()); }

private:
    void space() {
        while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_]))
            ++at_;
    }
    bool eat(char c) { return space(), at_ < s_.size() && s_[at_] == c ? (++at_, true) : false; }
    bool word(const char* w, Json& v, Json::Kind k, double n) {
        std::size_t len = std::strlen(w);
        if (s_.compare(at_, len, w) != 0) return false;
        at_ += len, v.kind = k, v.num = n;
        return true;
    }
    bool string(std::string& out) {
        if (!eat('"')) return false;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (std::uint8_t(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            char e = s_[at_++];
            if (e == 'u') {
                if (at_ + 4 > s_.size()) return false;
                unsigned code = unsigned(std::stoul(s_.substr(at_, 4), nullptr, 16));
                at_ += 4;
                if (code < 0x80)
                    out += char(code);
                else
                    out += char(0xC0 | code >> 6),
                        out += char(0x80 | (code & 0x3F)); // Latin-1 here
            } else if (std::strchr("\"\\/", e)) {
                out += e;
            } else if (e == 'n') {
                out += '\n';
            } else {
                return false;
            }
        }
        return eat('"');
    }
    bool value(Json& v) {
        space();
        if (at_ >= s_.size()) return false;
        char c = s_[at_];
        if (c == '"') return v.kind = Json::text, string(v.str);
        if (c == '{') {
            ++at_, v.kind = Json::object;
            if (eat('}')) return true;
            do {
                std::pair<std::string, Json> m;
                if (!string(m.first) || !eat(':') || !value(m.second)) return false;
                v.members.push_back(std::move(m));
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            ++at_, v.kind = Json::list;
            if (eat(']')) return true;
            do {
                v.items.emplace_back();
                if (!value(v.items.back())) return false;
            } while (eat(','));
            return eat(']');
        }
        if (word("null", v, Json::null, 0) || word("true", v, Json::boolean, 1) ||
            word("false", v, Json::boolean, 0))
            return true;
        char* end = nullptr;
        v.num = std::strtod(s_.c_str() + at_, &end), v.kind = Json::number;
        if (end == s_.c_str() + at_) return false;
        at_ = std::size_t(end - s_.c_str());
        return true;
    }
    const std::string& s_;
    std::size_t at_ = 0;
};

Json parse_json(const std::string& text) {
    Json v;
    EXPECT_TRUE(Json_Reader(text).document(v)) << "not JSON: " << text;
    return v;
}

const std::vector<std::string> info_keys = {
    "name",     "vendor",        "product",       "vendor_version", "vst_version",
    "category", "category_name", "unique_id",     "unique_id_text", "flags",
    "inputs",   "outputs",       "initial_delay", "programs",       "parameters"};

} // namespace

TEST_F(Vst2Cli, InfoShowsTheTestPluginAsTextAndAsJson) {
    const std::string gain = modules + "/test_gain.so";
    Run t = varnel({"info", "--plugin", gain});
    ASSERT_EQ(t.status, 0) << t.err;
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
    EXPECT_EQ(v["unique_id"].num, 0x5674476E);
    EXPECT_EQ(v["unique_id_text"].str, "VtGn");
    EXPECT_EQ(v["flags"].num, 0x11);
    EXPECT_EQ(v["inputs"].num, 1);
    EXPECT_EQ(v["outputs"].num, 2);
    EXPECT_EQ(v["initial_delay"].num, 0);
    EXPECT_EQ(v["programs"].num, 1);
    const Json& params = v["parameters"];
    ASSERT_EQ(params.items.size(), 2u);
    EXPECT_EQ(params.items[0].keys(), (std::vector<std::string>{"index", "name", "label", "display",
                                                                "value", "properties"}));
    EXPECT_EQ(params.items[1]["index"].num, 1);
    EXPECT_EQ(params.items[1]["name"].str, "Right");
    EXPECT_EQ(params.items[1]["label"].str, "x");
    EXPECT_EQ(params.items[1]["display"].str, "1.000");
    EXPECT_EQ(params.items[1]["value"].num, 0.5);
}

TEST_F(Vst2Cli, RenderRunsAFileThroughTheTestPlugin) {
    const Audio in = stereo_ramp(1000, 48000);
    write_audio(at("in.wav"), in);
    // Odd blocks leave a short one at the end; the result must not depend on them.
    for (const char* block : {"512", "7"}) {
        Run r = varnel({"render", at("in.wav"), "-o", at("out.wav"), "--plugin",
                        modules + "/test_gain.so", "--param", "0=0.25", "--block", block});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("1000 frames, 0.021 s at 48000 Hz through Test Gain"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("out 2 peak -2.2 dBFS"), std::string::npos) << r.out;
        Audio out = read_audio(at("out.wav"));
        ASSERT_EQ(out.channels, 2);
        EXPECT_EQ(out.rate, 48000);
        ASSERT_EQ(out.frames(), 1000);
        // The mono plug-in gets the file's first channel: left at gain 0.5, right at 1.
        for (std::size_t i = 0; i < 1000; ++i) {
            ASSERT_EQ(out.samples[2 * i], in.samples[2 * i] * 0.5f) << "frame " << i;
            ASSERT_EQ(out.samples[2 * i + 1], in.samples[2 * i]) << "frame " << i;
        }
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(Vst2Cli, RenderWithoutInputRendersTheDemoTheSameEachTime) {
    const std::string gain = modules + "/test_gain.so";
    Run a = varnel({"render", "-o", at("a.wav"), "--plugin", gain});
    Run b = varnel({"render", "-o", at("b.wav"), "--plugin", gain, "--rate", "22050"});
    Run c = varnel({"render", "-o", at("c.wav"), "--plugin", gain});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    Audio demo = read_audio(at("a.wav"));
    EXPECT_EQ(demo.rate, 44100);
    EXPECT_EQ(demo.frames(), 5 * 44100 + 44100 / 2);
    EXPECT_EQ(read_audio(at("b.wav")).frames(), 5 * 22050 + 22050 / 2);
    float peak = 0;
    for (float v : demo.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 1e-6f);
    EXPECT_EQ(slurp(at("a.wav")), slurp(at("c.wav")));
}

TEST_F(Vst2Cli, DebiansPitchShifterIsScannedAndRendered) {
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
    for (const char* input : {"", "in.wav"}) {
        std::vector<std::string> args = {"render",   "-o",      at("out.wav"), "--plugin",
                                         pitchshift, "--param", "2=0.75"};
        if (*input) args.push_back(at(input));
        Run r = varnel(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("through MaPitchshift"), std::string::npos) << r.out;
        Audio out = read_audio(at("out.wav"));
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames(), *input ? 30000 : 5 * 44100 + 44100 / 2);
        double energy = 0;
        for (float s : out.samples) {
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
    std::ofstream(at("out.wav")) << "keep me";
    const auto before = files();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "-o", at("out.wav")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Run r = varnel(args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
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
    for (const auto& args :
         {std::vector<std::string>{"info", "--plugin"}, std::vector<std::string>{"info", "--xml"}})
        EXPECT_EQ(varnel(args).status, 2);
}
