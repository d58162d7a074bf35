// The LV2 bundle in a host of ours (lilv): eight instances built and run at once on eight
// threads, each fed the same signal and the same control changes between runs, must give
// the same output bits (no state shared between instances); in steady state their `run`
// allocates nothing, frees nothing, takes no lock and makes no system call (rt_count.h), and
// the meter ports follow the signal. The factory preset holds the defaults of the ports.
#if VARNEL_RT_COUNTS
#include "rt_count.h"
#endif

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

#if !VARNEL_RT_COUNTS
// Sanitizer builds: their runtimes own the allocator's names, so nothing is counted there
// (the normal build counts); the instances still run alike.
struct RT_Counts {
    bool clean() const { return true; }
    std::string summary() const { return "not counted"; }
};
struct RT_Measure {
    explicit RT_Measure(RT_Counts&) {}
};
struct RT_Syscall_Watch {
    static bool available() { return false; }
    bool watchThisThread(std::string& why) { return why = "not counted", false; }
};
#endif

constexpr char uri[] = "https://varnel.audio/plugins/varnel";
// The plug-in asks for no feature. Given as an empty list: lilv's own list for a null one is
// not always freed again (LeakSanitizer sees it).
const LV2_Feature* const no_features[] = {nullptr};
constexpr int threads = 8;
constexpr std::uint32_t block = 512;
constexpr std::uint32_t ports = 33, first_control = 3, first_meter = 30;

// The bundle in the build tree, loaded alone, and the plug-in's port ranges.
struct Bundle {
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    std::vector<float> min = std::vector<float>(ports), max = min, def = min;
    std::vector<bool> toggled = std::vector<bool>(ports);

    Bundle() {
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, VARNEL_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* u = lilv_new_uri(world, uri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), u);
        lilv_node_free(u);
        if (!plugin || lilv_plugin_get_num_ports(plugin) != ports) return;
        lilv_plugin_get_port_ranges_float(plugin, min.data(), max.data(), def.data());
        LilvNode* t = lilv_new_uri(world, LILV_NS_LV2 "toggled");
        for (std::uint32_t p = 0; p < ports; ++p)
            toggled[p] =
                lilv_port_has_property(plugin, lilv_plugin_get_port_by_index(plugin, p), t);
        lilv_node_free(t);
    }
    ~Bundle() { lilv_world_free(world); }
};

Bundle& bundle() {
    static Bundle b;
    return b;
}

// What one thread's instance did.
struct Result {
    bool made = false;
    RT_Counts counts;       // of `run` in steady state
    std::uint64_t hash = 0; // of every output sample's bits
    float peak = 0.0f, meterPeak = 0.0f;
    bool metersInRange = true;
    long measured = 0;
    bool syscallsWatched = false;
    std::string whyNot;
};

// A control change: a random control port and a value in its range (a switch 0 or 1).
struct Change {
    std::minstd_rand random{7};
    std::uint32_t port() {
        return first_control + std::uint32_t(random() % (first_meter - first_control));
    }
    float value(std::uint32_t p) {
        const Bundle& b = bundle();
        if (b.toggled[p]) return float(random() % 2);
        return b.min[p] + float(random() % 1001) / 1000.0f * (b.max[p] - b.min[p]);
    }
};

// One instance as a host's thread drives it, through the descriptor (lilv's world, which
// opens the module, is for one thread at a time): built when all threads start, 48000 Hz,
// the controls at their defaults, then every switch turned off and on and every control
// changed, then measured blocks, each after a random change.
void drive(const LV2_Descriptor& d, std::barrier<>& start, RT_Syscall_Watch& watch,
           Result& result) {
    const Bundle& b = bundle();
    std::vector<float> control(b.def);
    std::vector<float> in(16 * block), left(block), right(block);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.5 * std::sin(double(i) * 0.031) + 0.1 * std::sin(double(i) * 0.77));
    start.arrive_and_wait();
    LV2_Handle instance = d.instantiate(&d, 48000.0, VARNEL_LV2_BUNDLE "/", no_features);
    if (!(result.made = instance)) return;
    for (std::uint32_t p = first_control; p < ports; ++p)
        d.connect_port(instance, p, &control[p]);
    d.connect_port(instance, 1, left.data());
    d.connect_port(instance, 2, right.data());
    d.activate(instance);
    Change change;
    long blocks = 0;
    auto run = [&](bool measured) {
        d.connect_port(instance, 0, in.data() + (blocks++ % 16) * block);
        if (measured) {
            RT_Measure measure(result.counts);
            d.run(instance, block);
        } else {
            d.run(instance, block);
        }
        for (std::uint32_t i = 0; i < block; ++i) {
            for (float s : {left[i], right[i]}) {
                std::uint32_t bits;
                std::memcpy(&bits, &s, sizeof bits);
                result.hash = (result.hash ^ bits) * 0x100000001b3ull;
                result.peak = std::max(result.peak, std::fabs(s));
            }
        }
        for (std::uint32_t m = first_meter; m < ports; ++m) {
            result.metersInRange = result.metersInRange && control[m] >= 0.0f && control[m] <= 1.0f;
            result.meterPeak = std::max(result.meterPeak, control[m]);
        }
    };
    for (std::uint32_t p = first_control; p < first_meter; ++p) {
        for (int round = 0; round < (b.toggled[p] ? 2 : 1); ++round) {
            control[p] = b.toggled[p] ? float(round) : change.value(p);
            for (int i = 0; i < 3; ++i)
                run(false);
        }
    }
    while (blocks < 300) {
        run(false);
        const std::uint32_t p = change.port();
        control[p] = change.value(p);
    }
    result.syscallsWatched = watch.watchThisThread(result.whyNot);
    for (; result.measured < 400; ++result.measured) {
        run(true);
        const std::uint32_t p = change.port();
        control[p] = change.value(p);
    }
    d.deactivate(instance);
    d.cleanup(instance);
}

