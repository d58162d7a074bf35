// bench_lv2: LV2 plug-ins side by side in one run, each with given control values, in blocks
// of a fixed length; prints a table of nanoseconds per frame (and per voice-frame where a
// plug-in has voices), ratios between two of them, and targets met or missed. lv2bench runs
// plug-ins at their defaults only; Varnel's six voices need their switches set.
//
// usage: bench_lv2 [--block N] [--frames N] [--rounds N] [--rate HZ]
//                  [--ratio NAME REF]... [--target NAME REF MAX_NS_PER_VOICE MIN_RATIO]...
//                  (--run NAME VOICES URI [SYMBOL=VALUE]...)...
// VOICES is 0 for a plug-in without voices; a control is named by its symbol or index.
// Plug-ins come from LV2_PATH (lilv's default search path without it). Each round runs every
// plug-in over the same frames, one after the other; a figure is the median of the rounds,
// a ratio the median of the rounds' own ratios.
// Without --run it does nothing: `make bench` starts every bench program with the Google
// Benchmark options, and tools/bench-lv2.sh runs this one with its plug-ins.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Settings {
    std::uint32_t block = 512;
    long frames = 1L << 19;
    int rounds = 5;
    double rate = 44100.0;
};

// One plug-in of the table: its name there, URI, voices and the controls it is given.
struct Spec {
    std::string name, uri;
    int voices = 0;
    std::vector<std::pair<std::string, float>> controls;
    std::vector<double> ns; // per frame, one per round
    double median() const { return median_of(ns); }
    // How many times faster than `ref` this one ran: the median of the rounds' own ratios.
    // A round runs the plug-ins one right after the other, so that a change of the machine's
    // speed between rounds (a virtual machine's, by a third and more) does not count.
    double fasterThan(const Spec& ref) const {
        std::vector<double> r;
        for (std::size_t k = 0; k < ns.size() && k < ref.ns.size(); ++k)
            r.push_back(ref.ns[k] / ns[k]);
        return median_of(r);
    }
    static double median_of(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? NAN : v[v.size() / 2];
    }
};

// The URID map and unmap features: URIs numbered from 1 in the order asked.
struct Urids {
    std::vector<std::string> uris;
    LV2_URID_Map map{this, mapUri};
    LV2_URID_Unmap unmap{this, unmapUri};
    static LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) {
        auto& u = *static_cast<Urids*>(h);
        for (std::size_t i = 0; i < u.uris.size(); ++i)
            if (u.uris[i] == uri) return LV2_URID(i + 1);
        u.uris.emplace_back(uri);
        return LV2_URID(u.uris.size());
    }
    static const char* unmapUri(LV2_URID_Unmap_Handle h, LV2_URID id) {
        auto& u = *static_cast<Urids*>(h);
        return id >= 1 && id <= u.uris.size() ? u.uris[id - 1].c_str() : nullptr;
    }
};

constexpr std::uint32_t atom_bytes = 8192;

