// Inside the test driver DLL: the driver object, the figures kept per driver, and the
// module's object count. The slots are in test_asio_driver.cpp, the buffers and the clock
// thread in test_asio_stream.cpp.
#pragma once

#include "asio_abi.h"
#include "asio_config.h"
#include "asio_samples.h"
#include "test_asio_driver.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace TestAsio {

// The figures of one driver number (k), shared by all its objects and kept after they are
// gone; relaxed atomics since the clock thread and the host's threads both write them.
struct Shared {
    std::atomic<std::int64_t> instances{0}, switches{0}, late{0}, mismatches{0};
    std::atomic<std::int64_t> mismatchSwitch{-1};
    std::atomic<std::int32_t> mismatchChannel{0}, mismatchFrame{0};
    std::atomic<double> mismatchExpected{0}, mismatchGot{0};
    std::atomic<std::int64_t> callTicks{0}, callCount{0}, callTicksMax{0}, gapTicksMax{0};
    std::atomic<double> callP99Us{0};
    std::atomic<std::int64_t> callsAfterStop{0};
    std::atomic<double> lastRate{0};
    std::atomic<std::int64_t> channelInfoSum{0}, lastPointer{0};
    std::atomic<std::int32_t> hostEngineVersion{0}, hostTimeInfo{0};
    std::atomic<std::int64_t> calls[varnelTestAsioSlots] = {};
};
Shared& shared(int k);
void clearShared(Shared& s);
void snapshot(const Shared& s, VarnelTestAsioStats* out);
// One line of key=value pairs (the report file).
std::string reportLine(const Shared& s);

// Driver and class factory objects alive, for DllCanUnloadNow.
extern std::atomic<long> moduleReferences;

// One channel's buffers: both halves in one block of the driver's memory.
struct Channel {
    bool isInput;
    int number;
    Format format;
    unsigned char* half[2];
};

class TestDriver final : public ZT_Asio::Driver {
public:
    explicit TestDriver(int k);
    ~TestDriver();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    ZT_Asio::Bool init(void* systemHandle) override;
    void getDriverName(char* name) override;
    std::int32_t getDriverVersion() override;
    void getErrorMessage(char* text) override;
    ZT_Asio::Error start() override;
    ZT_Asio::Error stop() override;
    ZT_Asio::Error getChannels(std::int32_t* inputs, std::int32_t* outputs) override;
    ZT_Asio::Error getLatencies(std::int32_t* input, std::int32_t* output) override;
    ZT_Asio::Error getBufferSize(std::int32_t* minimum, std::int32_t* maximum,
                                 std::int32_t* preferred, std::int32_t* granularity) override;
    ZT_Asio::Error canSampleRate(double rate) override;
    ZT_Asio::Error getSampleRate(double* rate) override;
    ZT_Asio::Error setSampleRate(double rate) override;
    ZT_Asio::Error getClockSources(ZT_Asio::ClockSource* sources, std::int32_t* count) override;
    ZT_Asio::Error setClockSource(std::int32_t index) override;
    ZT_Asio::Error getSamplePosition(ZT_Asio::Samples* position, ZT_Asio::TimeStamp* time) override;
    ZT_Asio::Error getChannelInfo(ZT_Asio::ChannelInfo* info) override;
    ZT_Asio::Error createBuffers(ZT_Asio::BufferInfo* list, std::int32_t count, std::int32_t frames,
                                 ZT_Asio::Callbacks* callbacks) override;
    ZT_Asio::Error disposeBuffers() override;
    ZT_Asio::Error controlPanel() override;
    ZT_Asio::Error future(std::int32_t selector, void* argument) override;
    ZT_Asio::Error outputReady() override;

private:
    void count(int slot) { shared_.calls[slot].fetch_add(1, std::memory_order_relaxed); }
    void pointer(const void* p);
    bool fails(unsigned call) const { return (config_.failing & call) != 0; }
    bool accepts(double rate) const;
    bool checkList(const ZT_Asio::BufferInfo* list, std::int32_t count) const;
    void askHost();
    void allocate(ZT_Asio::BufferInfo* list, std::int32_t count);
    void release();
    // The clock thread and what it does each period (test_asio_stream.cpp).
    static DWORD WINAPI threadMain(void* self);
    void run();
    bool waitUntil(std::int64_t deadline);
    void fillInputs(int index, std::uint64_t first);
    void checkOutputs(int index, std::uint64_t first, std::int64_t switchNumber);
    void recordOutputs(int index);
    void callHost(int index, std::int64_t ticks);
    void halt(); // stop without the count
    void join();
    std::int16_t inputSample(std::uint64_t s) const;
    void finishRun();

    int k_;
    Shared& shared_;
    std::atomic<long> references_{1};
    Config config_;
    std::string error_;
    double rate_;
    std::vector<std::int16_t> signal_; // signal= samples; empty: the built-in signal

    // From createBuffers to disposeBuffers.
    std::vector<Channel> channels_;
    std::vector<unsigned char> memory_;
    ZT_Asio::Callbacks callbacks_{};
    bool timeInfo_ = false; // the host wants bufferSwitchTimeInfo
    ZT_Asio::Time time_{};
    std::vector<double> record_;   // interleaved by frame
    std::size_t recordFrames_ = 0; // frames in record_
    int recordChannels_ = 0;
    std::vector<std::uint32_t> durations_; // the host's callback per switch, in ticks
    std::size_t durationCount_ = 0;

    // The run.
    HANDLE thread_ = nullptr;
    HANDLE wake_ = nullptr; // set by stop
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopReturned_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> position_{0}; // frames at the current switch
    std::atomic<std::int64_t> stampNs_{0};
    std::int64_t frequency_ = 1; // QPC ticks per second
};

} // namespace TestAsio
