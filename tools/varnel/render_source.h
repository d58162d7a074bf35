// The input of `varnel render`: interleaved float frames from an audio file or the demo
// signal, optionally resampled (resample.h) and followed by silence for a tail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Source {
public:
    virtual ~Source() = default;
    virtual int channels() const = 0;
    virtual int rate() const = 0;
    // How many frames the source gives in all (the file's count, which may be an estimate
    // for a file that does not say).
    virtual std::int64_t frames() const = 0;
    // Up to `most` frames into `out`; 0 at the end, -1 on a read error.
    virtual std::int64_t read(float* out, int most) = 0;
};

// The audio file at `path`; null with the reason ("cannot read 'PATH': ...").
std::unique_ptr<Source> file_source(const std::string& path, std::string& error);
// The demo signal at `rate`, one channel.
std::unique_ptr<Source> demo_source(int rate);
// `in`, then `frames` frames of silence.
std::unique_ptr<Source> with_tail(std::unique_ptr<Source> in, std::int64_t frames);
