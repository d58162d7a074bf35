// Sound files through libsndfile, for `.stream` and `varnel render`: a reader of interleaved
// float frames, and a writer that keeps its file under a temporary name and renames it into
// place only when it is complete, so that a failure leaves no partial file and never spoils
// an existing one. Each reports libsndfile's or the system's reason; the callers word the
// messages.
#pragma once

#include <cstdint>
#include <sndfile.h>
#include <string>

class Sound_Reader {
public:
    Sound_Reader() = default;
    Sound_Reader(const Sound_Reader&) = delete;
    Sound_Reader& operator=(const Sound_Reader&) = delete;
    ~Sound_Reader();

    // False with libsndfile's reason.
    bool open(const std::string& path, std::string& reason);
    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }
    std::int64_t frames() const { return info_.frames; }
    // Up to `most` frames into `out`; 0 at the end, -1 on a read error.
    std::int64_t read(float* out, std::int64_t most);
    // libsndfile's text for the file's last error.
    const char* reason() const { return sf_strerror(file_); }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

// How a writer makes its file.
struct Sound_Kind {
    int format;      // container and samples, SF_FORMAT_*
    bool peak_chunk; // libsndfile's PEAK chunk, which carries a time stamp
    // A temporary file of its own, on the disk before it takes the name; else "PATH.part".
    bool durable;
};

class Sound_Writer {
public:
    Sound_Writer() = default;
    Sound_Writer(const Sound_Writer&) = delete;
    Sound_Writer& operator=(const Sound_Writer&) = delete;
    ~Sound_Writer(); // closes and removes an unfinished file

    // Creates the temporary file; false with the system's or libsndfile's reason.
    bool open(const std::string& path, int channels, int rate, const Sound_Kind& kind,
              std::string& reason);
    // False on failure, with the reason in reason().
    bool write(const float* frames, std::int64_t n);
    const char* reason() const { return sf_strerror(file_); }

    // The step at which `finish` failed.
    enum class Failed { nothing, closing, renaming };
    // Completes the file and gives it its name; on failure the system's reason.
    Failed finish(std::string& reason);

private:
    bool open_durable(const std::string& path, SF_INFO& info, std::string& reason);
    bool open_part(const std::string& path, SF_INFO& info, std::string& reason);
    bool close_file();

    std::string path_, temp_; // temp_ is empty once renamed
    int fd_ = -1;             // the durable file's descriptor
    SNDFILE* file_ = nullptr;
};
