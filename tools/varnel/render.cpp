// `varnel render`: an offline VST 2.x host. Reads audio files through libsndfile (or makes
// the demo signal), resampled when --rate says so and followed by a silent tail
// (render_source.h), runs each block by block through the plug-in and writes its outputs in
// the format the output's name asks for (output_file.h). A regular output file is written
// under a temporary name beside it and is on the disk before it is renamed into place;
// anything else is written to as a stream (sound_file.h). Files have no PEAK chunk, which
// carries a time stamp, so that the same render gives the same file.
#include "Plugin.h"
#include "Search.h"
#include "cli.h"
#include "host_commands.h"
#include "output_file.h"
#include "plugin_params.h"
#include "progress.h"
#include "render_source.h"
#include "resample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

const char render_usage[] =
    "usage: varnel render [INPUT]... [-o OUTPUT|DIR/] [--plugin PATH|NAME] [--rate HZ]\n"
    "                     [--block N] [--bits 16|24|32|f32|f64] [--no-dither] [--tail SECONDS]\n"
    "                     [--preset FILE.zelk] [--param NAME=VALUE]...\n"
    "  Runs INPUT (an audio file; a demo signal when none) through a VST 2.x plug-in into\n"
    "  OUTPUT, as an offline host.\n"
    "  -o OUTPUT           the output (default INPUT-render.wav, or demo.wav): .wav (RF64\n"
    "                      past 4 GiB), .flac, .aif/.aiff or .ogg; '-' is standard output\n"
    "                      (WAV); a FIFO or a device is written to as a stream\n"
    "  -o DIR/             a folder: each INPUT into DIR/NAME-render.wav\n"
    "  --plugin PATH|NAME  the plug-in (default the built Varnel); a name is searched in\n"
    "                      VST_PATH, LXVST_PATH, ~/.vst, /usr/local/lib/vst, /usr/lib/vst\n"
    "  --rate HZ           the sample rate (default the input's, 44100 for the demo); an\n"
    "                      input at another rate is resampled\n"
    "  --block N           frames per processing call (default 512)\n"
    "  --bits B            the samples: 16, 24, 32 (integers), f32, f64 (float); default\n"
    "                      f32 for WAV and AIFF, 24 for FLAC; none for Ogg Vorbis\n"
    "  --no-dither         integers rounded without the TPDF dither\n"
    "  --tail SECONDS      silence rendered after each input (default 0)\n"
    "  --preset FILE.zelk  a Varnel preset, set before the plug-in is resumed\n"
    "  --param NAME=VALUE  a parameter (by index, name or long name) set after the preset:\n"
    "                      a host value 0 to 1, on or off, or for Varnel in its own units\n"
    "                      (\"Voice 3 level=-12dB\", main=off, \"voice 2 shift=45%\")\n";

namespace {

struct Options {
    std::vector<std::string> inputs; // none: the demo
    std::string output, plugin;
    long rate = 0; // 0: the input's rate, 44100 for the demo
    long block = 512;
    Depth depth = Depth::unset; // the output container's default
    bool dither = true;
    double tail = 0; // seconds of silence after the input
    // Read against the plug-in once it is loaded (plugin_params.h).
    std::vector<std::string> params;
    std::string preset;
};

bool preset_option(const char* v, Options& o, std::string& error) {
    if (!o.preset.empty()) return error = "more than one --preset", false;
    return o.preset = v, true;
}

bool rate_option(const char* v, Options& o, std::string& error) {
    if (parse_int(v, o.rate) && o.rate >= 1 && o.rate <= 1000000) return true;
    return error = std::string("bad --rate '") + v + "': 1 to 1000000 Hz", false;
}

bool block_option(const char* v, Options& o, std::string& error) {
    if (parse_int(v, o.block) && o.block >= 1 && o.block <= 65536) return true;
    return error = std::string("bad --block '") + v + "': 1 to 65536", false;
}

bool bits_option(const char* v, Options& o, std::string& error) {
    if (parse_depth(v, o.depth)) return true;
    return error = std::string("bad --bits '") + v + "': 16, 24, 32, f32 or f64", false;
}

bool tail_option(const char* v, Options& o, std::string& error) {
    char* end = nullptr;
    o.tail = std::strtod(v, &end);
    if (*v && !*end && o.tail >= 0.0 && o.tail <= 86400.0) return true;
    return error = std::string("bad --tail '") + v + "': 0 to 86400 seconds", false;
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
    {"--bits", bits_option},
    {"--tail", tail_option},
    {"--param",
     [](const char* v, Options& o, std::string&) { return o.params.push_back(v), true; }},
    {"--preset", preset_option},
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
        } else if (a == "--no-dither") {
            o.dither = false;
        } else if (a.size() > 1 && a[0] == '-') {
            return error = "unknown option '" + a + "'", false;
        } else {
            o.inputs.push_back(a);
        }
    }
    return true;
}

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