TEST(Lv2Host, EightInstancesOnEightThreadsRunAlikeAndInRealTime) {
    ASSERT_TRUE(bundle().plugin) << "no plug-in " << uri << " with " << ports << " ports in "
                                 << VARNEL_LV2_BUNDLE;
    // The module opened once by lilv, and kept open while the threads use its descriptor.
    LilvInstance* opener = lilv_plugin_instantiate(bundle().plugin, 48000.0, no_features);
    ASSERT_TRUE(opener);
    const LV2_Descriptor& d = *lilv_instance_get_descriptor(opener);
    std::vector<Result> results(threads);
    {
        std::barrier start(threads);
        std::vector<std::unique_ptr<RT_Syscall_Watch>> watches;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            watches.push_back(std::make_unique<RT_Syscall_Watch>());
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(
                [&, t] { drive(d, start, *watches[std::size_t(t)], results[std::size_t(t)]); });
        for (std::thread& t : pool)
            t.join();
    }
    lilv_instance_free(opener);
    for (int t = 0; t < threads; ++t) {
        const Result& r = results[std::size_t(t)];
        SCOPED_TRACE(testing::Message() << "instance " << t);
        ASSERT_TRUE(r.made);
        EXPECT_EQ(r.measured, 400);
        EXPECT_TRUE(r.counts.clean()) << "run: " << r.counts.summary();
        if (RT_Syscall_Watch::available()) {
            EXPECT_TRUE(r.syscallsWatched) << r.whyNot;
        }
        EXPECT_EQ(r.hash, results[0].hash) << "the instances' outputs differ";
        EXPECT_GT(r.peak, 0.01f);
        EXPECT_TRUE(r.metersInRange);
        EXPECT_GT(r.meterPeak, 0.5f); // a signal near -6 dBFS lights most of the display
    }
}

#if VARNEL_RT_COUNTS
// The counters reach into the module: building and cleaning up an instance allocates, frees
// and takes the build lock there.
TEST(Lv2Host, CountersSeeWhatTheModuleDoes) {
    ASSERT_TRUE(bundle().plugin);
    ASSERT_TRUE(rt_counts_reach_modules());
    RT_Counts counts;
    {
        RT_Measure measure(counts);
        if (LilvInstance* i = lilv_plugin_instantiate(bundle().plugin, 44100.0, no_features))
            lilv_instance_free(i);
    }
    EXPECT_GT(counts.allocations, 0);
    EXPECT_GT(counts.frees, 0);
    EXPECT_GT(counts.locks, 0);
}
#endif

// The least URID map a preset's state needs.
struct Urids {
    std::vector<std::string> uris;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* u) -> LV2_URID {
                         auto& v = static_cast<Urids*>(h)->uris;
                         auto i = std::find(v.begin(), v.end(), u);
                         if (i == v.end()) i = v.insert(v.end(), u);
                         return LV2_URID(i - v.begin() + 1);
                     }};
};

TEST(Lv2Host, FactoryPresetHoldsEveryControlsDefault) {
    const Bundle& b = bundle();
    ASSERT_TRUE(b.plugin);
    LilvNode* preset = lilv_new_uri(b.world, "https://varnel.audio/plugins/varnel#default");
    ASSERT_GE(lilv_world_load_resource(b.world, preset), 1);
    Urids urids;
    LilvState* state = lilv_state_new_from_world(b.world, &urids.map, preset);
    lilv_node_free(preset);
    ASSERT_TRUE(state);
    std::map<std::string, float> values;
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t) {
            if (size == sizeof(float))
                (*static_cast<std::map<std::string, float>*>(user))[symbol] =
                    *static_cast<const float*>(value);
        },
        &values);
    lilv_state_free(state);
    EXPECT_EQ(values.size(), first_meter - first_control);
    for (std::uint32_t p = first_control; p < first_meter; ++p) {
        const LilvNode* sym =
            lilv_port_get_symbol(b.plugin, lilv_plugin_get_port_by_index(b.plugin, p));
        const std::string symbol = lilv_node_as_string(sym);
        ASSERT_TRUE(values.count(symbol)) << symbol;
        EXPECT_EQ(values[symbol], b.def[p]) << symbol;
    }
}

} // namespace
