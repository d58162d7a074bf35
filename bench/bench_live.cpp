// The live path of `varnel live`, one device buffer per iteration: copy in from the device's
// input channel, the whole effect (the default switches: four voices), the peaks, and copy
// out to every output channel. Devices of the benchmark's own: the wave back end's 16-bit
// stereo, interleaved, 10 ms at 48 kHz (480 frames), JACK's float32 buffers of 256 frames,
// and an ASIO driver's 32-bit integer buffers (one per channel) of 64, 256 and 1024 frames.
// Nanoseconds per callback (the time) and per frame (per_frame).
#include "live_engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Two inputs and two outputs over memory of its own: interleaved integer samples of
// `bytes` bytes, or one buffer per channel of float32 (`real`) or 32-bit integer samples.
class Bench_Device : public ZT_Rts {
public:
    Bench_Device(bool interleaved, int bytes, std::int32_t frames, bool real = true)
        : ZT_Rts("Bench") {
        in.assign(std::size_t(2 * bytes * frames), 0);
        out.assign(in.size(), 0);
        const std::uint32_t step = std::uint32_t(interleaved ? 2 * bytes : bytes);
        const std::uint32_t format = interleaved || !real
                                         ? ZT_Rts_Format::integer(step, std::uint32_t(8 * bytes))
                                         : ZT_Rts_Format::real(step);
        const std::size_t second = interleaved ? std::size_t(bytes) : std::size_t(bytes * frames);
        addInput("Left", format, frames)->data = in.data();
        addInput("Right", format, frames)->data = in.data() + second;
        addOutput("Left front", format, frames)->data = out.data();
        addOutput("Right front", format, frames)->data = out.data() + second;
        // Input 1 carries a sine at half scale.
        for (std::int32_t i = 0; i < frames; ++i) {
            const double x = 0.5 * std::sin(0.05 * i);
            unsigned char* p = in.data() + std::size_t(i) * step;
            if (interleaved) {
                const auto v = std::int16_t(std::lround(x * 32767));
                std::memcpy(p, &v, sizeof v);
            } else if (real) {
                const float f = float(x);
                std::memcpy(p, &f, sizeof f);
            } else {
                const auto v = std::int32_t(std::lround(x * 2147483647.0));
                std::memcpy(p, &v, sizeof v);
            }
        }
    }
    std::vector<unsigned char> in, out;
};

void live_path(benchmark::State& state, bool interleaved, int bytes, std::int32_t frames,
               bool real = true) {
    Bench_Device device(interleaved, bytes, frames, real);
    Live_Engine engine;
    engine.attach(device, 48000);
    for (auto _ : state) {
        Live_Engine::process();
        benchmark::DoNotOptimize(device.out.data());
        benchmark::ClobberMemory();
    }
    engine.detach();
    if (engine.total().faults) state.SkipWithError("the engine could not serve the buffers");
    state.counters["per_frame"] =
        benchmark::Counter(double(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LiveWave16Stereo480(benchmark::State& state) {
    live_path(state, true, 2, 480);
}
void BM_LiveJackFloat256(benchmark::State& state) {
    live_path(state, false, 4, 256);
}
void BM_LiveAsioInt32(benchmark::State& state) {
    live_path(state, false, 4, std::int32_t(state.range(0)), false);
}

} // namespace

BENCHMARK(BM_LiveWave16Stereo480);
BENCHMARK(BM_LiveJackFloat256);
BENCHMARK(BM_LiveAsioInt32)->Arg(64)->Arg(256)->Arg(1024);
