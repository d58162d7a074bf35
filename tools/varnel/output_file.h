// What `varnel render` writes: the container chosen by the output's name, the sample format
// chosen by --bits, and the writer that turns the plug-in's float samples into it. Integer
// depths are dithered (TPDF, from a fixed seed, so that the same render gives the same file)
// unless told not to; every sample beyond full scale is counted.
#pragma once

#include "sound_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The sample formats of --bits; `unset` when it is not given (the container's default).
enum class Depth { unset, i16, i24, i32, f32, f64 };

// The depth --bits names; false when it names none.
bool parse_depth(const std::string& text, Depth& depth);

// The libsndfile format for `path` by its extension (wav, flac, aif, aiff, ogg; any case) at
// `depth`: WAV as RF64 that stays WAV under 4 GiB, 32-bit float by default for WAV and AIFF,
// 24-bit for FLAC, Vorbis for Ogg. A stream's name without a known extension gets WAV. 0
// with the reason when the name or the depth does not fit.
int output_format(const std::string& path, Depth depth, bool stream, std::string& error);

// Whether `path` is written as a stream: "-", or something that exists and is not a regular
// file (a FIFO, a device); a link counts as what it points at.
bool is_stream_path(const std::string& path);

// TPDF dither of one least significant bit: the difference of two uniform values, from a
// fixed seed.
class Tpdf {
public:
    // A value in (-1, 1), triangular around 0.
    double next() {
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17; // xorshift64
        const double scale = 1.0 / 4294967296.0;
        return double(state_ >> 32) * scale - double(state_ & 0xFFFFFFFF) * scale;
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

// The render's output file: the plug-in's frames in, the file's samples out.
class Render_Output {
public:
    // False with the reason ("cannot write 'PATH': ...").
    bool open(const std::string& path, int format, bool dither, int channels, int rate,
              std::string& error);
    bool write(const float* frames, std::int64_t n, std::string& error);
    bool finish(std::string& error);

    // Samples beyond full scale so far, and whether the file's integers clipped them.
    std::int64_t over() const { return over_; }
    bool clips() const { return bits_ != 0; }
    int bits() const { return bits_; }
    bool to_stdout() const { return file_.to_stdout(); }

private:
    bool failed(std::string& error) const;

    std::string path_, reason_;
    Sound_Writer file_;
    int channels_ = 0;
    int bits_ = 0; // the integer depth, 0 for float samples
    bool dither_ = true;
    Tpdf tpdf_;
    std::vector<int> ints_; // a block's samples at full 32-bit scale
    std::int64_t over_ = 0;
};
