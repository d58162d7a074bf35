// Nanoseconds per sample of the library's filters and delay line (a 512-sample block
// through a pipe that holds only that effect), of the oversampler per output sample, and of
// the forward Fourier transform per point at 512 and 4096 points beside a plain radix-2
// transform in double precision on the same frame.
#include "Buffer.h"
#include "Effects/Deline.h"
#include "Fourier/Transform.h"
#include "Interp.h"
#include "Soundpipe.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int block = 512;

// A pipe with an input and an output of fixed lengths and the effect of a command.
struct Graph {
    ZT_Soundpipe* pipe = new ZT_Soundpipe;
    ZT_Buffer *in, *out;
    ZT_Object* effect = nullptr;

    Graph(const std::string& command, std::int32_t in_len = block, std::int32_t out_len = block) {
        ZT_Soundpipe::current = pipe;
        in = new ZT_Buffer(in_len);
        out = new ZT_Buffer(out_len);
        for (std::int32_t i = 0; i < in_len; ++i)
            in->samples()[i] = std::int32_t((std::uint32_t(i) * 2654435761u) >> 4) - (1 << 27);
        ZT_exec(command.c_str(), &effect, in, out);
        ZT_Soundpipe::current = nullptr;
    }
    ~Graph() {
        delete effect;
        delete out;
        delete in;
        delete pipe;
    }
};

void per(benchmark::State& state, double items) {
    // Seconds per item, shown with an SI prefix (n, p).
    state.counters["per_item"] =
        benchmark::Counter(double(state.iterations()) * items,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run(benchmark::State& state, Graph& g, double items) {
    for (auto _ : state) {
        g.pipe->process();
        benchmark::ClobberMemory();
    }
    per(state, items);
}

void BM_Lopass(benchmark::State& s) {
    Graph g("ZT_Effect_Lopass -i %o -o %o -f 1000 -clock 48000");
    run(s, g, block);
}
void BM_Hipass(benchmark::State& s) {
    Graph g("ZT_Effect_Hipass -i %o -o %o -f 1000 -clock 48000");
    run(s, g, block);
}
void BM_Bapass(benchmark::State& s) {
    Graph g("ZT_Effect_Bapass -i %o -o %o -f 1000 -q 0.5 -clock 48000");
    run(s, g, block);
}

// One group into the output with as many taps as the argument, spread over the ring.
void BM_Deline(benchmark::State& s) {
    Graph g("ZT_Effect_Deline -i %o -clock 48000");
    auto* line = static_cast<ZT_Effect_Deline*>(g.effect);
    void* handle = nullptr; // the queries "-g" and "-d" create, and answer the new handle
    ZT_exec("ZT_Effect_Deline %o -g -go %o -gf 0.3", line, &handle, g.out);
    for (int t = 0; t < s.range(0); ++t)
        ZT_exec("ZT_Effect_Deline %o -d -dt %i -da %f", line, &handle, 97 + 1013 * t, 0.05);
    run(s, g, block);
}

void BM_Oversam(benchmark::State& s) {
    Graph g("ZT_Effect_Oversam -i %o -o %o", block / 8, block);
    run(s, g, block); // per output sample
}

void BM_Transform(benchmark::State& s) {
    const int e = int(s.range(0)), n = 2 << e;
    Graph g("ZT_Fourier_Transform -i %o -s " + std::to_string(e), n, 1);
    run(s, g, n); // per point
}

// The textbook iterative radix-2 transform in double precision, from the same samples.
void BM_ReferenceFft(benchmark::State& s) {
    const int e = int(s.range(0)), n = 2 << e;
    std::vector<std::complex<double>> z(static_cast<std::size_t>(n)),
        twiddle(static_cast<std::size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k)
        twiddle[std::size_t(k)] = std::polar(1.0, 2 * std::numbers::pi * k / n);
    std::vector<int> reversed(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        for (int b = 0; b <= e; ++b)
            reversed[std::size_t(j)] |= ((j >> b) & 1) << (e - b);
    for (auto _ : s) {
        for (int j = 0; j < n; ++j)
            z[std::size_t(reversed[std::size_t(j)])] =
                double(std::int32_t((std::uint32_t(j) * 2654435761u) >> 4) - (1 << 27));
        for (int half = 1; half < n; half *= 2)
            for (int g = 0; g < n; g += 2 * half)
                for (int k = 0; k < half; ++k) {
                    auto& a = z[std::size_t(g + k)];
                    auto& b = z[std::size_t(g + k + half)];
                    const auto t = twiddle[std::size_t(k * (n / (2 * half)))] * b;
                    b = a - t, a = a + t;
                }
        benchmark::DoNotOptimize(z.data());
        benchmark::ClobberMemory();
    }
    per(s, n);
}

} // namespace

BENCHMARK(BM_Lopass);
BENCHMARK(BM_Hipass);
BENCHMARK(BM_Bapass);
BENCHMARK(BM_Deline)->Arg(1)->Arg(16);
BENCHMARK(BM_Oversam);
BENCHMARK(BM_Transform)->Arg(8)->Arg(11); // 512 and 4096 points
BENCHMARK(BM_ReferenceFft)->Arg(8)->Arg(11);
