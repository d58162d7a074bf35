// Commands per second: settings and queries through ZT_exec, a command with text results
// that names its class, and the tokenizer alone.
#include "Interp.h"
#include "Tokenizer.h"
#include "probe.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

// Builds the object directly with new, not by a command, so its classTable is filled in here
// before any command addresses it through %o. The caller owns the result and deletes it.
Probe* make_probe() {
    auto* p = new Probe();
    p->classTable = Probe::params;
    return p;
}

// The value changes on every pass because i counts up, so each command stores a different number;
// reading p->n afterwards keeps the stored result observable.
void BM_ExecSetting(benchmark::State& state) {
    Probe* p = make_probe();
    int i = 0;
    for (auto _ : state)
        ZT_exec("%o -n %i", p, i++);
    benchmark::DoNotOptimize(p->n);
    state.SetItemsProcessed(state.iterations());
    delete p;
}
BENCHMARK(BM_ExecSetting);

void BM_ExecSettingReal(benchmark::State& state) {
    Probe* p = make_probe();
    for (auto _ : state)
        ZT_exec("%o -r %f", p, 0.5);
    benchmark::DoNotOptimize(p->r);
    state.SetItemsProcessed(state.iterations());
    delete p;
}
BENCHMARK(BM_ExecSettingReal);

// Uses the same -n switch as the setting, but with no value after it in the format; the extra
// argument is then the address that takes the answer.
void BM_ExecQuery(benchmark::State& state) {
    Probe* p = make_probe();
    int n = 0;
    for (auto _ : state)
        ZT_exec("%o -n", p, &n);
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations());
    delete p;
}
BENCHMARK(BM_ExecQuery);

// A base parameter: the lookup walks the class's table into its base's.
void BM_ExecQueryBase(benchmark::State& state) {
    Probe* p = make_probe();
    int n = 0;
    for (auto _ : state)
        ZT_exec("%o -shared", p, &n);
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations());
    delete p;
}
BENCHMARK(BM_ExecQueryBase);

// Creation by name with settings, and deletion: the pair a graph's build and teardown issue.
void BM_ExecCreateBuffer(benchmark::State& state) {
    // Receives each new object: &b comes ahead of the argument for the format's %o, which is "x".
    // Every pass overwrites it, so the deletion has to happen in the same pass.
    void* b = nullptr;
    for (auto _ : state) {
        ZT_exec("ZT_Buffer -l 512 -t %o", &b, "x");
        ZT_exec("%o -delete", b);
    }
    // Each pass issues two commands, so 1000 passes count as 2000 items.
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_ExecCreateBuffer);

// Both buffers are made once outside the loop, so only the effect's creation and deletion are
// timed. They are deleted after the last effect that was given them.
void BM_ExecCreateKoef(benchmark::State& state) {
    void *in = nullptr, *out = nullptr, *k = nullptr;
    ZT_exec("ZT_Buffer -l 512", &in);
    ZT_exec("ZT_Buffer -l 512", &out);
    for (auto _ : state) {
        ZT_exec("ZT_Effect_Koef -i %o -o %o -oper mul -mode add -k %f", &k, in, out, 0.5);
        ZT_exec("%o -delete", k);
    }
    state.SetItemsProcessed(2 * state.iterations());
    ZT_exec("%o -delete", out);
    ZT_exec("%o -delete", in);
}
BENCHMARK(BM_ExecCreateKoef);

void BM_TextQueryByClass(benchmark::State& state) {
    // The classes a command's text may name, closed by a null pair.
    static const ZT_Class registry[] = {{"ZT_Object", ZT_Object::params},
                                        {"Probe_Base", Probe_Base::params},
                                        {"Probe", Probe::params},
                                        {nullptr, nullptr}};
    Probe* p = make_probe();
    char ref[32];
    // The command is plain text with no argument list behind it, so the object's address has to be
    // spelled out in it.
    std::snprintf(ref, sizeof ref, "%p", static_cast<void*>(p));
    std::string command = std::string("Probe ") + ref + " -n -r -name";
    char text[256];
    ZT_No_Args none;
    for (auto _ : state) {
        // Passed by address, so it is set back to the full 256 bytes before each call.
        int cap = sizeof text;
        ZT_interp_args(ZT_RESULT_TEXT, command.c_str(), text, &cap, none, registry);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
    delete p;
}
BENCHMARK(BM_TextQueryByClass);

void BM_Tokens(benchmark::State& state) {
    static const char text[] =
        "ZT_Effect_Koef -i 0x1234ABCD -oper mul -k 0.125 -mode add -l 512 -x -48";
    // Counts tokens rather than passes, since one pass reads the whole text.
    std::int64_t tokens = 0;
    for (auto _ : state) {
        const char* p = text;
        for (;;) {
            ZT_Token t = ZT_read_token(p);
            benchmark::DoNotOptimize(t.value.value.u);
            ++tokens;
            // Tested before stepping on: t.end + 1 skips the character after a token, and past the
            // last one there is nothing left to read.
            if (t.last()) break;
            p = t.end + 1;
        }
    }
    state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_Tokens);

} // namespace
