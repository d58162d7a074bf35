// `varnel render`: an offline VST 2.x host. Reads an audio file through libsndfile (or makes
// the demo signal), runs it block by block through the plug-in and writes its outputs as a
// 32-bit float WAV file. The output is written under a temporary name in its own folder and
// renamed into place only when complete: a failure leaves no partial file and never spoils
// an existing one.
#include "Plugin.h"
#include "demo_signal.h"
#include "host_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char render_usage[] =
    "usage: varnel render [INPUT] [-o OUTPUT] [--plugin PATH] [--rate HZ] [--block N]\n"
    "                     [--param INDEX=VALUE]...\n";

namespace {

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

// One option with its value; false with the reason when the value is wrong.
bool option(const std::string& name, const char* v, Options& o, std::string& error) {
    if (name == "-o")
        o.output = v;
    else if (name == "--plugin")
        o.plugin = v;
    else if (name == "--rate") {
        if (!parse_int(v, o.rate) || o.rate < 1 || o.rate > 1000000)
            return error = std::string("bad --rate '") + v + "': 1 to 1000000 Hz", false;
    } else if (name == "--block") {
        if (!parse_int(v, o.block) || o.block < 1 || o.block > 65536)
            return error = std::string("bad --block '") + v + "': 1 to 65536", false;
    } else { // --param; the index is checked against the plug-in once it is loaded
        std::string p = v;
        std::size_t eq = p.find('=');
        Options::Param param{};
        if (eq == std::string::npos || !parse_int(p.substr(0, eq).c_str(), param.index) ||
            !parse_float(p.substr(eq + 1).c_str(), param.value))
            return error = "bad --param '" + p + "': INDEX=VALUE expected", false;
        if (param.value < 0.0 || param.value > 1.0)
            return error = "bad --param '" + p + "': the value must be 0 to 1", false;
        o.params.push_back(param);
    }
    return true;
}

// Reads the arguments; false with the reason when they are wrong.
bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o" || a == "--plugin" || a == "--rate" || a == "--block" || a == "--param") {
            if (i + 1 == argc) return error = a + " needs a value", false;
            if (!option(a, argv[++i], o, error)) return false;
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
    ~File_Source() override {
        if (file_) sf_close(file_);
    }
    bool open(const std::string& path, std::string& error) {
        if (!(file_ = sf_open(path.c_str(), SFM_READ, &info_)))
            return error = "cannot read '" + path + "': " + sf_strerror(nullptr), false;
        return true;
    }
    int channels() const override { return info_.channels; }
    int rate() const override { return info_.samplerate; }
    std::int64_t frames() const override { return info_.frames; }
    std::int64_t read(float* out, int most) override {
        sf_count_t got = sf_readf_float(file_, out, most);
        return got == 0 && sf_error(file_) != SF_ERR_NO_ERROR ? -1 : got;
    }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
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

// The output file under its temporary name until `finish` renames it into place; removed
// when not finished.
class Output {
public:
    ~Output() {
        if (file_) sf_close(file_);
        if (fd_ >= 0) close(fd_);
        if (!temp_.empty()) std::remove(temp_.c_str());
    }
    bool open(const std::string& path, int channels, int rate, std::string& error) {
        path_ = path;
        std::vector<char> name(path.begin(), path.end());
        const char tail[] = ".tmp-XXXXXX";
        name.insert(name.end(), tail, tail + sizeof tail);
        fd_ = mkstemp(name.data());
        if (fd_ < 0) return error = "cannot write '" + path + "': " + std::strerror(errno), false;
        temp_ = name.data();
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask); // as the file would have been created
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        if (!(file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE)))
            return error = "cannot write '" + path + "': " + sf_strerror(nullptr), false;
        // No peak chunk: it carries a time stamp, and the same render gives the same file.
        sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        return true;
    }
    bool write(const float* frames, std::int64_t n, std::string& error) {
        if (sf_writef_float(file_, frames, n) == n) return true;
        return error = "cannot write '" + path_ + "': " + sf_strerror(file_), false;
    }
    // Completes the file on the disk before it takes the output's name.
    bool finish(std::string& error) {
        int closed = sf_close(file_);
        file_ = nullptr;
        bool synced = fsync(fd_) == 0;
        synced = close(fd_) == 0 && synced;
        fd_ = -1;
        if (closed != 0 || !synced)
            return error = "cannot write '" + path_ + "': " + std::strerror(errno), false;
        if (std::rename(temp_.c_str(), path_.c_str()) != 0)
            return error = "cannot write '" + path_ + "': " + std::strerror(errno), false;
        temp_.clear();
        return true;
    }

private:
    std::string path_, temp_;
    int fd_ = -1; // the temporary file
    SNDFILE* file_ = nullptr;
};

// Peak and RMS of each output channel.
struct Meter {
    std::vector<double> peak, squares;
    std::int64_t frames = 0;
    explicit Meter(int channels) : peak(std::size_t(channels)), squares(std::size_t(channels)) {}
    // Interleaved frames of every channel. A NaN sample makes the channel's peak NaN.
    void add(const float* samples, std::int64_t n) {
        const std::size_t count = peak.size();
        for (std::size_t i = 0; i < std::size_t(n) * count; ++i) {
            double v = samples[i], &p = peak[i % count];
            p = std::isnan(v) || std::isnan(p) ? NAN : std::max(p, std::fabs(v));
            squares[i % count] += v * v;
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

// A progress line on standard error, for long files when it is a terminal.
class Progress {
public:
    Progress(std::int64_t total, int rate) : total_(total), on_(isatty(2) && total > 20 * rate) {}
    ~Progress() {
        if (on_ && shown_ >= 0) std::fputs("\n", stderr);
    }
    void update(std::int64_t done) {
        if (!on_) return;
        int percent = int(std::min<std::int64_t>(100, done * 100 / total_));
        if (percent == shown_) return;
        shown_ = percent;
        std::fprintf(stderr, "\rrendering %3d%% |%-50.*s|", percent, percent / 2,
                     "##################################################");
        std::fflush(stderr);
    }

private:
    std::int64_t total_;
    bool on_;
    int shown_ = -1;
};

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
        : block_(std::size_t(block)), store_(block_ * std::size_t(std::max(count, 1))),
          ptr_(std::size_t(std::max(count, 1))) {
        for (std::size_t c = 0; c < ptr_.size(); ++c)
            ptr_[c] = store_.data() + c * block_;
    }
    float** data() { return ptr_.data(); }
    float* operator[](int c) { return ptr_[std::size_t(c)]; }

private:
    std::size_t block_;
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
    Progress progress(in.frames(), in.rate());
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

} // namespace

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
