#include "sound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Sound_Reader::~Sound_Reader() {
    if (file_) sf_close(file_);
}

bool Sound_Reader::open(const std::string& path, std::string& reason) {
    if (!(file_ = sf_open(path.c_str(), SFM_READ, &info_)))
        return reason = sf_strerror(nullptr), false;
    return true;
}

std::int64_t Sound_Reader::read(float* out, std::int64_t most) {
    sf_count_t got = sf_readf_float(file_, out, most);
    return got == 0 && sf_error(file_) != SF_ERR_NO_ERROR ? -1 : got;
}

Sound_Writer::~Sound_Writer() {
    if (file_) sf_close(file_);
    if (fd_ >= 0 && own_fd_) close(fd_);
    if (!temp_.empty()) std::remove(temp_.c_str());
}

bool Sound_Writer::open(const std::string& path, int channels, int rate, const Sound_Kind& kind,
                        std::string& reason) {
    path_ = path;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = kind.format;
    if (!(kind.durable ? open_durable(path, info, reason) : open_part(path, info, reason)))
        return false;
    if (!kind.peak_chunk) sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if ((kind.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return true;
}

namespace {

// The file a chain of symbolic links ends at (which may not exist yet); `path` itself when
// it is no link. False when the chain is too long or a link cannot be read.
bool final_target(std::string path, std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target = path, true;
        std::vector<char> link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || std::size_t(n) >= link.size()) return false;
        std::string to(link.data(), std::size_t(n));
        std::size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    errno = ELOOP;
    return false;
}

// Whether `fd` is where standard output goes.
bool is_stdout(int fd) {
    struct stat a, b;
    return fd == 1 || (fstat(fd, &a) == 0 && fstat(1, &b) == 0 && a.st_dev == b.st_dev &&
                       a.st_ino == b.st_ino);
}

} // namespace

// Standard output and whatever is not a regular file are streams; a regular file, or the one
// a link names, is replaced by a file of its own.
bool Sound_Writer::open_durable(const std::string& path, SF_INFO& info, std::string& reason) {
    if (path == "-") {
        fd_ = 1, own_fd_ = false, stdout_ = true;
        return open_stream(fd_, info, reason);
    }
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if ((fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC)) < 0)
            return reason = std::strerror(errno), false;
        stdout_ = is_stdout(fd_);
        return open_stream(fd_, info, reason);
    }
    std::string target;
    if (!final_target(path, target)) return reason = std::strerror(errno), false;
    return open_replacing(target, exists ? &st : nullptr, info, reason);
}

// A unique name beside `path`, with the mode and owner of the file it replaces (the owner
// only where the system lets us), else the permissions a new file would have been given.
bool Sound_Writer::open_replacing(const std::string& path, const struct stat* old, SF_INFO& info,
                                  std::string& reason) {
    path_ = path;
    std::vector<char> name(path.begin(), path.end());
    const char tail[] = ".tmp-XXXXXX";
    name.insert(name.end(), tail, tail + sizeof tail);
    fd_ = mkstemp(name.data());
    if (fd_ < 0) return reason = std::strerror(errno), false;
    temp_ = name.data();
    if (old) {
        // The owner first: a change of owner clears the set-ID bits that the mode then sets.
        if (fchown(fd_, old->st_uid, old->st_gid) != 0 &&
            fchown(fd_, uid_t(-1), old->st_gid) != 0) {
            // another user's file: it becomes ours, with its mode
        }
        fchmod(fd_, old->st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    if (!(file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE)))
        return reason = sf_strerror(nullptr), false;
    return true;
}

namespace {

void put(std::vector<unsigned char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}
void put(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The header of a WAV file of unknown length: the RIFF and data sizes hold their largest
// value, which readers take as "to the end of the stream". Empty for a sample format WAV
// has no tag for here.
std::vector<unsigned char> stream_wav_header(const SF_INFO& info) {
    int tag = 1, bits = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: bits = 16; break;
    case SF_FORMAT_PCM_24: bits = 24; break;
    case SF_FORMAT_PCM_32: bits = 32; break;
    case SF_FORMAT_FLOAT: tag = 3, bits = 32; break;
    case SF_FORMAT_DOUBLE: tag = 3, bits = 64; break;
    default: return {};
    }
    const std::uint32_t align = std::uint32_t(info.channels * bits / 8), unknown = 0xFFFFFFFF;
    std::vector<unsigned char> h;
    put(h, "RIFF"), put(h, unknown, 4), put(h, "WAVE"), put(h, "fmt ");
    put(h, tag == 3 ? 18 : 16, 4), put(h, std::uint32_t(tag), 2);
    put(h, std::uint32_t(info.channels), 2), put(h, std::uint32_t(info.samplerate), 4);
    put(h, std::uint32_t(info.samplerate) * align, 4), put(h, align, 2);
    put(h, std::uint32_t(bits), 2);
    if (tag == 3) put(h, 0, 2); // no extension
    put(h, "data"), put(h, unknown, 4);
    return h;
}

bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k, n -= std::size_t(k);
    }
    return true;
}

