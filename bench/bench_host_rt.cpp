// The processing call's time as a Windows host sees it, with the editor closed and open.
//
//   bench_host_rt [PLUGIN.dll] [--blocks N] [--rounds R] [--block FRAMES] [--warmup N]
//                 [--seed N] [--automate-open-only] [--free-switches] [--still-pointer]
//
// A small host: it loads the plug-in (varnel.dll beside the program by default, else the
// build tree's plugin\varnel.dll) through VSTPluginMain, opens it at 44100 Hz and resumes it.
// Then two scenarios of N blocks each (20000 of 512 frames by default, in R = 5 rounds that
// alternate between the scenarios, pooled), in each a processing
// thread calling processReplacing back to back with a test signal and timing every call:
//   editor closed: the processing thread and an automation thread (setParameter on a random
//                  parameter 0..26 with a random value, switches included, every millisecond);
//   editor open:   the same, plus a UI thread that opens the editor on a real top-level
//                  window, pumps its messages, sends effEditIdle every 15 ms and moves the
//                  pointer over it (no clicks).
// The automation runs in both scenarios, so that the ratios show what the open editor costs
// and nothing else, and sets each switch back as soon as it has set it (see Automation).
// --automate-open-only keeps the automation to the open scenario, --free-switches leaves the
// switches where they fall, --still-pointer leaves the pointer alone. It prints each scenario's
// percentiles, the ratios open / closed and one verdict line per target. The exit status is 0
// whatever the figures are (people read them), 1 when the plug-in cannot be loaded, 2 on bad
// options.
#include "vst2_abi.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double sample_rate = 44100.0;
constexpr double idle_period_ms = 15.0;
constexpr double automation_period_ms = 1.0;
constexpr double limit_us = 1000.0; // no single call may take longer
constexpr double median_target = 1.3;
constexpr double p999_target = 3.0;
constexpr VstInt32 switch_count = 7; // Varnel's parameters 0..6: the main and voice switches

// What the command line asks for.
struct Options {
    std::string plugin;         // the module's path; empty: the default places
    long blocks = 20000;        // timed calls per scenario
    long rounds = 5;            // the scenarios take turns, so that drifts of the machine
                                // (load, clock, caches) weigh on both alike
    long block = 512;           // frames per call
    long warmup = 200;          // calls before the timed ones, not counted
    unsigned seed = 1;          // of the automation's parameters and values
    bool automateClosed = true; // the automation runs in the closed scenario too
    bool freeSwitches = false;  // switches keep their random values
    bool pointer = true;        // the pointer moves over the open editor
};

bool parse_long(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// An option with a number after it; false when `a` is none or its number is bad.
bool parse_valued(const std::string& a, const char* number, Options& o) {
    long seed = 0;
    if (a == "--blocks") return parse_long(number, 1, 10000000, o.blocks);
    if (a == "--block") return parse_long(number, 1, 65536, o.block);
    if (a == "--rounds") return parse_long(number, 1, 1000, o.rounds);
    if (a == "--warmup") return parse_long(number, 0, 1000000, o.warmup);
    if (a != "--seed" || !parse_long(number, 0, 0x7fffffff, seed)) return false;
    o.seed = unsigned(seed);
    return true;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--automate-open-only")
            o.automateClosed = false;
        else if (a == "--free-switches")
            o.freeSwitches = true;
        else if (a == "--still-pointer")
            o.pointer = false;
        else if (a.rfind("--", 0) != 0)
            o.plugin = a;
        else if (i + 1 >= argc || !parse_valued(a, argv[++i], o))
            return false;
    }
    return true;
}

// What the plug-in asked of the host, counted from any thread.
struct Host_Requests {
    std::atomic<long> automate{0}, beginEdit{0}, endEdit{0}, sizeWindow{0}, updateDisplay{0},
        other{0};
};
Host_Requests requests;
std::atomic<long> host_block{512};

VstIntPtr VST2_CALLBACK host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                      float) {
    switch (opcode) {
    case audioMasterVersion: return vst2_version;
    case audioMasterGetSampleRate: return VstIntPtr(sample_rate);
    case audioMasterGetBlockSize: return host_block.load();
    case audioMasterAutomate: ++requests.automate; return 1;
    case audioMasterBeginEdit: ++requests.beginEdit; return 1;
    case audioMasterEndEdit: ++requests.endEdit; return 1;
    case audioMasterSizeWindow: ++requests.sizeWindow; return 1;
    case audioMasterUpdateDisplay: ++requests.updateDisplay; return 1;
    default: ++requests.other; return 0;
    }
}