// One instance with every port connected: audio inputs to the signal, controls to their
// values (the defaults unless given), audio outputs, control outputs, event and other ports
// to buffers of their own. `error` says why it cannot run.
class Bench_Instance {
public:
    Bench_Instance(LilvWorld* world, const LilvPlugin* plugin, const Spec& spec, const Settings& s,
                   Urids& urids, const LV2_Feature* const* features, std::string& error)
        : block(s.block) {
        instance = lilv_plugin_instantiate(plugin, s.rate, features);
        if (!instance) {
            error = "cannot be instantiated";
            return;
        }
        const std::uint32_t n = lilv_plugin_get_num_ports(plugin);
        controls.assign(n, 0.0f);
        buffers.resize(n);
        std::vector<float> defaults(n), mins(n), maxs(n);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        std::size_t matched = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool in = lilv_port_is_a(plugin, port, input);
            void* data = nullptr;
            if (lilv_port_is_a(plugin, port, control)) {
                float v =
                    !std::isnan(defaults[i]) ? defaults[i] : (std::isnan(mins[i]) ? 0.0f : mins[i]);
                const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                for (const auto& [key, value] : spec.controls)
                    if (in && (key == symbol || key == std::to_string(i))) v = value, ++matched;
                controls[i] = v;
                data = &controls[i];
            } else if (lilv_port_is_a(plugin, port, atom)) {
                buffers[i].assign(atom_bytes / sizeof(float), 0.0f);
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buffers[i].data());
                seq->atom.type = Urids::mapUri(&urids, LV2_ATOM__Sequence);
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                if (!in) outputAtoms.push_back(seq);
                data = seq;
            } else {
                // Audio, CV and anything else: a block of samples.
                buffers[i].assign(std::max<std::uint32_t>(block, 4096), 0.0f);
                if (in && lilv_port_is_a(plugin, port, audio)) inputs.push_back(buffers[i].data());
                data = buffers[i].data();
            }
            lilv_instance_connect_port(instance, i, data);
        }
        for (LilvNode* node : {audio, control, input, atom})
            lilv_node_free(node);
        if (matched != spec.controls.size()) error = "has no control input of a name given";
        lilv_instance_activate(instance);
    }
    ~Bench_Instance() {
        if (!instance) return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    Bench_Instance(const Bench_Instance&) = delete;
    Bench_Instance& operator=(const Bench_Instance&) = delete;

    // `frames` frames of `signal` (cycled through), in blocks: nanoseconds per frame.
    double run(const std::vector<float>& signal, long frames) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t at = 0;
        for (long done = 0; done < frames; done += block) {
            for (float* in : inputs)
                std::memcpy(in, signal.data() + at, block * sizeof(float));
            at = (at + block) % (signal.size() - block);
            // The host gives an output sequence its capacity again before each run.
            for (LV2_Atom_Sequence* seq : outputAtoms)
                seq->atom.size = atom_bytes - sizeof(LV2_Atom);
            lilv_instance_run(instance, block);
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        return took.count() / double(frames);
    }

    LilvInstance* instance = nullptr;

private:
    std::uint32_t block;
    std::vector<std::vector<float>> buffers; // by port
    std::vector<float> controls;             // by port
    std::vector<float*> inputs;
    std::vector<LV2_Atom_Sequence*> outputAtoms;
};

// Ten seconds of a test signal at 44.1 kHz: two tones and a little noise at -6 dBFS, which
// keeps every plug-in's state away from denormals and silence shortcuts.
std::vector<float> test_signal() {
    std::vector<float> s(441000);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < s.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / 44100.0;
        s[i] = float(0.3 * std::sin(2 * M_PI * 220.0 * t) + 0.15 * std::sin(2 * M_PI * 1375.0 * t) +
                     0.05 * (double(noise >> 8) / double(1u << 24) - 0.5));
    }
    return s;
}

struct Ratio {
    std::string name, ref;
};
struct Target {
    std::string name, ref;
    double maxPerVoice, minRatio;
};

bool number(const char* t, double& v) {
    char* end = nullptr;
    v = std::strtod(t, &end);
    return end != t && *end == 0;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "bench_lv2: %s\nusage: bench_lv2 [--block N] [--frames N] [--rounds N] [--rate "
                 "HZ] [--ratio NAME REF]... [--target NAME REF MAX_NS_PER_VOICE MIN_RATIO]... "
                 "(--run NAME VOICES URI [SYMBOL=VALUE]...)...\n",
                 why);
    return 2;
}

const Spec* find(const std::vector<Spec>& specs, const std::string& name) {
    for (const Spec& s : specs)
        if (s.name == name) return &s;
    return nullptr;
}

