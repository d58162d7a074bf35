/*
 * Wraps a Source so that it reads at another rate, with libsoxr doing the conversion. resampled()
 * builds the wrapper and must open it before the first read, since open() makes the soxr state
 * that read() feeds. read() pulls input in chunks, hands them to soxr and counts the frames given
 * against a length fixed at construction.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>
#include <vector>

namespace {

class Resampled_Source : public Source {
public:
    // in_ is declared before frames_ and chunk_, so both can be computed from it after the move.
    // For example, 1000 frames from 44100 to 48000 Hz make 1088.4, so frames_ is 1088.
    Resampled_Source(std::unique_ptr<Source> in, int rate)
        : in_(std::move(in)), rate_(rate),
          frames_(std::llround(double(in_->frames()) * rate / in_->rate())),
          chunk_(std::size_t(chunk_frames) * std::size_t(in_->channels())) {}
    ~Resampled_Source() override {
        if (soxr_) soxr_delete(soxr_);
    }
    bool open(std::string& error) {
        soxr_error_t e = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_ =
            soxr_create(in_->rate(), rate_, unsigned(in_->channels()), &e, &io, &quality, &runtime);
        if (e) return error = std::string("cannot resample: ") + e, false;
        return true;
    }
    int channels() const override { return in_->channels(); }
    int rate() const override { return rate_; }
    std::int64_t frames() const override { return frames_; }
    std::int64_t read(float* out, int most) override;

private:
    static constexpr int chunk_frames = 4096;
    std::unique_ptr<Source> in_;
    int rate_;
    std::int64_t frames_, given_ = 0; // frames in all, and given so far
    std::vector<float> chunk_;        // input not yet taken by the resampler
    std::size_t have_ = 0, taken_ = 0;
    bool ended_ = false;
    soxr_t soxr_ = nullptr;
};

// Feeds input chunks until the resampler gives something; at the input's end its last frames
// are drained, then the length is made exact (cut, or padded with silence).
std::int64_t Resampled_Source::read(float* out, int most) {
    // Never asks for more than is left, which cuts any surplus; when all is given want is 0, the
    // loop is skipped and 0 marks the end.
    const std::size_t want = std::size_t(std::min<std::int64_t>(most, frames_ - given_));
    std::size_t done = 0;
    while (want && !done) {
        if (taken_ == have_ && !ended_) {
            std::int64_t got = in_->read(chunk_.data(), chunk_frames);
            if (got < 0) return -1;
            have_ = std::size_t(got), taken_ = 0, ended_ = got == 0;
        }
        std::size_t used = 0;
        // A null input tells soxr that no more will come, so it gives out the frames its filter
        // still holds.
        const float* from = ended_ ? nullptr : chunk_.data() + taken_ * std::size_t(channels());
        soxr_error_t e = soxr_process(soxr_, from, have_ - taken_, &used, out, want, &done);
        if (e) return -1;
        taken_ += used;
        if (ended_ && !done) { // drained: silence up to the length
            done = want;
            std::fill_n(out, want * std::size_t(channels()), 0.0f);
        }
    }
    given_ += std::int64_t(done);
    return std::int64_t(done);
}

} // namespace

std::unique_ptr<Source> resampled(std::unique_ptr<Source> in, int rate, std::string& error) {
    if (in->rate() == rate) return in;
    auto out = std::make_unique<Resampled_Source>(std::move(in), rate);
    if (!out->open(error)) return nullptr;
    return out;
}
