// `varnel render`: an offline VST 2.x host. Reads an audio file through libsndfile (or makes
// the demo signal), runs it block by block through the plug-in and writes its outputs as a
// 32-bit float WAV file (sound_file.h). The output is written under a temporary name of its
// own in its folder and is on the disk before it is renamed into place; it has no PEAK chunk,
// which carries a time stamp, so that the same render gives the same file.
#include "Plugin.h"
#include "demo_signal.h"
#include "host_commands.h"
#include "progress.h"
#include "sound_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char render_usage[] =
    "usage: varnel render [INPUT] [-o OUTPUT] [--plugin PATH] [--rate HZ] [--block N]\n"
    "                     [--param INDEX=VALUE]...\n";

struct Options {
    std::string input, output, plugin;
    long rate = 0; // 0: the input's rate, 44100 for the demo
    long block = 512;
    struct Param {
        long index;
        double value;
    };
    std::vector<Param> params;
};

// The value of --param; the index is checked against the plug-in once it is loaded.
bool param_option(const char* v, Options& o, std::string& error) {
    Options::Param p{};
    if (!parse_param(v, p.index, p.value) || !std::isfinite(p.value))
        return error = std::string("bad --param '") + v + "': INDEX=VALUE expected", false;
    if (p.value < 0.0 || p.value > 1.0)
        return error = std::string("bad --param '") + v + "': the value must be 0 to 1", false;
    o.params.push_back(p);
    return true;
}

bool rate_option(const char* v, Options& o, std::string& error) {
    if (parse_int(v, o.rate) && o.rate >= 1 && o.rate <= 1000000) return true;
    return error = std::string("bad --rate '") + v + "': 1 to 1000000 Hz", false;
}

bool block_option(const char* v, Options& o, std::string& error) {
    if (parse_int(v, o.block) && o.block >= 1 && o.block <= 65536) return true;
    return error = std::string("bad --block '") + v + "': 1 to 65536", false;
}

// Each option, all taking a value, and what the value sets; false with the reason when the
// value is wrong.
struct Named_Option {
    const char* name;
    bool (*take)(const char* v, Options& o, std::string& error);
};
const Named_Option options[] = {
    {"-o", [](const char* v, Options& o, std::string&) { return o.output = v, true; }},
    {"--plugin", [](const char* v, Options& o, std::string&) { return o.plugin = v, true; }},
    {"--rate", rate_option},
    {"--block", block_option},
    {"--param", param_option},
};

// The option named `a`, or null.
const Named_Option* find_option(const std::string& a) {
    for (const Named_Option& n : options)
        if (a == n.name) return &n;
    return nullptr;
}

// Reads the arguments; false with the reason when they are wrong.
bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (const Named_Option* n = find_option(a)) {
            if (i + 1 == argc) return error = a + " needs a value", false;
            if (!n->take(argv[++i], o, error)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            return error = "unknown option '" + a + "'", false;
        } else if (o.input.empty()) {
            o.input = a;
        } else {
            return error = "more than one input: '" + a + "'", false;
        }
    }
    return true;
}

// Input frames, interleaved: an audio file or the demo signal.
class Source {
public:
    virtual ~Source() = default;
    virtual int channels() const = 0;
    virtual int rate() const = 0;
    virtual std::int64_t frames() const = 0;
    // Up to `most` frames into `out`; 0 at the end, -1 on a read error.
    virtual std::int64_t read(float* out, int most) = 0;
};

class File_Source : public Source {
public:
    bool open(const std::string& path, std::string& error) {
        std::string reason;
        if (!file_.open(path, reason))
            return error = "cannot read '" + path + "': " + reason, false;
        return true;
    }
    int channels() const override { return file_.channels(); }
    int rate() const override { return file_.rate(); }
    std::int64_t frames() const override { return file_.frames(); }
    std::int64_t read(float* out, int most) override { return file_.read(out, most); }

private:
    Sound_Reader file_;
};

