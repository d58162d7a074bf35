// The two widget updates the editor makes most: one knob turn (the application's "val" to a
// new value, which repaints the knob's cells) and one level-display update with its repaint,
// each on the editor's background in the in-memory window. Reported in microseconds.
#include "Interp.h"
#include "Wid_Knob.h"
#include "Wid_Pal.h"
#include "Win_Mem.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The background and one widget over it, attached.
struct Scene {
    ZT_Win_Mem win{400, 296};
    std::vector<ZT_Object*> made;

    void* add(const char* command) {
        void* p = nullptr;
        ZT_exec(command, &p);
        made.push_back(static_cast<ZT_Object*>(p));
        ZT_exec("ZT_Wid %o -win %o", p, &win);
        return p;
    }
    explicit Scene(const char* widget) {
        add("ZT_Wid_Pic -w 400 -h 296 -l 0 -t 0 -res bgnd");
        add(widget);
        win.redraw({0, 0, 400, 296});
    }
    ~Scene() {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
    }
};

void BM_KnobTurn(benchmark::State& state) {
    // Where the editor puts its main level knob: across four cells.
    Scene scene("ZT_Wid_Knob -w 32 -h 32 -l 50 -t 117 -res knob -mn -48 -mx 0");
    void* knob = scene.made.back();
    double v = -24;
    for (auto _ : state) {
        v = v > -10 ? -40 : v + 0.5; // a new frame every time
        ZT_exec("ZT_Wid_Knob %o -val %f", knob, v);
        benchmark::DoNotOptimize(scene.win.screen.pixels);
    }
}
BENCHMARK(BM_KnobTurn)->Unit(benchmark::kMicrosecond);

void BM_LevelUpdate(benchmark::State& state) {
    Scene scene("ZT_Wid_Pal -w 61 -h 16 -l 205 -t 51 -res i61x16");
    auto* pal = static_cast<ZT_Wid_Pal*>(scene.made.back());
    ZT_Wid_Pal_Line lines[3];
    for (int k = 0; k < 3; ++k) {
        ZT_exec("ZT_Wid_Pal %o -ln %o -cg %i -ch r -bg 0xFF000000 -mn 0 -mx 29 -fg 0xFFC0E0FF "
                "-rl .9 -rg 0xFFFF0000",
                pal, &lines[k], k);
        pal->level(0.0f, true);
    }
    // As the audio path feeds one line, with the repaint the window then makes.
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.9f ? 0.1f : v + 0.137f;
        ZT_Wid_Pal::m_ln(*pal, ZT_value::ref(&lines[0]));
        pal->level(v, false);
        benchmark::DoNotOptimize(scene.win.screen.pixels);
    }
}
BENCHMARK(BM_LevelUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
