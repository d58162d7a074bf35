/*
 * Gives a render its input as a chain of Source objects pulled through read(): a sound file or the
 * demo signal at the bottom, with an optional stage that adds silence after its input ends. The
 * three functions at the end build the chain. The silence stage owns its input and takes channels
 * and rate from it, so a caller holds just the outermost source.
 */
#include "render_source.h"

#include "demo_signal.h"
#include "sound_file.h"

#include <algorithm>
#include <vector>

namespace {

class File_Source : public Source {
public:
    bool open(const std::string& path, std::string& error) {
        std::string reason;
        if (!file_.open(path, reason))
            return error = "cannot read '" + path + "': " + reason, false;
        return true;
    }
    int channels() const override { return file_.channels(); }
    int rate() const override { return file_.rate(); }
    std::int64_t frames() const override { return file_.frames(); }
    std::int64_t read(float* out, int most) override { return file_.read(out, most); }

private:
    Sound_Reader file_;
};

class Demo_Source : public Source {
public:
    explicit Demo_Source(int rate) : rate_(rate), samples_(demo_signal(rate)) {}
    int channels() const override { return 1; }
    int rate() const override { return rate_; }
    std::int64_t frames() const override { return std::int64_t(samples_.size()); }
    std::int64_t read(float* out, int most) override {
        // at_ never passes the size, so the unsigned subtraction cannot wrap. Once everything is
        // given n is 0, which tells the caller the end.
        std::size_t n = std::min(samples_.size() - at_, std::size_t(most));
        std::copy_n(samples_.begin() + std::ptrdiff_t(at_), n, out);
        at_ += n;
        return std::int64_t(n);
    }

private:
    int rate_;
    std::vector<float> samples_;
    std::size_t at_ = 0;
};

class Tail_Source : public Source {
public:
    Tail_Source(std::unique_ptr<Source> in, std::int64_t tail)
        : in_(std::move(in)), tail_(tail), left_(tail) {}
    int channels() const override { return in_->channels(); }
    int rate() const override { return in_->rate(); }
    std::int64_t frames() const override { return in_->frames() + tail_; }
    std::int64_t read(float* out, int most) override {
        if (!ended_) {
            std::int64_t got = in_->read(out, most);
            // Frames and a read error (-1) both pass straight through; just a 0 starts the
            // silence, a short read does not.
            if (got != 0) return got;
            ended_ = true;
        }
        // With a tail of 5000 frames and 4096 asked for, the calls give 4096, 904 and then 0.
        std::int64_t n = std::min<std::int64_t>(left_, most);
        std::fill_n(out, std::size_t(n) * std::size_t(channels()), 0.0f);
        left_ -= n;
        return n;
    }

private:
    std::unique_ptr<Source> in_;
    const std::int64_t tail_;
    std::int64_t left_; // frames of silence still to give
    bool ended_ = false;
};

} // namespace

std::unique_ptr<Source> file_source(const std::string& path, std::string& error) {
    auto file = std::make_unique<File_Source>();
    if (!file->open(path, error)) return nullptr;
    return file;
}

std::unique_ptr<Source> demo_source(int rate) {
    return std::make_unique<Demo_Source>(rate);
}

std::unique_ptr<Source> with_tail(std::unique_ptr<Source> in, std::int64_t frames) {
    if (frames <= 0) return in;
    return std::make_unique<Tail_Source>(std::move(in), frames);
}
