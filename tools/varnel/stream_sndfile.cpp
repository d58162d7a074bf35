// Audio files for `.stream`, through libsndfile. The output is written under a temporary
// name and renamed into place only when complete, so a failure leaves no partial file and
// never spoils an existing one.
#include "shell_audio.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sndfile.h>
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

struct File {
    SNDFILE* f = nullptr;
    ~File() {
        if (f) sf_close(f);
    }
    // Closes, reporting whether everything written reached the file.
    bool close() {
        int r = sf_close(f);
        f = nullptr;
        return r == 0;
    }
};

// Reads, runs and writes every chunk; false with the reason on failure.
bool pump(Stream_Graph& g, File& in, const SF_INFO& info, File& out, const std::string& infile,
          std::string& error) {
    const int most = g.most(), channels = info.channels;
    const auto n = static_cast<std::size_t>(most);
    std::vector<float> frames(n * std::size_t(channels)), mono(n),
        result(n * std::size_t(g.outputs()));
    std::int64_t done = 0;
    for (sf_count_t got; (got = sf_readf_float(in.f, frames.data(), most)) > 0;) {
        for (sf_count_t i = 0; i < got; ++i)
            mono[std::size_t(i)] = frames[std::size_t(i * channels)];
        g.chunk(mono.data(), result.data(), int(got));
        if (sf_writef_float(out.f, result.data(), got) != got)
            return error = std::string("cannot write the output: ") + sf_strerror(out.f), false;
        g.progress(done += got, info.frames);
    }
    if (sf_error(in.f) != SF_ERR_NO_ERROR)
        return error = "cannot read '" + infile + "': " + sf_strerror(in.f), false;
    return true;
}

} // namespace

bool stream_files(Stream_Graph& g, const std::string& infile, const std::string& outfile,
                  std::string& error) {
    int format = output_format(outfile, error);
    if (!format) return false;
    SF_INFO info{};
    File in;
    if (!(in.f = sf_open(infile.c_str(), SFM_READ, &info)))
        return error = "cannot read '" + infile + "': " + sf_strerror(nullptr), false;
    SF_INFO out_info{};
    out_info.samplerate = info.samplerate;
    out_info.channels = g.outputs();
    out_info.format = format;
    const std::string temp = outfile + ".part";
    File out;
    if (!(out.f = sf_open(temp.c_str(), SFM_WRITE, &out_info)))
        return error = "cannot write '" + outfile + "': " + sf_strerror(nullptr), false;
    bool ok = pump(g, in, info, out, infile, error);
    if (!out.close() && ok) ok = (error = "cannot write '" + outfile + "'", false);
    if (ok && std::rename(temp.c_str(), outfile.c_str()) != 0)
        ok = (error = "cannot write '" + outfile + "': cannot rename the finished file", false);
    if (!ok) std::remove(temp.c_str());
    return ok;
}
