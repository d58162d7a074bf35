// A minimal ASIO host for the test driver's own tests: creates driver k through COM after
// setting its configuration, reads the driver's figures through the DLL's exports, and
// offers host callbacks (plain functions, hence one global state) that copy input 0 to
// every output, write wrong data, or take their time.
#pragma once

#include "asio_abi.h"
#include "asio_samples.h"
#include "test_asio_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace AsioTest {

inline void configure(int k, const char* config) {
    varnelTestAsioConfigure(k, config);
}

// Driver k created through COM, or null with the failure recorded.
inline ZT_Asio::Driver* create(int k, HRESULT* result = nullptr) {
    void* p = nullptr;
    const GUID clsid = varnelTestAsioClsid(k);
    const HRESULT r = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &p);
    if (result) *result = r;
    return SUCCEEDED(r) ? static_cast<ZT_Asio::Driver*>(p) : nullptr;
}

// Driver k with `config`, past a successful init.
inline ZT_Asio::Driver* load(int k, const char* config) {
    configure(k, config);
    ZT_Asio::Driver* d = create(k);
    EXPECT_NE(d, nullptr) << "CoCreateInstance of driver " << k;
    if (d && d->init(nullptr) != 1) {
        char message[124] = {};
        d->getErrorMessage(message);
        ADD_FAILURE() << "init of driver " << k << " with " << config << ": " << message;
        d->Release();
        return nullptr;
    }
    return d;
}

inline VarnelTestAsioStats stats(int k) {
    VarnelTestAsioStats s{};
    EXPECT_TRUE(varnelTestAsioStats(k, &s)) << "the driver's figures";
    return s;
}

inline void reset(int k) {
    ASSERT_TRUE(varnelTestAsioReset(k));
}

// What the host callbacks do.
enum class Behaviour { copy, wrong, slow };

// The host's side of a stream: the buffers created and what the callbacks saw.
struct HostState {
    Behaviour behaviour = Behaviour::copy;
    bool wantsTimeInfo = false;
    int frames = 256;
    std::vector<ZT_Asio::BufferInfo> buffers;
    std::vector<TestAsio::Format> formats; // per entry of buffers
    std::atomic<int> switches{0}, timeInfoSwitches{0}, indexErrors{0}, nextIndex{0};
    std::atomic<long long> lastPosition{-1};
    std::atomic<int> positionErrors{0};
    std::vector<unsigned char> firstInput; // input 0's half at the first switch
    std::atomic<int> messages[16] = {};
};
inline HostState* host = nullptr;

inline void process(long index) {
    HostState& h = *host;
    if (index != h.nextIndex) ++h.indexErrors;
    h.nextIndex = index == 0 ? 1 : 0;
    const auto* in = static_cast<const unsigned char*>(h.buffers[0].buffers[index]);
    const TestAsio::Format& inFormat = h.formats[0];
    if (h.switches++ == 0)
        h.firstInput.assign(in, in + static_cast<std::size_t>(h.frames * inFormat.bytes));
    if (h.behaviour == Behaviour::slow) Sleep(40);
    for (std::size_t c = 0; c < h.buffers.size(); ++c) {
        if (h.buffers[c].isInput) continue;
        auto* out = static_cast<unsigned char*>(h.buffers[c].buffers[index]);
        for (int f = 0; f < h.frames; ++f) {
            const double v = TestAsio::decodeSample(inFormat, in + f * inFormat.bytes);
            auto x = static_cast<std::int16_t>(std::lround(v * 32768.0));
            if (h.behaviour == Behaviour::wrong && f % 64 == 5)
                x = static_cast<std::int16_t>(x ^ 4);
            TestAsio::encodeSample(h.formats[c], x, out + f * h.formats[c].bytes);
        }
    }
}

inline void bufferSwitch(std::int32_t index, ZT_Asio::Bool) {
    process(index);
}
inline void rateChanged(double) {}
inline std::int32_t message(std::int32_t selector, std::int32_t value, void*, double*) {
    if (selector > 0 && selector < 16) ++host->messages[selector];
    switch (selector) {
    case ZT_Asio::selectorSupported:
        return value == ZT_Asio::engineVersion || value == ZT_Asio::supportsTimeInfo;
    case ZT_Asio::engineVersion: return 2;
    case ZT_Asio::supportsTimeInfo: return host->wantsTimeInfo ? 1 : 0;
    default: return 0;
    }
}
inline ZT_Asio::Time* bufferSwitchTimeInfo(ZT_Asio::Time* time, std::int32_t index, ZT_Asio::Bool) {
    ++host->timeInfoSwitches;
    const ZT_Asio::Samples& p = time->timeInfo.samplePosition;
    const long long position = (static_cast<long long>(p.hi) << 32) | p.lo;
    if (host->lastPosition >= 0 && position != host->lastPosition + host->frames)
        ++host->positionErrors;
    host->lastPosition = position;
    process(index);
    return time;
}
inline ZT_Asio::Callbacks callbacks{bufferSwitch, rateChanged, message, bufferSwitchTimeInfo};

// Creates buffers for every input and output of the driver (types from getChannelInfo).
inline ZT_Asio::Error createAll(ZT_Asio::Driver* d, HostState& h) {
    host = &h;
    std::int32_t ins = 0, outs = 0, minimum, maximum, preferred, granularity;
    EXPECT_EQ(d->getChannels(&ins, &outs), ZT_Asio::ok);
    EXPECT_EQ(d->getBufferSize(&minimum, &maximum, &preferred, &granularity), ZT_Asio::ok);
    h.frames = preferred;
    for (int input = 1; input >= 0; --input)
        for (std::int32_t c = 0; c < (input ? ins : outs); ++c) {
            ZT_Asio::ChannelInfo info{c, input, 0, 0, 0, {}};
            EXPECT_EQ(d->getChannelInfo(&info), ZT_Asio::ok);
            TestAsio::Format f{};
            EXPECT_TRUE(TestAsio::formatOf(info.type, &f));
            h.formats.push_back(f);
            h.buffers.push_back(ZT_Asio::BufferInfo{input, c, {nullptr, nullptr}});
        }
    return d->createBuffers(h.buffers.data(), static_cast<std::int32_t>(h.buffers.size()),
                            preferred, &callbacks);
}

} // namespace AsioTest
