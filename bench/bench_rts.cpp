// Nanoseconds per sample of copyBuffer's common conversions, one channel of a 512-frame
// device buffer at a time: 16-bit and 24-bit stereo interleaved device samples to and from
// the application's own 32-bit integer channel, 16-bit interleaved to and from float32, and
// float32 device samples (one channel, step 4) to and from the application's float32.
#include "ZT/Rts/Rts.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using ZT_Rts_Format::integer;
using ZT_Rts_Format::real;

constexpr std::int32_t frames = 512;
constexpr std::uint32_t app_int32 = integer(4, 32), app_float32 = real(4);
constexpr std::uint32_t device_16_stereo = integer(4, 16), device_24_stereo = integer(6, 24);
constexpr std::uint32_t device_float32 = real(4);

// A buffer of the format's frames: samples spread over full scale, reals within -1 .. 1.
std::vector<unsigned char> samples(std::uint32_t f) {
    std::vector<unsigned char> b(std::size_t(frames) * ZT_Rts_Format::step(f) + 8);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < b.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<unsigned char>(seed >> 24);
    }
    if (ZT_Rts_Format::isReal(f))
        for (std::int32_t i = 0; i < frames; ++i) {
            const float x = float(i % 199) / 99.0f - 1.0f;
            std::memcpy(&b[std::size_t(i) * ZT_Rts_Format::step(f)], &x, sizeof x);
        }
    return b;
}

void BM_Copy(benchmark::State& state, std::uint32_t from, std::uint32_t to) {
    std::vector<unsigned char> in = samples(from), out = samples(to);
    ZT_Rts::Chan src("src", from, frames), dst("dst", to, frames);
    src.data = in.data();
    dst.data = out.data();
    if (ZT_Rts::copyBuffer(&dst, &src) != ZT_OK) {
        state.SkipWithError("copyBuffer refused");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZT_Rts::copyBuffer(&dst, &src));
        benchmark::ClobberMemory();
    }
    const double samples_done = double(state.iterations()) * frames;
    state.SetItemsProcessed(std::int64_t(samples_done));
    // Elapsed seconds over samples done / 10^9: nanoseconds per sample.
    state.counters["ns/sample"] = benchmark::Counter(
        samples_done / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Copy, s16_stereo_to_int32, device_16_stereo, app_int32);
BENCHMARK_CAPTURE(BM_Copy, int32_to_s16_stereo, app_int32, device_16_stereo);
BENCHMARK_CAPTURE(BM_Copy, s24_stereo_to_int32, device_24_stereo, app_int32);
BENCHMARK_CAPTURE(BM_Copy, int32_to_s24_stereo, app_int32, device_24_stereo);
BENCHMARK_CAPTURE(BM_Copy, s16_stereo_to_float32, device_16_stereo, app_float32);
BENCHMARK_CAPTURE(BM_Copy, float32_to_s16_stereo, app_float32, device_16_stereo);
BENCHMARK_CAPTURE(BM_Copy, float32_device_to_app, device_float32, app_float32);
BENCHMARK_CAPTURE(BM_Copy, float32_app_to_device, app_float32, device_float32);

} // namespace
