#include "sound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    if (fd_ >= 0) close(fd_);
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
    return true;
}

// A unique name beside the output, with the permissions the output would have been given.
bool Sound_Writer::open_durable(const std::string& path, SF_INFO& info, std::string& reason) {
    std::vector<char> name(path.begin(), path.end());
    const char tail[] = ".tmp-XXXXXX";
    name.insert(name.end(), tail, tail + sizeof tail);
    fd_ = mkstemp(name.data());
    if (fd_ < 0) return reason = std::strerror(errno), false;
    temp_ = name.data();
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    if (!(file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE)))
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

// Closes the file, and a durable one's descriptor after its data reached the disk; whether
// everything written got there.
bool Sound_Writer::close_file() {
    bool closed = sf_close(file_) == 0;
    file_ = nullptr;
    if (fd_ < 0) return closed;
    bool synced = fsync(fd_) == 0;
    synced = close(fd_) == 0 && synced;
    fd_ = -1;
    return closed && synced;
}

Sound_Writer::Failed Sound_Writer::finish(std::string& reason) {
    if (!close_file()) return reason = std::strerror(errno), Failed::closing;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
        return reason = std::strerror(errno), Failed::renaming;
    temp_.clear();
    return Failed::nothing;
}