// The name of the output when none is given: beside the input, or demo.wav; in `dir`, a
// folder, when it is given.
std::string default_output(const std::string& input, const std::string& dir = "") {
    if (!dir.empty()) {
        std::string name = default_output(input);
        return dir + (dir.back() == '/' ? "" : "/") + name.substr(name.rfind('/') + 1);
    }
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
bool run(Vst2_Plugin& plugin, Source& in, int block, Render_Output& out, Meter& meter,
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
    return status == 2 ? cli_usage_error("render", error) : cli_runtime_error("render", error);
}

// The input file, at --rate, or the demo signal when there is none, then the tail; null with
// the reason on failure. `file_rate` is the file's own rate.
std::unique_ptr<Source> open_source(const Options& o, const std::string& input, int& file_rate,
                                    std::string& error) {
    std::unique_ptr<Source> in =
        input.empty() ? demo_source(o.rate ? int(o.rate) : 44100) : file_source(input, error);
    if (!in) return nullptr;
    file_rate = in->rate();
    if (o.rate && !(in = resampled(std::move(in), int(o.rate), error))) return nullptr;
    const std::int64_t tail = std::llround(o.tail * in->rate());
    return with_tail(std::move(in), tail);
}

// Whether the plug-in can take the options' output; false with the reason.
bool fits(const AEffect& e, const std::string& path, std::string& error) {
    if (e.numOutputs < 1) return error = "the plug-in has no outputs: " + path, false;
    return true;
}

// What the summary says of the input's channels when the plug-in takes fewer of them.
std::string channel_note(int channels, int ins) {
    if (channels <= ins || channels == 1) return "";
    if (ins == 0) return "; the input is not used: the plug-in has no inputs";
    const std::string of = " of " + std::to_string(channels) + " used: the plug-in has ";
    if (ins == 1) return "; input channel 1" + of + "1 input";
    return "; input channels 1 to " + std::to_string(ins) + of + std::to_string(ins) + " inputs";
}

// Whether -o names a folder: it ends with a slash or is one.
bool is_folder(const std::string& output) {
    std::error_code ec;
    return !output.empty() && (output.back() == '/' || std::filesystem::is_directory(output, ec));
}

// The output of each input (the demo's when there is none), and its format; false with the
// reason when the names do not fit.
bool plan_outputs(const Options& o, std::vector<std::string>& outputs, std::vector<int>& formats,
                  std::string& error) {
    const bool folder = is_folder(o.output);
    if (o.inputs.size() > 1 && !o.output.empty() && !folder)
        return error = "several inputs need -o DIR/, a folder", false;
    const std::vector<std::string> inputs =
        o.inputs.empty() ? std::vector<std::string>{""} : o.inputs;
    for (const std::string& input : inputs) {
        std::string out = folder             ? default_output(input, o.output)
                          : o.output.empty() ? default_output(input)
                                             : o.output;
        if (std::find(outputs.begin(), outputs.end(), out) != outputs.end())
            return error = "two inputs would be rendered to '" + out + "'", false;
        const int format = output_format(out, o.depth, is_stream_path(out), error);
        if (!format) return false;
        outputs.push_back(out), formats.push_back(format);
    }
    return true;
}

// Prints what a render made: on standard error when the audio went to standard output.
void print_summary(const Render_Output& out, const std::string& output, const std::string& name,
                   int rate, int file_rate, const std::string& notes, const Meter& meter,
                   double wall) {
    std::FILE* to = out.to_stdout() ? stderr : stdout;
    const double seconds = double(meter.frames) / rate;
    const std::string resampled =
        file_rate != rate ? " (resampled from " + std::to_string(file_rate) + " Hz)" : "";
    std::fprintf(to,
                 "%s: %lld frames, %.3f s at %d Hz%s through %s%s; %s; %lld over full scale; "
                 "%.1fx real time\n",
                 output.c_str(), static_cast<long long>(meter.frames), seconds, rate,
                 resampled.c_str(), name.c_str(), notes.c_str(), meter.summary().c_str(),
                 static_cast<long long>(out.over()), seconds / std::max(wall, 1e-9));
    if (out.clips() && out.over())
        std::fprintf(stderr,
                     "varnel render: warning: %lld samples over full scale were clipped "
                     "in the %d-bit output '%s'\n",
                     static_cast<long long>(out.over()), out.bits(), output.c_str());
}

// A WAV output that surely stays below 4 GiB is a plain WAV file, as every tool reads it,
// without the padding, the extensible header and the time-stamped PEAK chunk that libsndfile's
// RF64 writes even when it falls back to WAV; a longer one (or one of unknown length) is RF64.
int wav_that_fits(int format, std::int64_t frames, int channels) {
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64 || frames < 0) return format;
    const int sub = format & SF_FORMAT_SUBMASK;
    const std::int64_t bytes = sub == SF_FORMAT_PCM_16   ? 2
                               : sub == SF_FORMAT_PCM_24 ? 3
                               : sub == SF_FORMAT_DOUBLE ? 8
                                                         : 4;
    const std::int64_t size = frames * std::max(channels, 1) * bytes;
    return size < (std::int64_t(1) << 32) - (std::int64_t(1) << 20) ? SF_FORMAT_WAV | sub : format;
}

