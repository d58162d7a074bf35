// Repainting the editor's panel on the in-memory window: the whole 400 × 296 client area
// with the background, the outer frame, the logo and the group box (every cell composed and
// copied), and one 64 × 64 cell, as a knob turn costs. Reported per repaint and per pixel.
#include "Interp.h"
#include "Win_Mem.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The panel as the editor lays it out, attached in its order.
struct Panel {
    ZT_Win_Mem win{400, 296};
    std::vector<ZT_Object*> widgets;

    Panel() {
        static const char* const commands[] = {
            "ZT_Wid_Pic -w 400 -h 296 -l 0 -t 0 -res bgnd",
            "ZT_Wid_Pic -w 10 -h 10 -l 0 -t 0 -res alt",
            "ZT_Wid_Pic -w 380 -h 10 -l 10 -t 0 -res amt",
            "ZT_Wid_Pic -w 10 -h 10 -l 390 -t 0 -res art",
            "ZT_Wid_Pic -w 10 -h 276 -l 0 -t 10 -res alm",
            "ZT_Wid_Pic -w 10 -h 276 -l 390 -t 10 -res arm",
            "ZT_Wid_Pic -w 10 -h 10 -l 0 -t 286 -res alb",
            "ZT_Wid_Pic -w 380 -h 10 -l 10 -t 286 -res amb",
            "ZT_Wid_Pic -w 10 -h 10 -l 390 -t 286 -res arb",
            "ZT_Wid_Pic -l 9 -t 8 -res sitelogo",
            "ZT_Wid_Pic -w 10 -h 10 -l 10 -t 36 -res glt",
            "ZT_Wid_Pic -w 360 -h 10 -l 20 -t 36 -res gmt",
            "ZT_Wid_Pic -w 10 -h 10 -l 380 -t 36 -res grt",
            "ZT_Wid_Pic -w 10 -h 230 -l 10 -t 46 -res glm",
            "ZT_Wid_Pic -w 368 -h 238 -l 16 -t 42 -res gmm",
            "ZT_Wid_Pic -w 10 -h 230 -l 380 -t 46 -res grm",
            "ZT_Wid_Pic -w 10 -h 10 -l 10 -t 276 -res glb",
            "ZT_Wid_Pic -w 360 -h 10 -l 20 -t 276 -res gmb",
            "ZT_Wid_Pic -w 10 -h 10 -l 380 -t 276 -res grb",
        };
        for (const char* c : commands) {
            void* p = nullptr;
            ZT_exec(c, &p);
            widgets.push_back(static_cast<ZT_Object*>(p));
            ZT_exec("ZT_Wid %o -win %o", p, &win);
        }
    }
    ~Panel() {
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
            delete *it;
    }
};

void repaint(benchmark::State& state, const ZT_Rect& r) {
    Panel panel;
    for (auto _ : state) {
        panel.win.redraw(r);
        benchmark::DoNotOptimize(panel.win.screen.pixels);
    }
    state.SetItemsProcessed(state.iterations() * (r.right - r.left) * (r.bottom - r.top));
}

void BM_RepaintWhole(benchmark::State& state) {
    repaint(state, {0, 0, 400, 296});
}
BENCHMARK(BM_RepaintWhole)->Unit(benchmark::kMicrosecond);

void BM_RepaintOneCell(benchmark::State& state) {
    repaint(state, {128, 128, 192, 192});
}
BENCHMARK(BM_RepaintOneCell)->Unit(benchmark::kMicrosecond);

} // namespace
