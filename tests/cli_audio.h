// An audio file read back whole, for the tests that run `varnel render` as a process.
#pragma once

#include <cstdint>
#include <sndfile.h>
#include <string>
#include <vector>

struct Audio {
    int channels = 0, rate = 0;
    std::vector<float> samples; // interleaved
    int format = 0;             // the file's container and sample type (libsndfile's word)
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// Nothing (no channels) when the file cannot be read.
inline Audio read_audio(const std::string& path) {
    SF_INFO info{};
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.channels = info.channels, a.rate = info.samplerate, a.format = info.format;
    a.samples.resize(std::size_t(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}
