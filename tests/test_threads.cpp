// Commands that change effects while another thread processes their pipe: no data race (run
// under ThreadSanitizer by the linux-tsan preset), and once the commands stop, the graph
// behaves exactly like a new one built with the final settings.
#include "Buffer.h"
#include "Effects/Arith.h"
#include "Effects/Copy.h"
#include "Interp.h"
#include "Soundpipe.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

constexpr int block = 64;

// in → gain → mid → copy → out, then each of mid and out copied onto itself so that a
// pending crossfade always merges within its block.
struct Graph {
    ZT_Soundpipe* pipe = nullptr;
    ZT_Buffer *in = nullptr, *mid = nullptr, *out = nullptr;
    ZT_Object *gain = nullptr, *copy = nullptr, *settle_mid = nullptr, *settle_out = nullptr;

    Graph(const char* gain_settings, const char* copy_settings) {
        ZT_exec("ZT_Soundpipe -bl %i", &pipe, block);
        ZT_exec("ZT_Buffer", &in);
        ZT_exec("ZT_Buffer", &mid);
        ZT_exec("ZT_Buffer", &out);
        std::string g = std::string("ZT_Effect_Koef -i %o -o %o -oper mul ") + gain_settings;
        std::string c = std::string("ZT_Effect_Copy -i %o -o %o -mode ") + copy_settings;
        EXPECT_EQ(ZT_exec(g.c_str(), &gain, in, mid), ZT_OK);
        EXPECT_EQ(ZT_exec(c.c_str(), &copy, mid, out), ZT_OK);
        ZT_exec("ZT_Effect_Copy -i %o -o %o", &settle_mid, mid, mid);
        ZT_exec("ZT_Effect_Copy -i %o -o %o", &settle_out, out, out);
        ZT_exec("ZT_Soundpipe %o -e", pipe, nullptr);
    }
    ~Graph() {
        for (ZT_Object* o : {settle_out, settle_mid, copy, gain, static_cast<ZT_Object*>(out),
                             static_cast<ZT_Object*>(mid), static_cast<ZT_Object*>(in),
                             static_cast<ZT_Object*>(pipe)})
            ZT_exec("ZT_Object %o -delete", o);
    }
    // One block of the same input every time, written as the plug-in writes it.
    void run() {
        for (int i = 0; i < block; ++i)
            in->samples()[i] = (i - 20) * 3000011;
        pipe->process();
    }
};

const char* const modes[] = {"set", "add", "sub", "stn", "adn", "sbn"};

} // namespace

TEST(Threads, CommandsDuringProcessingSettleToTheFinalSettings) {
    Graph graph("-k 0.3", "set");
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int after = 0; after < 3;) {
            bool finished = done.load(std::memory_order_acquire);
            graph.run();
            after += finished;
        }
    });
    std::mt19937 rng(1234);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    long commands = 0;
    for (; std::chrono::steady_clock::now() < stop; ++commands) {
        ZT_Object* target = rng() % 2 ? graph.gain : graph.copy;
        switch (rng() % 3) {
        case 0:
            ZT_exec("ZT_Effect_Koef %o -k %f", graph.gain, double(rng() % 2000) / 100 - 10);
            break;
        case 1: ZT_exec("ZT_Effect %o -mode %s", target, modes[rng() % 6]); break;
        case 2: ZT_exec("ZT_Effect %o -on %i", target, int(rng() % 2)); break;
        }
    }
    ZT_exec("ZT_Effect_Koef %o -k %f -mode %s -on %i", graph.gain, 0.75, "stn", 1);
    ZT_exec("ZT_Effect %o -mode %s -on %i", graph.copy, "set", 1);
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_GT(commands, 100);

    Graph fresh("-k 0.75 -mode stn", "set");
    fresh.run();
    for (ZT_Buffer* Graph::*b : {&Graph::mid, &Graph::out})
        for (int i = 0; i < block; ++i)
            ASSERT_EQ((graph.*b)->samples()[i], (fresh.*b)->samples()[i]) << i;
    EXPECT_NE(fresh.out->samples()[0], 0);
}
