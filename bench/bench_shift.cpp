// The pitch shifter's speed: one ZT_Effect_Shift with s = -300 at 48000 Hz (and 44100 Hz)
// over 512-sample blocks, at the processor's level of routines and at the lower ones, beside
// the literal per-sample algorithm with the C library's sin (the reference it must beat), in
// nanoseconds per sample; and the effect's whole graph (six shifters, two gains per voice,
// the dry gains, three detectors and the settling copies) in nanoseconds per frame.
#include "Buffer.h"
#include "Effects/Shift.h"
#include "Interp.h"
#include "Soundpipe.h"
#include "shift_literal.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int block = 512;

double libc_sin(double x) {
    return std::sin(x);
}

// Noise at about a quarter of full scale (2^28), made before the timing starts: the blocks
// of the benchmarks take their input from it in turn, so that what is timed is the
// processing, not the making of its input.
class Noise {
public:
    Noise() {
        std::uint32_t seed = 1;
        for (std::int32_t& x : samples_) {
            seed = seed * 1664525u + 1013904223u;
            x = std::int32_t(seed >> 5) - (1 << 26);
        }
    }
    // The next block of input.
    const std::int32_t* next() {
        const std::int32_t* at = samples_.data() + std::size_t(block) * turn_;
        turn_ = (turn_ + 1) % blocks;
        return at;
    }

private:
    static constexpr int blocks = 16;
    std::vector<std::int32_t> samples_ = std::vector<std::int32_t>(std::size_t(block) * blocks);
    int turn_ = 0;
};

void per(benchmark::State& state, const char* name) {
    state.counters[name] =
        benchmark::Counter(double(state.iterations()) * block,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Objects made by command, deleted in reverse order.
struct Made {
    std::vector<ZT_Object*> all;
    template <class T = ZT_Object, class... A> T* make(const char* command, A... args) {
        void* o = nullptr;
        ZT_exec(command, &o, args...);
        all.push_back(static_cast<ZT_Object*>(o));
        return static_cast<T*>(o);
    }
    ~Made() {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            delete *it;
    }
};

void shift(benchmark::State& state, int clock) {
    Made m;
    int answer = 0; // of "b", not used
    auto* pipe = m.make<ZT_Soundpipe>("ZT_Soundpipe -bl %i -b", block, &answer);
    auto* in = m.make<ZT_Buffer>("ZT_Buffer");
    auto* out = m.make<ZT_Buffer>("ZT_Buffer");
    ZT_Object* e = m.make("ZT_Effect_Shift -i %o -o %o -s -300", in, out);
    ZT_exec("ZT_Effect %o -clock %i", e, clock);
    ZT_exec("ZT_Soundpipe %o -e", pipe, nullptr);
    Noise noise;
    for (auto _ : state) {
        std::copy_n(noise.next(), block, in->samples());
        pipe->process();
        benchmark::ClobberMemory();
    }
    per(state, "per_sample");
}
void BM_Shift(benchmark::State& state) {
    shift(state, 48000);
}
// At 44100 Hz the cycle length is no whole number of samples, and the two read points have
// fractions of their own.
void BM_Shift44100(benchmark::State& state) {
    shift(state, 44100);
}

// The same at a lower level than the processor's: as on a processor without AVX-512, and
// with the loops built for SSE2, as on one without AVX2.
void at_level(benchmark::State& state, ZT_Effect_Shifter::Level level) {
    const ZT_Effect_Shifter::Level before = ZT_Effect_Shifter::level;
    ZT_Effect_Shifter::level = std::min(level, ZT_Effect_Shifter::best);
    BM_Shift(state);
    ZT_Effect_Shifter::level = before;
}
void BM_ShiftAvx2(benchmark::State& state) {
    at_level(state, ZT_Effect_Shifter::AVX2);
}
void BM_ShiftSse2(benchmark::State& state) {
    at_level(state, ZT_Effect_Shifter::SSE2);
}

void BM_ShiftLiteralLibcSin(benchmark::State& state) {
    auto l = std::make_unique<Literal_Shifter<libc_sin>>();
    l->s = -300;
    std::vector<std::int32_t> in(block), out(block);
    Noise noise;
    for (auto _ : state) {
        std::copy_n(noise.next(), block, in.data());
        for (int i = 0; i < block; ++i)
            out[std::size_t(i)] = l->step(in[std::size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per(state, "per_sample");
}

// The effect's graph in its order, with the main switch on and all six voices on.
void BM_Voices(benchmark::State& state) {
    Made m;
    int answer = 0; // of "b", not used
    auto* pipe = m.make<ZT_Soundpipe>("ZT_Soundpipe -bl %i -b", block, &answer);
    const char* names[] = {"buf_i", "buf_l", "buf_r", "buf_t", "buf_ai", "buf_al", "buf_ar"};
    ZT_Buffer* b[7];
    for (int k = 0; k < 7; ++k)
        b[k] = m.make<ZT_Buffer>("ZT_Buffer -t %o", names[k]);
    ZT_Buffer *i = b[0], *l = b[1], *r = b[2], *t = b[3];
    auto* bypassL = m.make<ZT_Effect>("ZT_Effect_Copy -i %o -o %o", i, l);
    auto* bypassR = m.make<ZT_Effect>("ZT_Effect_Copy -i %o -o %o", i, r);
    m.make("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", i, b[4]);
    m.make("ZT_Effect_Koef -i %o -o %o -oper mul -k %f", i, l, 0.5);
    m.make("ZT_Effect_Koef -i %o -o %o -oper mul -k %f", i, r, 0.5);
    for (int k = 0; k < 6; ++k) {
        m.make("ZT_Effect_Shift -i %o -o %o -s %i", i, t, -50 * (k + 1));
        m.make("ZT_Effect_Koef -i %o -o %o -oper mul -mode add -k %f", t, l, 0.1);
        m.make("ZT_Effect_Koef -i %o -o %o -oper mul -mode add -k %f", t, r, 0.1);
    }
    m.make("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", l, b[5]);
    m.make("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", r, b[6]);
    m.make("ZT_Effect_Copy -i %o -o %o", l, l);
    m.make("ZT_Effect_Copy -i %o -o %o", r, r);
    ZT_exec("ZT_Soundpipe %o -e", pipe, nullptr);
    for (ZT_Chain_Item* it = pipe->effects.first(); it != pipe->effects.end(); it = it->next)
        ZT_exec("ZT_Effect %o -clock %i", it->data, 48000);
    ZT_exec("ZT_Effect %o -on 0", bypassL);
    ZT_exec("ZT_Effect %o -on 0", bypassR);
    pipe->process(); // the bypass copies fade out once
    Noise noise;
    for (auto _ : state) {
        std::copy_n(noise.next(), block, i->samples());
        pipe->process();
        benchmark::ClobberMemory();
    }
    per(state, "per_frame");
}

} // namespace

BENCHMARK(BM_Shift);
BENCHMARK(BM_Shift44100);
BENCHMARK(BM_ShiftAvx2);
BENCHMARK(BM_ShiftSse2);
BENCHMARK(BM_ShiftLiteralLibcSin);
BENCHMARK(BM_Voices);
