// The editor's tick (ZT_Main_Headless::idle, what the plug-in's editor runs at the host's
// idle and on its window's timer) after a host changed 1, 5 or all 27 parameters, with the
// editor open on an in-memory window: the widgets follow and repaint. Microseconds per tick.
#include "Headless.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

void BM_EditorTick(benchmark::State& state) {
    ZT_Main_Headless h;
    if (!h.openEditor()) {
        state.SkipWithError("no editor window");
        return;
    }
    const int changed = int(state.range(0));
    std::mt19937 rng(1);
    for (auto _ : state) {
        state.PauseTiming();
        // Levels, pans and shifts first; all 27 include the switches.
        for (int c = 0; c < changed; ++c) {
            const int index = changed == ZT_Application::paramCount ? c : 7 + int(rng() % 20);
            h.setParameter(index, float(rng() % 1000) / 999.0f);
        }
        state.ResumeTiming();
        h.idle();
    }
}

} // namespace

BENCHMARK(BM_EditorTick)->Arg(1)->Arg(5)->Arg(27)->Unit(benchmark::kMicrosecond);