class Demo_Source : public Source {
public:
    explicit Demo_Source(int rate) : rate_(rate), samples_(demo_signal(rate)) {}
    int channels() const override { return 1; }
    int rate() const override { return rate_; }
    std::int64_t frames() const override { return std::int64_t(samples_.size()); }
    std::int64_t read(float* out, int most) override {
        std::size_t n = std::min(samples_.size() - at_, std::size_t(most));
        std::copy_n(samples_.begin() + std::ptrdiff_t(at_), n, out);
        at_ += n;
        return std::int64_t(n);
    }

private:
    int rate_;
    std::vector<float> samples_;
    std::size_t at_ = 0;
};

// The output file: a WAV file of 32-bit float samples without a PEAK chunk, on the disk
// before it takes its name.
class Output {
public:
    bool open(const std::string& path, int channels, int rate, std::string& error) {
        path_ = path;
        return file_.open(path, channels, rate, {SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, true},
                          reason_) ||
               failed(error);
    }
    bool write(const float* frames, std::int64_t n, std::string& error) {
        return file_.write(frames, n) || (reason_ = file_.reason(), failed(error));
    }
    bool finish(std::string& error) {
        return file_.finish(reason_) == Sound_Writer::Failed::nothing || failed(error);
    }

private:
    bool failed(std::string& error) const {
        return error = "cannot write '" + path_ + "': " + reason_, false;
    }

    std::string path_, reason_;
    Sound_Writer file_;
};

// Peak and RMS of each output channel.
struct Meter {
    std::vector<double> peak, squares;
    std::int64_t frames = 0;
    explicit Meter(int channels) : peak(std::size_t(channels)), squares(std::size_t(channels)) {}
    // Interleaved frames of every channel. A NaN sample makes the channel's peak NaN.
    void add(const float* samples, std::int64_t n) {
        const std::size_t count = peak.size();
        for (std::int64_t f = 0; f < n; ++f)
            for (std::size_t c = 0; c < count; ++c) {
                double v = *samples++, &p = peak[c];
                p = std::isnan(v) || std::isnan(p) ? NAN : std::max(p, std::fabs(v));
                squares[c] += v * v;
            }
        frames += n;
    }
    static std::string dbfs(double v) {
        if (!(v > 0.0)) return v == 0.0 ? "-inf" : "nan";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", 20.0 * std::log10(v));
        return buf;
    }
    std::string summary() const {
        std::string s;
        for (std::size_t c = 0; c < peak.size(); ++c) {
            double rms = frames ? std::sqrt(squares[c] / double(frames)) : 0.0;
            s += (c ? ", out " : "out ") + std::to_string(c + 1) + " peak " + dbfs(peak[c]) +
                 " dBFS RMS " + dbfs(rms) + " dBFS";
        }
        return s;
    }
};

volatile std::sig_atomic_t interrupted = 0;
extern "C" void on_interrupt(int) {
    interrupted = 1;
}

// A 50-wide bar of '#' after "rendering" and the percentage.
void draw_bar(int percent) {
    std::fprintf(stderr, "\rrendering %3d%% |%-50.*s|", percent, percent / 2,
                 "##################################################");
}

// The name of the output when none is given: beside the input, or demo.wav.
std::string default_output(const std::string& input) {
    if (input.empty()) return "demo.wav";
    std::size_t slash = input.rfind('/'), dot = input.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? input.substr(0, dot)
                           : input;
    return stem + "-render.wav";
}

// One block per channel, and the channel pointers the plug-in is given.
class Channels {
public:
    Channels(int count, int block)
        : store_(std::size_t(block) * std::size_t(std::max(count, 1))),
          ptr_(std::size_t(std::max(count, 1))) {
        for (std::size_t c = 0; c < ptr_.size(); ++c)
            ptr_[c] = store_.data() + c * std::size_t(block);
    }
    float** data() { return ptr_.data(); }
    float* operator[](int c) { return ptr_[std::size_t(c)]; }

private:
    std::vector<float> store_;
    std::vector<float*> ptr_;
};

