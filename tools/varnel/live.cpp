// `varnel live [--device NAME] [--mode INDEX] [--seconds S] [--param NAME=VALUE]...
// [--preset FILE] [--editor]`: Varnel's effect on an audio device in real time. The
// parameters are set, the editor's window opened (with --editor) and the engine prepared
// before the device's mode starts; the main thread then reads the engine's counters and runs
// the window's loop, until Ctrl-C, the window closed or the time given, and stops the device.
#include "cli.h"
#include "devices.h"
#include "host_commands.h"
#include "live_engine.h"
#include "live_platform.h"
#include "live_window.h"
#include "param_varnel.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

const char live_usage[] =
    "usage: varnel live [--device NAME] [--mode INDEX] [--seconds S] [--param NAME=VALUE]...\n"
    "                   [--preset FILE.zelk] [--editor]\n"
    "  Runs Varnel's effect on an audio device in real time: the device's first input into\n"
    "  the effect, the effect's left and right into its first two outputs, silence into any\n"
    "  further output. Prints the device, the mode and the buffer length; at a terminal, one\n"
    "  status line a second on standard error (input and output peaks in dBFS since the\n"
    "  previous line, callbacks so far, late callbacks); at the end a summary. Stops on\n"
    "  Ctrl-C, when the editor's window is closed, after S seconds, or when the device has\n"
    "  delivered no buffer for 3 seconds (an error). A callback is late\n"
    "  when more than one and a half buffer lengths passed since the previous one; a fault is\n"
    "  a buffer the effect could not serve (larger than 8192 frames, channels of different\n"
    "  lengths, or a refused conversion), answered with silence. On JACK the summary also\n"
    "  gives the xruns the server reported. The callback allocates nothing, takes no lock and\n"
    "  makes no system call (its clock is read through the vDSO on Linux,\n"
    "  QueryPerformanceCounter on Windows); the editor's window runs on the main thread.\n"
    "  --device NAME        the device, as 'varnel devices' names it (default: the first that\n"
    "                       has a mode)\n"
    "  --mode INDEX         its mode, as 'varnel devices' numbers them (default: 0)\n"
    "  --seconds S          stop after S seconds (default: run until Ctrl-C)\n"
    "  --preset FILE.zelk   a preset's values\n"
    "  --param NAME=VALUE   a parameter (by index, name or long name): a host value 0 to 1,\n"
    "                       on or off, or a value in its units (\"Voice 3 level=-12dB\");\n"
    "                       presets and parameters apply in the order given\n"
    "  --editor             shows Varnel's editor in a window of its own while the effect\n"
    "                       runs: its knobs and buttons change the sound at once, its meters\n"
    "                       show the device's signal, Load and Save read and write presets;\n"
    "                       closing the window ends the run as Ctrl-C does (Linux: on the X\n"
    "                       display that DISPLAY names)\n"
    "  Exit status: 0 after a clean run; 1 when no device is found, the device or mode is\n"
    "  unknown, the editor's window cannot be shown (no display), the device does not start\n"
    "  or stop, no callback came or a fault occurred; 2 for a usage error.\n";

