// Sound files through libsndfile, for `.stream` and `varnel render`: a reader of interleaved
// float frames, and a writer. The writer keeps a file under a temporary name and renames it
// into place only when it is complete, so that a failure leaves no partial file and never
// spoils an existing one; the durable kind also writes through a symbolic link to the file
// it names, keeps the mode and owner of the file it replaces, and writes anything that is not
// a regular file ("-" for standard output, a FIFO, a device) directly as a stream. Each
// reports libsndfile's or the system's reason; the callers word the messages.
#pragma once

#include <cstdint>
#include <sndfile.h>
#include <string>

struct stat;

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
    // A temporary file of its own beside the file it replaces, on the disk before it takes
    // the name, or a stream; else "PATH.part". An RF64 format stays a WAV file while it is
    // under 4 GiB.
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
    // Samples at full 32-bit scale, which libsndfile shifts down to the file's depth.
    bool write(const int* frames, std::int64_t n);
    const char* reason() const { return sf_strerror(file_); }
    // Whether the output is written directly as a stream, and whether that is standard
    // output (then the callers keep their own messages off it).
    bool streamed() const { return stream_; }
    bool to_stdout() const { return stdout_; }

    // The step at which `finish` failed.
    enum class Failed { nothing, closing, renaming };
    // Completes the file and gives it its name; on failure the system's reason.
    Failed finish(std::string& reason);

    // Where a streamed WAV file's bytes go: libsndfile writes its samples as raw data
    // after the header we wrote, through these, and never seeks.
    struct Sink {
        int fd = -1;
        sf_count_t at = 0; // bytes written
    };

private:
    bool open_durable(const std::string& path, SF_INFO& info, std::string& reason);
    bool open_replacing(const std::string& path, const struct stat* old, SF_INFO& info,
                        std::string& reason);
    bool open_stream(int fd, SF_INFO& info, std::string& reason);
    bool open_part(const std::string& path, SF_INFO& info, std::string& reason);
    bool close_file();

    std::string path_, temp_; // the final name; temp_ is empty once renamed
    int fd_ = -1;             // the durable file's descriptor
    bool stream_ = false, stdout_ = false;
    bool own_fd_ = true; // whether fd_ is ours to sync and close (not standard output)
    Sink sink_;
    SNDFILE* file_ = nullptr;
};
