// Nanoseconds per sample of the elementary effects (a 512-sample block through a pipe that
// holds only that effect), of the views in the steady and the switching phase, and of plain
// loops that do the copy's and Koef "mul"'s arithmetic over the same buffers.
#include "Buffer.h"
#include "Effects/Arith.h"
#include "Interp.h"
#include "Soundpipe.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

constexpr int block = 512;

// A pipe of one block length with inputs a, b and output o, and the effects of a command.
struct Bench_Graph {
    ZT_Soundpipe* pipe = nullptr;
    ZT_Buffer *a = nullptr, *b = nullptr, *o = nullptr;
    std::vector<ZT_Object*> effects;

    Bench_Graph() {
        ZT_exec("ZT_Soundpipe -bl %i", &pipe, block);
        ZT_exec("ZT_Buffer", &a);
        ZT_exec("ZT_Buffer", &b);
        ZT_exec("ZT_Buffer", &o);
        for (int i = 0; i < block; ++i) {
            a->samples()[i] = (i * 2654435761u) >> 4;
            b->samples()[i] = std::int32_t(i * 40503u) - 9000000;
        }
    }
    // The command takes a, b and o as its %o arguments in that order, as many as it names.
    ZT_Object* add(const std::string& command) {
        ZT_Object* e = nullptr;
        ZT_exec(command.c_str(), &e, a, b, o);
        effects.push_back(e);
        return e;
    }
    ~Bench_Graph() {
        ZT_exec("ZT_Soundpipe %o -e", pipe, nullptr);
        for (auto it = effects.rbegin(); it != effects.rend(); ++it)
            delete *it;
        delete o;
        delete b;
        delete a;
        delete pipe;
    }
};

void per_sample(benchmark::State& state) {
    // Seconds per sample, shown with an SI prefix (n, p).
    state.counters["per_sample"] =
        benchmark::Counter(double(state.iterations()) * block,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run_effect(benchmark::State& state, const std::string& command) {
    Bench_Graph g;
    g.add(command);
    for (auto _ : state) {
        g.pipe->process();
        benchmark::ClobberMemory();
    }
    per_sample(state);
}

const char* const opers[] = {"add", "sub", "mul", "div"};

void BM_Zero(benchmark::State& s) {
    run_effect(s, "ZT_Effect_Zero -o %o");
}
void BM_Copy(benchmark::State& s) {
    run_effect(s, "ZT_Effect_Copy -i %o -o %o");
}
void BM_CopyAdd(benchmark::State& s) {
    run_effect(s, "ZT_Effect_Copy -i %o -o %o -mode add");
}
void BM_CopyStride2(benchmark::State& s) {
    run_effect(s, "ZT_Effect_Copy -i %o -o %o -is 2");
}
void BM_Oper(benchmark::State& s) {
    run_effect(s, std::string("ZT_Effect_Oper -i1 %o -i2 %o -o %o -oper ") + opers[s.range(0)]);
}
void BM_Koef(benchmark::State& s) {
    run_effect(s, std::string("ZT_Effect_Koef -i %o -o %o -k 0.7 -oper ") + opers[s.range(0)]);
}
void BM_Gtzero(benchmark::State& s) {
    run_effect(s, "ZT_Effect_Gtzero -i %o -o %o -l 1000");
}
void BM_Ltzero(benchmark::State& s) {
    run_effect(s, "ZT_Effect_Ltzero -i %o -o %o -l 1000");
}

// The level detector with the application's settings at 48000 Hz, on noise: one (a → o),
// or two in a row (a → o, b → a fourth buffer), which the pipe runs together. Per sample of
// the block, so two detectors count once.
void BM_Ampdet(benchmark::State& state) {
    Bench_Graph g;
    ZT_Buffer* o2 = nullptr;
    ZT_exec("ZT_Buffer", &o2);
    g.effects.push_back(o2); // deleted after the detectors
    for (int d = 0; d < state.range(0); ++d) {
        ZT_Object* e = nullptr;
        ZT_exec("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", &e, d ? g.b : g.a, d ? o2 : g.o);
        g.effects.push_back(e);
        ZT_exec("ZT_Effect %o -clock %i", e, 48000);
    }
    for (auto _ : state) {
        g.pipe->process();
        benchmark::ClobberMemory();
    }
    per_sample(state);
}

// The same arithmetic as the copy and Koef "mul", as plain loops over the same buffers,
// told that input and output do not overlap.
void BM_PlainCopy(benchmark::State& state) {
    Bench_Graph g;
    for (auto _ : state) {
        const std::int32_t* __restrict in = g.a->samples();
        std::int32_t* __restrict out = g.o->samples();
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(out);
        for (int i = 0; i < block; ++i)
            out[i] = in[i];
        benchmark::ClobberMemory();
    }
    per_sample(state);
}
void BM_PlainMul(benchmark::State& state) {
    Bench_Graph g;
    std::int32_t k = ZT_Effect_Koef::coefficient(0.7);
    for (auto _ : state) {
        const std::int32_t* __restrict in = g.a->samples();
        std::int32_t* __restrict out = g.o->samples();
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(k);
        for (int i = 0; i < block; ++i)
            out[i] = std::int32_t(
                std::clamp<std::int64_t>((std::int64_t(in[i]) * k) >> 24, INT32_MIN, INT32_MAX));
        benchmark::ClobberMemory();
    }
    per_sample(state);
}

// A gain a → o and a copy of o onto itself after it: steady, or switching every block (on,
// off, on, ...), where the views copy into the second halves and the copy's view merges.
void BM_View(benchmark::State& state) {
    const bool switching = state.range(0);
    Bench_Graph g;
    ZT_Effect* gain = nullptr;
    ZT_Object* settle = nullptr;
    ZT_exec("ZT_Effect_Koef -i %o -o %o -oper mul -k 0.7", &gain, g.a, g.o);
    ZT_exec("ZT_Effect_Copy -i %o -o %o", &settle, g.o, g.o);
    g.effects = {gain, settle};
    bool on = true;
    for (auto _ : state) {
        if (switching) gain->on.store(on = !on, std::memory_order_relaxed);
        g.pipe->process();
        benchmark::ClobberMemory();
    }
    per_sample(state);
}

} // namespace

BENCHMARK(BM_Zero);
BENCHMARK(BM_Copy);
BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_CopyAdd);
BENCHMARK(BM_CopyStride2);
BENCHMARK(BM_Oper)->DenseRange(0, 3)->ArgName("oper");
BENCHMARK(BM_Koef)->DenseRange(0, 3)->ArgName("oper");
BENCHMARK(BM_PlainMul);
BENCHMARK(BM_Gtzero);
BENCHMARK(BM_Ltzero);
BENCHMARK(BM_Ampdet)->Arg(1)->Arg(2)->ArgName("detectors");
BENCHMARK(BM_View)->Arg(0)->Arg(1)->ArgName("switching");