namespace {

using namespace live_devices;
using Clock = std::chrono::steady_clock;

std::atomic<bool> stop_requested{false};

extern "C" void on_stop_signal(int) {
    stop_requested.store(true);
}

int fail(const std::string& message) {
    return cli_runtime_error("live", message);
}

struct Options {
    std::string device;
    bool deviceGiven = false;
    long mode = 0;
    double seconds = 0.0;                        // 0: until a signal
    bool editor = false;                         // the editor's window shown
    std::vector<std::pair<int, float>> settings; // host values, in the order to set them
};

bool whole_real(const char* text, double& v) {
    char* end = nullptr;
    v = std::strtod(text, &end);
    return *text && end && !*end;
}

// 0 with the options, or the exit status after the message.
int parse(int argc, char** argv, Varnel_Params& varnel, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--editor") {
            o.editor = true;
            continue;
        }
        const bool valued = a == "--device" || a == "--mode" || a == "--seconds" ||
                            a == "--param" || a == "--preset";
        if (valued && i + 1 >= argc) return cli_needs_value("live", a);
        if (!valued)
            return a.size() > 1 && a[0] == '-'
                       ? cli_unknown_option("live", a)
                       : cli_usage_error("live", "unexpected argument '" + a + "'");
        const char* v = argv[++i];
        std::string error;
        if (a == "--device") {
            o.device = v, o.deviceGiven = true;
        } else if (a == "--mode") {
            if (!parse_int(v, o.mode))
                return cli_usage_error("live",
                                       "--mode wants an integer, not '" + std::string(v) + "'");
        } else if (a == "--seconds") {
            if (!whole_real(v, o.seconds) || !(o.seconds > 0.0) || !std::isfinite(o.seconds))
                return cli_usage_error("live", "--seconds wants a positive number, not '" +
                                                   std::string(v) + "'");
        } else if (a == "--param") {
            Param_Request r;
            if (!resolve_param(v, varnel.entries(), varnel.scales(), r, error))
                return cli_usage_error("live", error);
            o.settings.emplace_back(r.index, r.own_units ? varnel.host_value(r.index, r.value)
                                                         : float(r.value));
        } else {
            std::vector<float> values;
            if (const char* message = varnel.load_preset(v, values))
                return fail(std::string(v) + ": " + message);
            for (std::size_t k = 0; k < values.size(); ++k)
                o.settings.emplace_back(int(k), values[k]);
        }
    }
    return 0;
}

std::string names() {
    std::string s;
    for (int n = 0; n < count(); ++n)
        s += (n ? ", " : "") + std::string(at(n)->name);
    return s;
}

// The device to run, initialised (the last instance of its back end to be, so that its
// channels are the ones the callbacks serve), or null after the message in `error`. The
// instances tried and passed over are let go again.
ZT_Rts* choose_device(const Options& o, ZT_result started, std::string& error) {
    if (!count()) return error = "no audio device found: " + no_device_reason(started), nullptr;
    std::string passed; // why each instance passed over has no mode
    for (int n = 0; n < count(); ++n) {
        ZT_Rts* d = at(n);
        if (o.deviceGiven && o.device != d->name) continue;
        const ZT_result r = d->init();
        if (r == ZT_OK && d->modes.count) return d;
        const std::string why = r != ZT_OK ? std::string("cannot list its modes: ") + r
                                           : std::string(live_no_mode_reason(*d));
        if (o.deviceGiven) return error = o.device + " has no mode: " + why, nullptr;
        passed += (passed.empty() ? "" : "; ") + std::string(d->name) + ": " + why;
        d->exit();
    }
    if (o.deviceGiven)
        return error = "unknown device '" + o.device + "'; the devices: " + names(), nullptr;
    return error = "no audio device with a mode found: " + passed, nullptr;
}

std::string dbfs(float peak) {
    if (!(peak > 0.0f)) return "-inf dBFS";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f dBFS", 20.0 * std::log10(double(peak)));
    return s;
}

void print_route(ZT_Rts& d) {
    const ZT_Rts::Chan* in = d.inputAt(0);
    std::string out, silent;
    int k = 0;
    for (ZT_Chain_Item* i = d.outputs.first(); i != d.outputs.end(); i = i->next, ++k) {
        std::string& to = k < 2 ? out : silent;
        to += (to.empty() ? "" : ", ") + std::string(static_cast<ZT_Rts::Chan*>(i->data)->name);
    }
    std::printf("route: %s -> Varnel -> %s%s%s\n", in ? in->name : "silence",
                out.empty() ? "nothing" : out.c_str(), silent.empty() ? "" : "; silence -> ",
                silent.c_str());
}

// A device that delivers no buffer for this long has stopped, whatever its back end knows.
constexpr std::chrono::seconds stall_limit(3);

// Until a signal, the window closed, the time given, or the device lost or stalled (`stalled`
// is then set); a status line a second at a terminal. With a window, each round is one wait
// of its loop (about 30 a second, as the editor's timer on Windows). Answers the seconds run.
double run(Live_Engine& engine, ZT_Rts& device, double seconds, Live_Window* window,
           bool& stalled) {
    const bool status = isatty(2) == 1;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start + std::chrono::seconds(1), lastCall = start;
    long calls = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const double ran = std::chrono::duration<double>(now - start).count();
        if (stop_requested.load() || (seconds > 0.0 && ran >= seconds) || live_device_lost(device))
            return ran;
        if (const long c = engine.total().callbacks; c != calls) calls = c, lastCall = now;
        if (now - lastCall >= stall_limit) {
            stalled = true;
            return ran;
        }
        if (now >= next) {
            const Live_Engine::Counters c = engine.sinceLast();
            if (status)
                std::fprintf(stderr, "%4.0f s  in %s  out %s  callbacks %ld  late %ld\n", ran,
                             dbfs(c.inPeak).c_str(), dbfs(c.outPeak).c_str(), c.callbacks, c.late);
            next += std::chrono::seconds(1);
        }
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        else if (!window->wait(33))
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
}