void print_table(const std::vector<Spec>& specs, const Settings& s) {
    std::printf("%ld frames per round, %u-frame blocks, %d rounds (median), %.0f Hz\n", s.frames,
                s.block, s.rounds, s.rate);
    std::printf("%-34s %12s %7s %16s\n", "plug-in", "ns/frame", "voices", "ns/voice-frame");
    for (const Spec& p : specs) {
        const double m = p.median();
        if (p.voices > 0)
            std::printf("%-34s %12.2f %7d %16.2f\n", p.name.c_str(), m, p.voices, m / p.voices);
        else
            std::printf("%-34s %12.2f %7s %16s\n", p.name.c_str(), m, "-", "-");
    }
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    std::vector<Spec> specs;
    std::vector<Ratio> ratios;
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double v = 0;
        if ((a == "--block" || a == "--frames" || a == "--rounds" || a == "--rate") &&
            i + 1 < argc) {
            if (!number(argv[++i], v) || v < 1) return usage("a count must be a positive number");
            if (a == "--block") s.block = std::uint32_t(v);
            if (a == "--frames") s.frames = long(v);
            if (a == "--rounds") s.rounds = int(v);
            if (a == "--rate") s.rate = v;
        } else if (a == "--ratio" && i + 2 < argc) {
            ratios.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else if (a == "--target" && i + 4 < argc) {
            Target t{argv[i + 1], argv[i + 2], 0, 0};
            if (!number(argv[i + 3], t.maxPerVoice) || !number(argv[i + 4], t.minRatio))
                return usage("a target needs two numbers");
            targets.push_back(t);
            i += 4;
        } else if (a == "--run" && i + 3 < argc) {
            Spec p;
            p.name = argv[i + 1], p.uri = argv[i + 3];
            if (!number(argv[i + 2], v) || v < 0) return usage("VOICES must be a number");
            p.voices = int(v);
            i += 3;
            for (; i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0; ++i) {
                const std::string c = argv[i + 1];
                const std::size_t eq = c.find('=');
                double value = 0;
                if (eq == std::string::npos || !number(c.c_str() + eq + 1, value))
                    return usage(("a control is SYMBOL=VALUE, not " + c).c_str());
                p.controls.emplace_back(c.substr(0, eq), float(value));
            }
            specs.push_back(std::move(p));
        } else if (a.rfind("--benchmark", 0) == 0) {
            // Google Benchmark's options, from `make bench`'s loop over the programs.
        } else {
            return usage(("unknown argument " + a).c_str());
        }
    }
    if (specs.empty()) {
        std::puts("bench_lv2: no plug-in to run (tools/bench-lv2.sh gives them)");
        return 0;
    }
    if (s.frames < long(s.block)) return usage("fewer frames than one block");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    Urids urids;
    const LV2_Feature mapF{LV2_URID__map, &urids.map}, unmapF{LV2_URID__unmap, &urids.unmap};
    const LV2_Feature* features[] = {&mapF, &unmapF, nullptr};
    std::vector<std::unique_ptr<Bench_Instance>> instances;
    int status = 0;
    for (const Spec& p : specs) {
        LilvNode* uri = lilv_new_uri(world, p.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(all, uri);
        lilv_node_free(uri);
        std::string error = plugin ? "" : "is not installed (LV2_PATH)";
        if (plugin)
            instances.push_back(
                std::make_unique<Bench_Instance>(world, plugin, p, s, urids, features, error));
        if (!error.empty()) {
            std::fprintf(stderr, "bench_lv2: %s (%s) %s\n", p.name.c_str(), p.uri.c_str(),
                         error.c_str());
            status = 1;
        }
    }
    if (status == 0) {
        const std::vector<float> signal = test_signal();
        for (auto& b : instances) // warm-up: caches, first-time paths, filters settled
            b->run(signal, 44100);
        for (int r = 0; r < s.rounds; ++r)
            for (std::size_t k = 0; k < specs.size(); ++k)
                specs[k].ns.push_back(instances[k]->run(signal, s.frames));
        print_table(specs, s);
        for (const Ratio& r : ratios) {
            const Spec *p = find(specs, r.name), *q = find(specs, r.ref);
            if (p && q)
                std::printf("%s / %s: %.2f\n", q->name.c_str(), p->name.c_str(), p->fasterThan(*q));
        }
        for (const Target& t : targets) {
            const Spec *p = find(specs, t.name), *q = find(specs, t.ref);
            if (!p || !q || p->voices < 1) continue;
            const double perVoice = p->median() / p->voices, ratio = p->fasterThan(*q);
            const bool met = perVoice <= t.maxPerVoice && ratio >= t.minRatio;
            std::printf("target for %s: at most %.2f ns per voice-frame (%.2f), at least %.1f x "
                        "faster than %s (%.2f): %s\n",
                        p->name.c_str(), t.maxPerVoice, perVoice, t.minRatio, q->name.c_str(),
                        ratio, met ? "met" : "missed");
        }
    }
    instances.clear();
    lilv_world_free(world);
    return status;
}
