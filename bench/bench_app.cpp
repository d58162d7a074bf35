// One processing call of 512 frames through the whole application, as a host makes it: the
// default switches (four voices), and all six voices on. Nanoseconds per frame.
#include "Headless.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void process(benchmark::State& state, bool allVoices) {
    ZT_Main_Headless h;
    h.setSampleRate(48000.0);
    if (allVoices)
        for (int k = 0; k < ZT_Application::voiceCount; ++k)
            h.setParameter(ZT_Application::P_VSWITCH + k, 1.0f);
    constexpr int frames = 512;
    std::vector<float> in(frames), l(frames), r(frames);
    for (int i = 0; i < frames; ++i)
        in[i] = 0.5f * std::sin(0.05 * i);
    for (auto _ : state) {
        h.process(in.data(), l.data(), r.data(), frames);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["per_frame"] =
        benchmark::Counter(double(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AppDefault(benchmark::State& state) {
    process(state, false);
}
void BM_AppSixVoices(benchmark::State& state) {
    process(state, true);
}

} // namespace

BENCHMARK(BM_AppDefault);
BENCHMARK(BM_AppSixVoices);