using Sink = Sound_Writer::Sink;
sf_count_t sink_length(void* s) {
    return static_cast<Sink*>(s)->at;
}
// Only the seeks that go nowhere, which libsndfile makes to learn where it is.
sf_count_t sink_seek(sf_count_t offset, int whence, void* s) {
    const sf_count_t at = static_cast<Sink*>(s)->at;
    return (whence == SEEK_SET ? offset : at + offset) == at ? at : -1;
}
sf_count_t sink_read(void*, sf_count_t, void*) {
    return 0;
}
sf_count_t sink_write(const void* data, sf_count_t n, void* s) {
    Sink& sink = *static_cast<Sink*>(s);
    if (!write_all(sink.fd, data, std::size_t(n))) return 0;
    sink.at += n;
    return n;
}
sf_count_t sink_tell(void* s) {
    return static_cast<Sink*>(s)->at;
}

} // namespace

// A regular file at its start is written as any other; otherwise WAV gets a header of
// unknown length and its samples as raw data (libsndfile's WAV writer must seek), FLAC and
// Ogg stream by themselves, and AIFF, which cannot, is refused.
bool Sound_Writer::open_stream(int fd, SF_INFO& info, std::string& reason) {
    stream_ = true;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_CUR) == 0 && flags >= 0 &&
        !(flags & O_APPEND)) {
        if (!(file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE)))
            return reason = sf_strerror(nullptr), false;
        return true;
    }
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_AIFF) return reason = "AIFF cannot be written as a stream", false;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_RF64) {
        if (!(file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE)))
            return reason = sf_strerror(nullptr), false;
        return true;
    }
    const std::vector<unsigned char> header = stream_wav_header(info);
    if (header.empty()) return reason = "no streamed WAV for this sample format", false;
    if (!write_all(fd, header.data(), header.size())) return reason = std::strerror(errno), false;
    static SF_VIRTUAL_IO io{sink_length, sink_seek, sink_read, sink_write, sink_tell};
    sink_.fd = fd;
    SF_INFO raw = info;
    raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
    if (!(file_ = sf_open_virtual(&io, SFM_WRITE, &raw, &sink_)))
        return reason = sf_strerror(nullptr), false;
    return true;
}

bool Sound_Writer::open_part(const std::string& path, SF_INFO& info, std::string& reason) {
    const std::string temp = path + ".part";
    if (!(file_ = sf_open(temp.c_str(), SFM_WRITE, &info)))
        return reason = sf_strerror(nullptr), false;
    temp_ = temp;
    return true;
}

bool Sound_Writer::write(const float* frames, std::int64_t n) {
    return sf_writef_float(file_, frames, n) == n;
}

bool Sound_Writer::write(const int* frames, std::int64_t n) {
    return sf_writef_int(file_, frames, n) == n;
}

// Closes the file, and a durable one's descriptor after its data reached the disk; whether
// everything written got there.
bool Sound_Writer::close_file() {
    bool closed = sf_close(file_) == 0;
    file_ = nullptr;
    if (fd_ < 0 || !own_fd_) return closed;
    if (stream_) { // a FIFO or a device: nothing to sync
        closed = close(fd_) == 0 && closed;
        fd_ = -1;
        return closed;
    }
    bool synced = fsync(fd_) == 0;
    synced = close(fd_) == 0 && synced;
    fd_ = -1;
    return closed && synced;
}

Sound_Writer::Failed Sound_Writer::finish(std::string& reason) {
    if (!close_file()) return reason = std::strerror(errno), Failed::closing;
    if (stream_) return Failed::nothing;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
        return reason = std::strerror(errno), Failed::renaming;
    temp_.clear();
    return Failed::nothing;
}
