// The Linux editor's window on an X server: the application's widgets on a ZT_Win_X11 (a
// top-level window of its own), through MIT-SHM and through PutImage requests, beside the
// in-memory window that `varnel editor` draws on. Per case, microseconds:
//   FullRepaint  every cell composed and the whole window sent, until the server has it
//   MetersIdle   one host idle after a processing call published new levels: the level
//                display repainted and sent
//   KnobTurn     one host idle after a host turned a knob: the knob and its value text
// The in-memory cases are the same work without the window system.
//
// Without DISPLAY the program runs itself again on an X server of its own
// (tests/rigs/with-xvfb.sh), so that `make bench` needs nothing around it.
#include "Application.h"
#include "Win_Mem.h"
#include "win_x11.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// The application with its editor on one window, as a host binding holds it.
template <class Window> struct Editor {
    ZT_Application app;
    std::unique_ptr<Window> win;
    std::vector<float> in = std::vector<float>(512), left = in, right = in;
    bool ok = false;

    explicit Editor(bool shared) {
        app.build();
        app.setSampleRate(44100.0);
        win = std::make_unique<Window>(app.width, app.height);
        if constexpr (std::is_same_v<Window, ZT_Win_X11>) {
            if (shared)
                unsetenv("ZT_X11_NO_SHM");
            else
                setenv("ZT_X11_NO_SHM", "1", 1);
            if (!win->open(0, "bench_x11") || win->sharedMemory() != shared) return;
        }
        app.attachWindow(win.get());
        repaint();
        ok = true;
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = (i % 100 < 50 ? 0.5f : -0.5f) * float(i % 7) / 7.0f;
    }
    ~Editor() {
        app.detachWindow();
        win.reset();
        app.destroy();
    }
    void repaint() {
        win->redraw({0, 0, app.width, app.height});
        if constexpr (std::is_same_v<Window, ZT_Win_X11>) win->flush();
    }
    void idle() {
        if constexpr (std::is_same_v<Window, ZT_Win_X11>)
            win->idle();
        else
            app.updateEditor();
    }
    // Two processing calls: the levels are published on every second one.
    void process() {
        const float* ins[] = {in.data()};
        float* outs[] = {left.data(), right.data()};
        app.processBlock(ins, outs, 512);
        app.processBlock(ins, outs, 512);
    }
};

template <class Window> void full_repaint(benchmark::State& state, bool shared) {
    Editor<Window> e(shared);
    if (!e.ok) return state.SkipWithError("no window on the X server");
    for (auto _ : state)
        e.repaint();
    state.SetItemsProcessed(state.iterations() * e.app.width * e.app.height);
}

template <class Window> void meters_idle(benchmark::State& state, bool shared) {
    Editor<Window> e(shared);
    if (!e.ok) return state.SkipWithError("no window on the X server");
    for (auto _ : state) {
        state.PauseTiming();
        e.process();
        state.ResumeTiming();
        e.idle();
    }
}

template <class Window> void knob_turn(benchmark::State& state, bool shared) {
    Editor<Window> e(shared);
    if (!e.ok) return state.SkipWithError("no window on the X server");
    float v = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        v = v > 0.9f ? 0.0f : v + 0.05f;
        e.app.setParameter(ZT_Application::P_MLEVEL, v);
        state.ResumeTiming();
        e.idle();
    }
}

void BM_FullRepaint_Memory(benchmark::State& s) {
    full_repaint<ZT_Win_Mem>(s, false);
}
void BM_FullRepaint_X11_SHM(benchmark::State& s) {
    full_repaint<ZT_Win_X11>(s, true);
}
void BM_FullRepaint_X11_PutImage(benchmark::State& s) {
    full_repaint<ZT_Win_X11>(s, false);
}
void BM_MetersIdle_Memory(benchmark::State& s) {
    meters_idle<ZT_Win_Mem>(s, false);
}
void BM_MetersIdle_X11_SHM(benchmark::State& s) {
    meters_idle<ZT_Win_X11>(s, true);
}
void BM_MetersIdle_X11_PutImage(benchmark::State& s) {
    meters_idle<ZT_Win_X11>(s, false);
}
void BM_KnobTurn_Memory(benchmark::State& s) {
    knob_turn<ZT_Win_Mem>(s, false);
}
void BM_KnobTurn_X11_SHM(benchmark::State& s) {
    knob_turn<ZT_Win_X11>(s, true);
}
void BM_KnobTurn_X11_PutImage(benchmark::State& s) {
    knob_turn<ZT_Win_X11>(s, false);
}

} // namespace

BENCHMARK(BM_FullRepaint_Memory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint_X11_SHM)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint_X11_PutImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetersIdle_Memory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetersIdle_X11_SHM)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetersIdle_X11_PutImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobTurn_Memory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobTurn_X11_SHM)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobTurn_X11_PutImage)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv("XVFB_PID")) {
        std::vector<char*> args = {const_cast<char*>("bash"), const_cast<char*>(VARNEL_WITH_XVFB)};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("bash", args.data());
        std::perror("bench_x11: cannot run itself under with-xvfb.sh");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
