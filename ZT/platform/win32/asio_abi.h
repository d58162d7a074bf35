// The binary interface of ASIO drivers, declared by us: the numbers, the records in their
// 4-byte packing, the host's four callbacks and the driver object's vtable in slot order.
// A driver is an in-process COM object whose class id is also its interface id; the host
// finds it under HKLM\SOFTWARE\ASIO. The host layer (asio_host.h) and the project's test
// driver are both written against these declarations.
//
// ASIO's "long" is 32 bits on both Windows targets, hence std::int32_t throughout. On
// 32-bit Windows the IUnknown slots are stdcall (as <unknwn.h> declares them) and the
// driver's own slots are thiscall, which is what g++ makes of a virtual member function
// there; the callbacks are cdecl. On 64-bit Windows everything is the x64 convention.
#pragma once

#include <unknwn.h>

#include <cstddef>
#include <cstdint>

namespace ZT_Asio {

using Bool = std::int32_t;  // 0 or 1
using Error = std::int32_t; // one of the codes below
using SampleType = std::int32_t;

// Error codes. A driver answers `future` with `success`, every other slot with `ok`.
constexpr Error ok = 0;
constexpr Error success = 0x3F4847A0;
constexpr Error notPresent = -1000;
constexpr Error hwMalfunction = -999;
constexpr Error invalidParameter = -998;
constexpr Error invalidMode = -997;
constexpr Error spNotAdvancing = -996;
constexpr Error noClock = -995;
constexpr Error noMemory = -994;

// Sample types of the little-endian family (the big-endian ones are these minus 16; the
// one-bit types are 32, 33 and 40). Each buffer half holds `frames` samples of one channel.
enum : SampleType {
    int16LSB = 16,
    int24LSB = 17, // three packed bytes
    int32LSB = 18,
    float32LSB = 19,
    float64LSB = 20,
    int32LSB16 = 24, // 16 significant bits in the low bits of a 32-bit word
    int32LSB18 = 25,
    int32LSB20 = 26,
    int32LSB24 = 27,
};

// Selectors of the host's message callback (the driver asks, the host answers).
enum : std::int32_t {
    selectorSupported = 1,
    engineVersion = 2,
    resetRequest = 3,
    bufferSizeChange = 4,
    resyncRequest = 5,
    latenciesChanged = 6,
    supportsTimeInfo = 7,
    supportsTimeCode = 8,
    overload = 15,
};

#pragma pack(push, 4)

// A 64-bit count as two halves, the high half first.
struct Samples {
    std::uint32_t hi;
    std::uint32_t lo;
};
using TimeStamp = Samples; // nanoseconds

struct ClockSource {
    std::int32_t index;
    std::int32_t associatedChannel;
    std::int32_t associatedGroup;
    Bool isCurrentSource;
    char name[32];
};

// Set `channel` and `isInput` before asking; the driver fills the rest.
struct ChannelInfo {
    std::int32_t channel;
    Bool isInput;
    Bool isActive;
    std::int32_t channelGroup;
    SampleType type;
    char name[32];
};

// One wanted channel; createBuffers fills both halves.
struct BufferInfo {
    Bool isInput;
    std::int32_t channelNum;
    void* buffers[2];
};

struct TimeInfo {
    double speed;
    TimeStamp systemTime;
    Samples samplePosition;
    double sampleRate;
    std::int32_t flags; // valid system time 1, position 2, rate 4, speed 8; rate changed 16,
                        // clock changed 32
    char reserved[12];
};

struct TimeCode {
    double speed;
    Samples timeCodeSamples;
    std::int32_t flags;
    char future[64];
};

struct Time {
    std::int32_t reserved[4];
    TimeInfo timeInfo;
    TimeCode timeCode;
};

// The host's callbacks, all cdecl; valid from createBuffers on.
struct Callbacks {
    void (*bufferSwitch)(std::int32_t index, Bool directProcess);
    void (*sampleRateDidChange)(double rate); // 0: unknown
    std::int32_t (*asioMessage)(std::int32_t selector, std::int32_t value, void* message,
                                double* opt);
    Time* (*bufferSwitchTimeInfo)(Time* params, std::int32_t index, Bool directProcess);
};

#pragma pack(pop)

constexpr bool x64 = sizeof(void*) == 8;
static_assert(sizeof(Samples) == 8 && offsetof(Samples, lo) == 4);
static_assert(sizeof(ClockSource) == 48 && offsetof(ClockSource, name) == 16);
static_assert(sizeof(ChannelInfo) == 52 && offsetof(ChannelInfo, isInput) == 4 &&
              offsetof(ChannelInfo, isActive) == 8 && offsetof(ChannelInfo, channelGroup) == 12 &&
              offsetof(ChannelInfo, type) == 16 && offsetof(ChannelInfo, name) == 20);
static_assert(sizeof(BufferInfo) == (x64 ? 24 : 16) && offsetof(BufferInfo, channelNum) == 4 &&
              offsetof(BufferInfo, buffers) == 8);
static_assert(sizeof(Callbacks) == (x64 ? 32 : 16) &&
              offsetof(Callbacks, sampleRateDidChange) == (x64 ? 8 : 4) &&
              offsetof(Callbacks, asioMessage) == (x64 ? 16 : 8) &&
              offsetof(Callbacks, bufferSwitchTimeInfo) == (x64 ? 24 : 12));
static_assert(sizeof(TimeInfo) == 48 && offsetof(TimeInfo, systemTime) == 8 &&
              offsetof(TimeInfo, samplePosition) == 16 && offsetof(TimeInfo, sampleRate) == 24 &&
              offsetof(TimeInfo, flags) == 32 && offsetof(TimeInfo, reserved) == 36);
static_assert(sizeof(TimeCode) == 84 && offsetof(TimeCode, timeCodeSamples) == 8 &&
              offsetof(TimeCode, flags) == 16 && offsetof(TimeCode, future) == 20);
static_assert(sizeof(Time) == 148 && offsetof(Time, timeInfo) == 16 &&
              offsetof(Time, timeCode) == 64);

// The driver object: IUnknown's three slots, then the driver's 21 in this order (slots 3 to
// 23). Slots from `start` on answer an Error.
struct Driver : IUnknown {
    virtual Bool init(void* systemHandle) = 0;  // 1 ready, 0 failed (see getErrorMessage)
    virtual void getDriverName(char* name) = 0; // up to 32 bytes with the NUL
    virtual std::int32_t getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0; // up to 124 bytes with the NUL
    virtual Error start() = 0;
    virtual Error stop() = 0; // no callback after it returns
    virtual Error getChannels(std::int32_t* inputs, std::int32_t* outputs) = 0;
    virtual Error getLatencies(std::int32_t* input, std::int32_t* output) = 0;
    // Frames; granularity -1: powers of two, 0: one size, n: steps of n.
    virtual Error getBufferSize(std::int32_t* minimum, std::int32_t* maximum,
                                std::int32_t* preferred, std::int32_t* granularity) = 0;
    virtual Error canSampleRate(double rate) = 0; // ok, or noClock
    virtual Error getSampleRate(double* rate) = 0;
    virtual Error setSampleRate(double rate) = 0;
    virtual Error getClockSources(ClockSource* sources, std::int32_t* count) = 0;
    virtual Error setClockSource(std::int32_t index) = 0;
    virtual Error getSamplePosition(Samples* position, TimeStamp* time) = 0;
    virtual Error getChannelInfo(ChannelInfo* info) = 0;
    virtual Error createBuffers(BufferInfo* list, std::int32_t count, std::int32_t frames,
                                Callbacks* callbacks) = 0;
    virtual Error disposeBuffers() = 0;
    virtual Error controlPanel() = 0;
    virtual Error future(std::int32_t selector, void* argument) = 0;
    virtual Error outputReady() = 0; // notPresent: the driver does not use it
};

} // namespace ZT_Asio
