/*
 * Turns the output's name and --bits into a libsndfile format, then writes float frames in that
 * format. The format from output_format goes to Render_Output::open, which derives from it the
 * integer depth that write converts to; float and Vorbis output passes through unconverted. open
 * has to come before write, which relies on its channel count and depth, and finish comes last.
 * Failures leave their cause in reason_, from which one helper builds the message.
 */
#include "output_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sys/stat.h>

// Only the exact spellings in the table match. On false `depth` keeps its value, and Depth::unset
// is never a result.
bool parse_depth(const std::string& text, Depth& depth) {
    const struct {
        const char* name;
        Depth depth;
    } names[] = {{"16", Depth::i16},
                 {"24", Depth::i24},
                 {"32", Depth::i32},
                 {"f32", Depth::f32},
                 {"f64", Depth::f64}};
    for (const auto& n : names)
        if (text == n.name) return depth = n.depth, true;
    return false;
}

// A path that does not exist yet fails stat and so counts as a regular file to be made.
bool is_stream_path(const std::string& path) {
    struct stat st;
    return path == "-" || (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
}

namespace {

// The extension of the last name in `path`, in lower case; empty when it has none.
std::string extension(const std::string& path) {
    // A dot before the last slash belongs to a directory: "out.d/take" has no extension, while
    // "out.d/take.WAV" gives "wav".
    std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// For WAV and AIFF only; an unset depth falls through to 32-bit float.
int subtype(Depth depth) {
    switch (depth) {
    case Depth::i16: return SF_FORMAT_PCM_16;
    case Depth::i24: return SF_FORMAT_PCM_24;
    case Depth::i32: return SF_FORMAT_PCM_32;
    case Depth::f64: return SF_FORMAT_DOUBLE;
    case Depth::unset:
    case Depth::f32: break;
    }
    return SF_FORMAT_FLOAT;
}

} // namespace

int output_format(const std::string& path, Depth depth, bool stream, std::string& error) {
    std::string ext = extension(path);
    // "-" has no extension and becomes WAV here. AIFF names are kept so that the test below can
    // refuse them instead of silently writing WAV.
    if (stream && ext != "flac" && ext != "ogg" && ext != "aif" && ext != "aiff") ext = "wav";
    if (ext == "wav") return SF_FORMAT_RF64 | subtype(depth);
    if ((ext == "aif" || ext == "aiff") && stream)
        return error = "AIFF cannot be written as a stream: '" + path + "'", 0;
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | subtype(depth);
    if (ext == "flac") {
        if (depth == Depth::unset || depth == Depth::i24) return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        if (depth == Depth::i16) return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        return error = "FLAC takes --bits 16 or 24", 0;
    }
    if (ext == "ogg") {
        if (depth == Depth::unset) return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        return error = "--bits does not apply to Ogg Vorbis", 0;
    }
    error = "cannot tell the format of '" + path + "' from its name: .wav, .flac, .aif, .aiff or " +
            ".ogg expected";
    return 0;
}

bool Render_Output::open(const std::string& path, int format, bool dither, int channels, int rate,
                         std::string& error) {
    path_ = path, channels_ = channels, dither_ = dither;
    // The mask drops the container, so 16-bit WAV and 16-bit FLAC both give 16. Float, double and
    // Vorbis give 0, which makes write skip the conversion.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: bits_ = 16; break;
    case SF_FORMAT_PCM_24: bits_ = 24; break;
    case SF_FORMAT_PCM_32: bits_ = 32; break;
    default: bits_ = 0;
    }
    return file_.open(path, channels, rate, {format, false, true}, reason_) || failed(error);
}

bool Render_Output::write(const float* frames, std::int64_t n, std::string& error) {
    const std::size_t count = std::size_t(n) * std::size_t(channels_);
    // Counted on the incoming samples, before dither and clipping, and for float files too.
    // Exactly 1.0 is not counted, nor is NaN, whose comparison is false.
    for (std::size_t i = 0; i < count; ++i)
        over_ += std::fabs(frames[i]) > 1.0f;
    if (!bits_) return file_.write(frames, n) || (reason_ = file_.reason(), failed(error));
    // Rounded to the file's depth (after the dither) and clipped to its range, then given at
    // full 32-bit scale, which libsndfile shifts down exactly.
    ints_.resize(count);
    // At 16 bits scale is 32768, top 32767 and up 65536: a sample of 0.5 without dither becomes
    // 16384, then 1073741824, half of the 32-bit range. The extremes, -32768 and 32767 times
    // 65536, still fit an int.
    const double scale = std::ldexp(1.0, bits_ - 1), top = scale - 1.0;
    const double up = std::ldexp(1.0, 32 - bits_);
    for (std::size_t i = 0; i < count; ++i) {
        // The dither is added after scaling, so its unit is the file's least significant bit. The
        // generator's state carries over between calls, so how the frames are split into blocks
        // does not change the result.
        double v = double(frames[i]) * scale + (dither_ ? tpdf_.next() : 0.0);
        // NaN has to be replaced because clamp would let it through and its conversion to int is
        // undefined; infinities are clamped.
        v = std::isnan(v) ? 0.0 : std::clamp(std::floor(v + 0.5), -scale, top);
        ints_[i] = static_cast<int>(v * up);
    }
    return file_.write(ints_.data(), n) || (reason_ = file_.reason(), failed(error));
}

bool Render_Output::finish(std::string& error) {
    return file_.finish(reason_) == Sound_Writer::Failed::nothing || failed(error);
}

// Always returns false, so callers can end with `|| failed(error)`. reason_ must be set before the
// call.
bool Render_Output::failed(std::string& error) const {
    return error = "cannot write '" + path_ + "': " + reason_, false;
}