// The performance counter in microseconds.
double ticks_per_us() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart) / 1e6;
}
const double tick_us = ticks_per_us();

std::int64_t now_ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double since_us(std::int64_t start) {
    return double(now_ticks() - start) / tick_us;
}

// The folder of this program, with its separator.
std::string program_folder() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return {};
    std::string path(buf, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

// Beside the program, or in the build tree's plugin folder next to this one's.
std::string default_plugin() {
    const std::string beside = program_folder() + "varnel.dll";
    if (GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES) return beside;
    return program_folder() + "..\\plugin\\varnel.dll";
}

// Loads the module and makes the effect; prints why not and answers null on failure.
AEffect* load_plugin(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\'); // LoadLibrary wants backslashes
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path.c_str());
    DWORD code = GetLastError();
    SetErrorMode(mode);
    if (!module) {
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, sizeof text, nullptr);
        text[std::strcspn(text, "\r\n")] = 0;
        std::fprintf(stderr, "bench_host_rt: cannot load the plug-in %s: %s (error %lu)\n",
                     path.c_str(), text, (unsigned long)code);
        return nullptr;
    }
    auto entry = reinterpret_cast<Vst2_Entry>(
        reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    if (!entry) {
        std::fprintf(stderr, "bench_host_rt: %s exports no VSTPluginMain\n", path.c_str());
        return nullptr;
    }
    AEffect* e = entry(host_callback);
    if (!e || e->magic != vst2_magic || !e->processReplacing || e->numOutputs < 1) {
        std::fprintf(stderr, "bench_host_rt: %s gives no usable effect record\n", path.c_str());
        return nullptr;
    }
    char full[MAX_PATH] = {};
    GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::printf("bench_host_rt: %s: %d parameters, %d in, %d out, flags 0x%x\n", full, e->numParams,
                e->numInputs, e->numOutputs, unsigned(e->flags));
    return e;
}

VstIntPtr dispatch(AEffect* e, VstInt32 op, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0) {
    return e->dispatcher(e, op, 0, value, ptr, opt);
}

// The test signal: a 440 Hz sine under a slow swell (so that the meters keep moving),
// 64 blocks long and seamless, so that a call's input is a pointer into it.
struct Signal {
    explicit Signal(long block) : frames(64 * block), samples(frames) {
        const double pi = 3.14159265358979323846;
        const double cycles = std::round(440.0 * double(frames) / sample_rate);
        for (long i = 0; i < frames; ++i) {
            const double t = double(i) / double(frames);
            const double swell = 0.4 - 0.35 * std::cos(2 * pi * 2 * t);
            samples[i] = float(swell * std::sin(2 * pi * cycles * t));
        }
    }
    const float* at(long call, long block) const { return samples.data() + (call % 64) * block; }
    long frames;
    std::vector<float> samples;
};