// One render of `input` (empty: the demo) into `output`; the exit status.
int render_one(const Options& o, const std::string& input, const std::string& output, int format) {
    std::string error;
    int file_rate = 0;
    std::unique_ptr<Source> in = open_source(o, input, file_rate, error);
    if (!in) return fail(error);
    const int rate = in->rate();
    const std::string path =
        o.plugin.empty() ? default_plugin_path() : find_plugin(o.plugin, error);
    if (path.empty()) return fail(error);
    auto plugin = Vst2_Plugin::load(path, error);
    if (!plugin) return fail(error);
    const AEffect& e = plugin->effect();
    if (!fits(e, plugin->path(), error)) return fail(error);
    std::vector<Plugin_Setting> settings;
    if (int status = plugin_settings(*plugin, o.preset, o.params, settings, error))
        return fail(error, status);
    Render_Output out;
    if (!out.open(output, wav_that_fits(format, in->frames(), e.numOutputs), o.dither, e.numOutputs,
                  rate, error))
        return fail(error);

    // As a host restoring a session: the values are in place before the plug-in resumes.
    plugin->configure(float(rate), VstInt32(o.block));
    for (const Plugin_Setting& s : settings)
        plugin->set_parameter(s.index, s.value);
    plugin->start(float(rate), VstInt32(o.block));
    Meter meter(e.numOutputs);
    auto old = std::signal(SIGINT, on_interrupt);
    auto began = std::chrono::steady_clock::now();
    bool ok = run(*plugin, *in, int(o.block), out, meter, error);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::signal(SIGINT, old);
    plugin->stop();
    if (!ok || !out.finish(error)) return fail(error);

    std::string name = plugin->text(effGetEffectName);
    print_summary(out, output, name.empty() ? plugin->path() : name, rate, file_rate,
                  channel_note(in->channels(), e.numInputs), meter, wall);
    return 0;
}

} // namespace

// Each input in turn; the first that fails ends the run (the files rendered before it stay).
int render_main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) return fail(error, 2);
    std::vector<std::string> outputs;
    std::vector<int> formats;
    if (!plan_outputs(o, outputs, formats, error)) return fail(error, 2);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (int status = render_one(o, o.inputs.empty() ? "" : o.inputs[i], outputs[i], formats[i]))
            return status;
    return 0;
}