// Stops the device after a run, prints the summary and answers the exit status. After a
// failed free callbacks may still come: the device is not let go then.
int stop(Live_Engine& engine, ZT_Rts& d, double ran, bool stalled) {
    const char* lost = live_device_lost(d);
    long xruns = 0;
    const bool counted = live_device_xruns(d, xruns); // before free, which restarts them
    int status = 0;
    if (const ZT_result r = d.free(); r != ZT_OK)
        status = fail(std::string("cannot stop ") + d.name + ": " + r);
    engine.detach();
    if (status == 0)
        if (const ZT_result r = d.exit(); r != ZT_OK)
            status = fail(std::string("cannot close ") + d.name + ": " + r);
    const Live_Engine::Counters c = engine.total();
    const std::string reported =
        counted ? "; " + std::to_string(xruns) + " xruns reported by the back end" : "";
    std::printf("ran %.2f s: %ld callbacks, %ld late, %ld faults%s; peaks: input %s, output %s\n",
                ran, c.callbacks, c.late, c.faults, reported.c_str(), dbfs(c.inPeak).c_str(),
                dbfs(c.outPeak).c_str());
    std::fflush(stdout);
    if (lost)
        status = fail(std::string(lost) + " during the run");
    else if (stalled && c.callbacks)
        status = fail("the device delivered no buffer for " + std::to_string(stall_limit.count()) +
                      " s: it stopped streaming");
    if (c.faults) status = fail(std::to_string(c.faults) + " buffers could not be served");
    if (!c.callbacks && ran >= 0.5) status = fail("no callback came: the device did not stream");
    return status;
}

} // namespace

int live_main(int argc, char** argv) {
    report_to_stderr();
    Varnel_Params varnel; // names, scales and presets, apart from the instance that runs
    Options o;
    if (const int status = parse(argc, argv, varnel, o)) return status;
    // Ctrl-C while the device opens ends the run as soon as it started.
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);

    Live_Engine engine;
    for (const auto& [index, value] : o.settings)
        engine.effect().setParameter(index, value);
    // The window before any device: without a display nothing starts.
    std::unique_ptr<Live_Window> window;
    if (o.editor) {
        std::string why;
        window = Live_Window::open(engine.effect().application, "Varnel", why);
        if (!window) return fail(why);
    }
    const ZT_result started = start(&Live_Engine::process);
    std::string error;
    ZT_Rts* d = choose_device(o, started, error);
    if (!d) return fail(error);
    ZT_Rts::Mode* m =
        o.mode >= 0 && o.mode < d->modes.count ? d->modeAt(std::int32_t(o.mode)) : nullptr;
    if (!m) {
        const std::string last = std::to_string(d->modes.count - 1);
        d->exit();
        return fail(std::string(d->name) + " has no mode " + std::to_string(o.mode) +
                    "; its modes: 0 to " + last);
    }
    std::printf("device: %s\nmode %ld: %s\nbuffer: %d frames, %.2f ms at %d Hz\n", d->name, o.mode,
                m->description, int(m->frames), m->rate ? 1000.0 * m->frames / m->rate : 0.0,
                int(m->rate));
    std::fflush(stdout);

    engine.attach(*d, m->rate);
    if (const ZT_result r = d->mode(m); r != ZT_OK) {
        engine.detach();
        d->exit();
        return fail(std::string("cannot start ") + d->name + " in mode " + std::to_string(o.mode) +
                    ": " + r);
    }
    print_route(*d);
    std::fflush(stdout);
    bool stalled = false;
    const double ran = run(engine, *d, o.seconds, window.get(), stalled);
    return stop(engine, *d, ran, stalled);
}