// The automation thread: every millisecond (a tick), setParameter on a random parameter with
// a random value, each call timed, until stopped. A switch that a tick sets is set back to
// its starting value at once, as a click on it and another would (unless --free-switches):
// the processing calls run back to back, so a state that makes them cheap (the main switch
// off: a plain copy) would take many more of them than its share of the time, and with
// switches left where they fall the two scenarios would not time the same work.
class Automation {
public:
    Automation(AEffect* e, const Options& o, const std::vector<float>& initial)
        : effect(e), start_values(initial), rng(o.seed), pulse(!o.freeSwitches), times(1 << 16) {}
    ~Automation() { stop(); }
    void start() {
        thread = std::thread([this] { run(); });
    }
    void stop() {
        quit = true;
        if (thread.joinable()) thread.join();
    }
    std::vector<double> calls_us() const {
        return {times.begin(), times.begin() + std::min<long>(count, long(times.size()))};
    }
    long count = 0, ticks = 0; // calls made, ticks run
    double span_us = 0;        // from the first tick to the end

private:
    void run() {
        if (effect->numParams < 1) return;
        std::uniform_int_distribution<VstInt32> index(0, effect->numParams - 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        const std::int64_t begin = now_ticks();
        while (!quit) {
            const VstInt32 i = index(rng);
            set(i, value(rng));
            if (pulse && i < switch_count) set(i, start_values[i]);
            ++ticks;
            Sleep(DWORD(automation_period_ms));
        }
        span_us = since_us(begin);
    }

    void set(VstInt32 i, float v) {
        const std::int64_t t0 = now_ticks();
        effect->setParameter(effect, i, v);
        if (count < long(times.size())) times[count] = since_us(t0);
        ++count;
    }

    AEffect* effect;
    const std::vector<float>& start_values;
    std::mt19937 rng;
    bool pulse;
    std::vector<double> times; // of the first calls, in µs
    std::thread thread;
    std::atomic<bool> quit{false};
};

// The editor's thread: a top-level window of its own with the editor open in it, its
// messages pumped, effEditIdle every 15 ms and the pointer moved over it meanwhile.
class Editor_Ui {
public:
    Editor_Ui(AEffect* e, bool pointer) : effect(e), movePointer(pointer) {}
    ~Editor_Ui() { stop(); }
    // Opens the editor and waits until it has settled; false when it could not be opened.
    bool start() {
        thread = std::thread([this] { run(); });
        while (state == 0)
            Sleep(1);
        return state == 1;
    }
    void stop() {
        quit = true;
        if (thread.joinable()) thread.join();
    }
    long idles = 0, moves = 0, paints = 0, timers = 0; // sent, and the messages pumped

private:
    void run() {
        HWND w = open_window();
        if (!w) {
            state = 2;
            return;
        }
        pump_for(300.0); // the first paint and whatever the editor starts with
        state = 1;
        const std::int64_t begin = now_ticks();
        double next_idle = 0;
        while (!quit) {
            pump();
            const double t = since_us(begin) / 1000.0;
            if (t >= next_idle) {
                dispatch(effect, effEditIdle);
                ++idles;
                if (movePointer) move_pointer(w, t);
                next_idle += idle_period_ms;
            }
            const double wait = std::max(0.0, next_idle - since_us(begin) / 1000.0);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(wait), QS_ALLINPUT);
        }
        dispatch(effect, effEditClose);
        DestroyWindow(w);
        pump();
    }

    HWND open_window() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "VarnelBenchHostFrame";
        RegisterClassA(&wc);
        ERect* r = nullptr;
        int width = 400, height = 300;
        if (dispatch(effect, effEditGetRect, 0, &r) && r) {
            width = r->right - r->left;
            height = r->bottom - r->top;
        }
        HWND w = CreateWindowExA(0, wc.lpszClassName, "bench_host_rt", WS_POPUP | WS_VISIBLE, 40,
                                 30, width, height, nullptr, nullptr, wc.hInstance, nullptr);
        if (!w) {
            std::fprintf(stderr, "bench_host_rt: cannot create the editor's window\n");
            return nullptr;
        }
        SetForegroundWindow(w);
        if (!dispatch(effect, effEditOpen, 0, w)) {
            std::fprintf(stderr, "bench_host_rt: the plug-in did not open its editor\n");
            DestroyWindow(w);
            return nullptr;
        }
        return w;
    }

    // A slow figure of eight over the window's client area, one step per idle call.
    void move_pointer(HWND w, double t_ms) {
        RECT rc{};
        GetClientRect(w, &rc);
        const double s = t_ms / 1000.0;
        POINT p{LONG(rc.right * (0.5 + 0.45 * std::sin(2.1 * s))),
                LONG(rc.bottom * (0.5 + 0.45 * std::sin(4.2 * s)))};
        ClientToScreen(w, &p);
        SetCursorPos(p.x, p.y);
    }

    void pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_MOUSEMOVE) ++moves;
            if (msg.message == WM_PAINT) ++paints;
            if (msg.message == WM_TIMER) ++timers;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    void pump_for(double ms) {
        const std::int64_t begin = now_ticks();
        while (since_us(begin) < ms * 1000.0) {
            pump();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }

    AEffect* effect;
    bool movePointer;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::atomic<int> state{0}; // 0 starting, 1 open, 2 failed
};