// Feeds every block of the source through the plug-in into the output.
bool run(Vst2_Plugin& plugin, Source& in, int block, Output& out, Meter& meter,
         std::string& error) {
    const int channels = in.channels(), ins = plugin.effect().numInputs,
              outs = plugin.effect().numOutputs;
    std::vector<float> frames(std::size_t(block) * std::size_t(channels)),
        result(std::size_t(block) * std::size_t(outs));
    Channels to(ins, block), from(outs, block);
    // A bar for files longer than 20 seconds.
    Progress progress(in.frames(), in.frames() > 20 * std::int64_t(in.rate()), draw_bar);
    for (std::int64_t got; (got = in.read(frames.data(), block)) != 0;) {
        if (got < 0) return error = "cannot read the input", false;
        if (interrupted) return error = "interrupted", false;
        // Input i takes file channel i; a mono file feeds every input, and inputs past the
        // file's channels otherwise get silence.
        for (int c = 0; c < ins; ++c) {
            int source = channels == 1 ? 0 : c < channels ? c : -1;
            for (std::int64_t f = 0; f < got; ++f)
                to[c][f] = source < 0 ? 0.0f : frames[std::size_t(f * channels + source)];
        }
        plugin.process(to.data(), from.data(), VstInt32(got));
        for (std::int64_t f = 0; f < got; ++f)
            for (int c = 0; c < outs; ++c)
                result[std::size_t(f * outs + c)] = from[c][f];
        meter.add(result.data(), got);
        if (!out.write(result.data(), got, error)) return false;
        progress.update(meter.frames);
    }
    return true;
}

int fail(const std::string& error, int status = 1) {
    std::fprintf(stderr, "varnel render: %s\n", error.c_str());
    if (status == 2) std::fputs(render_usage, stderr);
    return status;
}

// The input file, or the demo signal when there is none; null with the reason on failure.
std::unique_ptr<Source> open_source(const Options& o, std::string& error) {
    if (o.input.empty()) return std::make_unique<Demo_Source>(o.rate ? int(o.rate) : 44100);
    auto file = std::make_unique<File_Source>();
    if (!file->open(o.input, error)) return nullptr;
    return file;
}

// Whether the plug-in can take the options' output and parameters; false with the reason.
bool fits(const Options& o, const AEffect& e, const std::string& path, std::string& error) {
    if (e.numOutputs < 1) return error = "the plug-in has no outputs: " + path, false;
    for (const auto& p : o.params)
        if (p.index < 0 || p.index >= e.numParams)
            return error = "bad --param " + std::to_string(p.index) + ": the plug-in has " +
                           std::to_string(e.numParams) + " parameters" +
                           (e.numParams ? " (0 to " + std::to_string(e.numParams - 1) + ")" : ""),
                   false;
    return true;
}

} // namespace

int render_main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) return fail(error, 2);
    std::unique_ptr<Source> in = open_source(o, error);
    if (!in) return fail(error);
    const int rate = o.rate ? int(o.rate) : in->rate();
    auto plugin = Vst2_Plugin::load(o.plugin.empty() ? default_plugin_path() : o.plugin, error);
    if (!plugin) return fail(error);
    const AEffect& e = plugin->effect();
    if (!fits(o, e, plugin->path(), error)) return fail(error);
    const std::string output = o.output.empty() ? default_output(o.input) : o.output;
    Output out;
    if (!out.open(output, e.numOutputs, rate, error)) return fail(error);

    plugin->start(float(rate), VstInt32(o.block));
    for (const auto& p : o.params)
        plugin->set_parameter(VstInt32(p.index), float(p.value));
    Meter meter(e.numOutputs);
    auto old = std::signal(SIGINT, on_interrupt);
    auto began = std::chrono::steady_clock::now();
    bool ok = run(*plugin, *in, int(o.block), out, meter, error);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::signal(SIGINT, old);
    plugin->stop();
    if (!ok || !out.finish(error)) return fail(error);

    std::string name = plugin->text(effGetEffectName);
    double seconds = double(meter.frames) / rate;
    std::printf("%s: %lld frames, %.3f s at %d Hz through %s; %s; %.1fx real time\n",
                output.c_str(), static_cast<long long>(meter.frames), seconds, rate,
                name.empty() ? plugin->path().c_str() : name.c_str(), meter.summary().c_str(),
                seconds / std::max(wall, 1e-9));
    return 0;
}
