// Audio files for `.stream`, through libsndfile (sound_file.h): the output keeps the PEAK
// chunk and is written as "OUTFILE.part" until it is complete.
#include "progress.h"
#include "shell_audio.h"
#include "sound_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// The container of the output, from its extension; 32-bit float samples in each.
int output_format(const std::string& path, std::string& error) {
    std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == "wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    error = "cannot write '" + path + "': 32-bit float output needs a .wav, .aif or .aiff name";
    return 0;
}

// A 40-wide bar of '#' with the percentage after it.
void draw_bar(int percent) {
    char bar[41];
    std::fill(bar, bar + 40, ' ');
    std::fill(bar, bar + percent * 40 / 100, '#');
    bar[40] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
}

// Reads, runs and writes every chunk; false with the reason on failure.
bool pump(Stream_Graph& g, Sound_Reader& in, Sound_Writer& out, const std::string& infile,
          std::string& error) {
    const int most = g.most(), channels = in.channels();
    const auto n = static_cast<std::size_t>(most);
    std::vector<float> frames(n * std::size_t(channels)), mono(n),
        result(n * std::size_t(g.outputs()));
    Progress progress(in.frames(), true, draw_bar);
    std::int64_t done = 0, got;
    while ((got = in.read(frames.data(), most)) > 0) {
        for (std::int64_t i = 0; i < got; ++i)
            mono[std::size_t(i)] = frames[std::size_t(i * channels)];
        g.chunk(mono.data(), result.data(), int(got));
        if (!out.write(result.data(), got))
            return error = std::string("cannot write the output: ") + out.reason(), false;
        progress.update(done += got);
    }
    if (got < 0) return error = "cannot read '" + infile + "': " + in.reason(), false;
    return true;
}

} // namespace

bool stream_files(Stream_Graph& g, const std::string& infile, const std::string& outfile,
                  std::string& error) {
    const Sound_Kind kind{output_format(outfile, error), true, false};
    if (!kind.format) return false;
    std::string reason;
    Sound_Reader in;
    if (!in.open(infile, reason)) return error = "cannot read '" + infile + "': " + reason, false;
    Sound_Writer out;
    if (!out.open(outfile, g.outputs(), in.rate(), kind, reason))
        return error = "cannot write '" + outfile + "': " + reason, false;
    if (!pump(g, in, out, infile, error)) return false;
    switch (out.finish(reason)) {
    case Sound_Writer::Failed::nothing: return true;
    case Sound_Writer::Failed::closing: return error = "cannot write '" + outfile + "'", false;
    case Sound_Writer::Failed::renaming:
        return error = "cannot write '" + outfile + "': cannot rename the finished file", false;
    }
    return false;
}