// The processing thread: warm-up calls, then the timed ones, back to back at the highest
// priority a host gives its audio thread. Answers each timed call's duration in µs.
std::vector<double> process_blocks(AEffect* e, const Options& o, const Signal& signal) {
    std::vector<double> us(o.blocks);
    std::vector<std::vector<float>> outs(e->numOutputs, std::vector<float>(o.block));
    std::vector<float*> out(e->numOutputs);
    for (int c = 0; c < e->numOutputs; ++c)
        out[c] = outs[c].data();
    std::vector<float*> in(std::max(1, e->numInputs));
    std::thread audio([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        for (long call = 0; call < o.warmup + o.blocks; ++call) {
            for (auto& p : in)
                p = const_cast<float*>(signal.at(call, o.block));
            const std::int64_t t0 = now_ticks();
            e->processReplacing(e, in.data(), out.data(), VstInt32(o.block));
            const std::int64_t t1 = now_ticks();
            if (call >= o.warmup) us[call - o.warmup] = double(t1 - t0) / tick_us;
        }
    });
    audio.join();
    return us;
}

// The figures of one set of call times.
struct Figures {
    long calls = 0, over = 0;
    double median = 0, p99 = 0, p999 = 0, max = 0;
};

// Nearest rank: the smallest time that at least p of the calls do not exceed.
double percentile(const std::vector<double>& sorted, double p) {
    const auto rank = std::size_t(std::ceil(p * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

Figures figures(std::vector<double> us) {
    Figures f;
    if (us.empty()) return f;
    std::sort(us.begin(), us.end());
    f.calls = long(us.size());
    f.median = percentile(us, 0.5);
    f.p99 = percentile(us, 0.99);
    f.p999 = percentile(us, 0.999);
    f.max = us.back();
    f.over = long(us.end() - std::upper_bound(us.begin(), us.end(), limit_us));
    return f;
}

void print_row(const char* name, const Figures& f) {
    std::printf("%-16s %8ld %9.1f %9.1f %9.1f %9.1f %10ld\n", name, f.calls, f.median, f.p99,
                f.p999, f.max, f.over);
}

// One scenario: the parameters back at the plug-in's own values, then the threads.
struct Scenario_Result {
    Figures process, automation;
    std::vector<double> processUs, automationUs; // every timed call of every round
    double automationSpanUs = 0;
    long automationCalls = 0, automationTicks = 0;
    double tickMs = 0;                                 // the automation's mean tick
    long idles = 0, moves = 0, paints = 0, timers = 0; // the editor thread's
    bool ran = false;
};

// One round of a scenario, its call times added to those of the earlier rounds in `r`.
void run_round(AEffect* e, const Options& o, const Signal& signal, bool editor,
               const std::vector<float>& initial, Scenario_Result& r) {
    for (VstInt32 i = 0; i < VstInt32(initial.size()); ++i)
        e->setParameter(e, i, initial[i]);
    Editor_Ui ui(e, o.pointer);
    if (editor && !ui.start()) return;
    Automation automation(e, o, initial);
    if (editor || o.automateClosed) automation.start();
    const std::vector<double> calls = process_blocks(e, o, signal);
    automation.stop();
    ui.stop();
    r.ran = true;
    r.processUs.insert(r.processUs.end(), calls.begin(), calls.end());
    const std::vector<double> changes = automation.calls_us();
    r.automationUs.insert(r.automationUs.end(), changes.begin(), changes.end());
    r.automationCalls += automation.count;
    r.automationTicks += automation.ticks;
    r.automationSpanUs += automation.span_us;
    r.idles += ui.idles;
    r.moves += ui.moves;
    r.paints += ui.paints;
    r.timers += ui.timers;
}

// The figures of all rounds.
void finish(Scenario_Result& r) {
    r.process = figures(r.processUs);
    r.automation = figures(r.automationUs);
    r.tickMs = r.automationTicks ? r.automationSpanUs / 1000.0 / r.automationTicks : 0;
}

void print_automation(const char* name, const Scenario_Result& r) {
    if (!r.automationCalls) {
        std::printf("setParameter, %s: none (--automate-open-only)\n", name);
        return;
    }
    std::printf("setParameter, %s: %ld calls in %ld ticks, one tick per %.2f ms; median %.1f us, "
                "99.9th %.1f us, max %.1f us\n",
                name, r.automationCalls, r.automationTicks, r.tickMs, r.automation.median,
                r.automation.p999, r.automation.max);
}

void verdict(bool pass, const char* what, double open, double closed, double target) {
    std::printf("%s %s: open %.1f us %s %.1f x closed %.1f us (ratio %.2f)\n",
                pass ? "PASS" : "FAIL", what, open, pass ? "<=" : ">", target, closed,
                open / closed);
}

void report(const Scenario_Result& closed, const Scenario_Result& open) {
    std::printf("\n%-16s %8s %9s %9s %9s %9s %10s   (us)\n", "scenario", "calls", "median", "p99",
                "p99.9", "max", "over 1 ms");
    print_row("editor closed", closed.process);
    if (open.ran) print_row("editor open", open.process);
    print_automation("editor closed", closed);
    if (open.ran) {
        print_automation("editor open", open);
        std::printf("editor thread: %ld effEditIdle sent; %ld pointer moves, %ld paints, %ld "
                    "timer messages pumped\n",
                    open.idles, open.moves, open.paints, open.timers);
    }
    std::printf("plug-in requests: %ld automate, %ld begin edit, %ld end edit, %ld size window, "
                "%ld update display, %ld other\n",
                requests.automate.load(), requests.beginEdit.load(), requests.endEdit.load(),
                requests.sizeWindow.load(), requests.updateDisplay.load(), requests.other.load());
    if (!open.ran) {
        std::printf("FAIL editor open: not measured, the editor could not be opened\n");
        return;
    }
    const Figures& c = closed.process;
    const Figures& p = open.process;
    std::printf("ratio open / closed: median %.2f, 99.9th percentile %.2f\n", p.median / c.median,
                p.p999 / c.p999);
    verdict(p.median <= median_target * c.median, "median", p.median, c.median, median_target);
    verdict(p.p999 <= p999_target * c.p999, "99.9th percentile", p.p999, c.p999, p999_target);
    // The target is the open editor's; the closed scenario's count is the machine's own
    // noise (preemption under load), shown beside it.
    std::printf("%s no call over 1 ms with the editor open: %ld (longest %.1f us); with the "
                "editor closed: %ld (longest %.1f us)\n",
                p.over ? "FAIL" : "PASS", p.over, p.max, c.over, c.max);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_options(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_host_rt [PLUGIN.dll] [--blocks N] [--rounds R] "
                             "[--block FRAMES] [--warmup N] [--seed N] [--automate-open-only] "
                             "[--free-switches] [--still-pointer]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    host_block = o.block;
    AEffect* e = load_plugin(o.plugin.empty() ? default_plugin() : o.plugin);
    if (!e) return 1;
    timeBeginPeriod(1); // Sleep(1) sleeps a millisecond, not a scheduler tick
    dispatch(e, effOpen);
    dispatch(e, effSetSampleRate, 0, nullptr, float(sample_rate));
    dispatch(e, effSetBlockSize, o.block);
    dispatch(e, effMainsChanged, 1);
    std::vector<float> initial(std::max(0, e->numParams));
    for (VstInt32 i = 0; i < VstInt32(initial.size()); ++i)
        initial[i] = e->getParameter(e, i);
    Options round = o;
    round.blocks = std::max(1L, o.blocks / o.rounds);
    std::printf("%ld timed blocks of %ld frames per scenario at %.0f Hz, in %ld rounds taken "
                "in turn, each after %ld warm-up blocks; automation seed %u\n",
                round.blocks * o.rounds, o.block, sample_rate, o.rounds, o.warmup, o.seed);
    const Signal signal(o.block);
    Scenario_Result closed, open;
    for (long r = 0; r < o.rounds; ++r) {
        round.seed = o.seed + unsigned(r); // the same automation for both in each round
        run_round(e, round, signal, false, initial, closed);
        if (e->flags & vst2_has_editor) run_round(e, round, signal, true, initial, open);
    }
    finish(closed);
    finish(open);
    report(closed, open);
    dispatch(e, effMainsChanged, 0);
    dispatch(e, effClose);
    timeEndPeriod(1);
    return 0;
}
