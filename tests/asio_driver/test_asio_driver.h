// The project's own ASIO test driver (varnel_test_asio.dll, never shipped): a real in-process
// COM server that the ASIO back end finds in the registry, creates through COM, calls through
// its vtable, and that drives the host's callbacks from a thread of its own on a real clock.
// This header gives tests its class ids, names, configuration and the figures it keeps.
//
// The DLL serves four drivers, k = 1..4. Driver k:
//   class id (also its interface id)  {5641524E-454C-5445-5354-41534930303k}
//   name and registry key             "Varnel Test ASIO" (k = 1), "Varnel Test ASIO k" otherwise
//   configuration                     environment variable VARNEL_TEST_ASIO (k = 1) or
//                                     VARNEL_TEST_ASIO_k, read by `init`, so a test may change
//                                     it between two loads
//
// Configuration: semicolon-separated key=value pairs, all optional (a malformed one makes
// `init` answer 0, with the bad pair in getErrorMessage):
//   in=LIST, out=LIST   channels' sample types (ASIO numbers 0..40), comma-separated, each T
//                       or NxT (N channels of T, N may be 0); default in=2x18;out=2x18. Names
//                       "In 1"..,  "Out 1"..
//   rates=R,R..         accepted rates (others: noClock), the first is the current one at
//                       load; default 44100,48000,96000
//   frames=N            the one buffer size (min = max = preferred, granularity 0); default 256
//   fail=NAME,..        these calls fail: init (answers 0, message "test driver told to fail
//                       init"), getChannels, getBufferSize, canSampleRate, setSampleRate,
//                       getChannelInfo, createBuffers, start, stop, disposeBuffers (answer
//                       hwMalfunction; a failing stop still stops)
//   badinfo=i0,o3       getChannelInfo of these channels (input 0, output 3) answers
//                       invalidParameter
//   signal=PATH         (Windows path) raw little-endian int16 mono samples, played on every
//                       input from the first buffer switch on, then silence; without it the
//                       built-in signal varnelTestAsioSignal below
//   check=1             after each buffer switch, every output half is compared with the same
//                       half's input signal converted to the output's type (the host is meant
//                       to copy input 0 to every output); mismatching samples are counted and
//                       the first one kept
//   via=T               with check=1: the host copies input 0 into a record of the
//                       little-endian type T and from it into every output, converting by the
//                       stream model's rules (an integer as a Q31 word that keeps its top
//                       bits, a real as v / (2^31 - 1), back as trunc(x * (2^31 - 1)), reals
//                       limited to -1..1); each output half is compared with the input run
//                       through those two conversions here
//   record=PATH         at stop, the first `recordch=` (default 2) outputs as raw little-endian
//                       doubles interleaved by frame (integers / 2^(bits-1), floats as they
//                       are); memory for `recordsec=` seconds (default 20) is set aside by
//                       createBuffers, later frames are dropped
//   report=PATH         at every stop: one line of key=value pairs (the figures below)
//   lazystop=1          stop returns without waiting for a switch in progress (a sloppy
//                       driver); the thread is joined by disposeBuffers, start or Release
//
// Input samples are the signal x converted exactly: int16 x; int24 x<<8 (3 bytes); int32
// x<<16; float32/float64 x/32768; Int32LSB16 x, LSB18 x<<2, LSB20 x<<4, LSB24 x<<8; the
// big-endian types (0..11) the byte-swapped forms; the one-bit types (32, 33, 40) zeros, one
// byte per frame.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

constexpr int varnelTestAsioDrivers = 4;

// k = 1..4.
inline GUID varnelTestAsioClsid(int k) {
    return GUID{0x5641524E,
                0x454C,
                0x5445,
                {0x53, 0x54, 0x41, 0x53, 0x49, 0x30, 0x30, static_cast<unsigned char>(0x30 + k)}};
}
inline const char* varnelTestAsioClsidText(int k) {
    static const char* const text[varnelTestAsioDrivers] = {
        "{5641524E-454C-5445-5354-415349303031}", "{5641524E-454C-5445-5354-415349303032}",
        "{5641524E-454C-5445-5354-415349303033}", "{5641524E-454C-5445-5354-415349303034}"};
    return text[k - 1];
}
inline const char* varnelTestAsioName(int k) {
    static const char* const names[varnelTestAsioDrivers] = {
        "Varnel Test ASIO", "Varnel Test ASIO 2", "Varnel Test ASIO 3", "Varnel Test ASIO 4"};
    return names[k - 1];
}
inline const char* varnelTestAsioConfigVariable(int k) {
    static const char* const names[varnelTestAsioDrivers] = {
        "VARNEL_TEST_ASIO", "VARNEL_TEST_ASIO_2", "VARNEL_TEST_ASIO_3", "VARNEL_TEST_ASIO_4"};
    return names[k - 1];
}

// The built-in input signal at frame s since the first buffer switch: two sines (periods 109
// and 37.3 frames, i.e. about 440 Hz and 1287 Hz at 48 kHz) plus noise in [-64, 63] from a
// hash of s, rounded to int16. Never constant, never clipped (|x| <= 18064).
inline std::int16_t varnelTestAsioSignal(std::uint64_t s) {
    const double pi = 3.14159265358979323846;
    std::uint32_t h = static_cast<std::uint32_t>(s) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const double noise = static_cast<double>(h >> 25) - 64.0;
    const double v = 12000.0 * std::sin(2.0 * pi * static_cast<double>(s % 109) / 109.0) +
                     6000.0 * std::sin(2.0 * pi * static_cast<double>(s % 373) / 37.3) + noise;
    return static_cast<std::int16_t>(std::lround(v));
}

// Slot numbers of the driver object (0..23), as counted in VarnelTestAsioStats::calls.
enum VarnelTestAsioSlot {
    varnelTestAsioQueryInterface,
    varnelTestAsioAddRef,
    varnelTestAsioRelease,
    varnelTestAsioInit,
    varnelTestAsioGetDriverName,
    varnelTestAsioGetDriverVersion,
    varnelTestAsioGetErrorMessage,
    varnelTestAsioStart,
    varnelTestAsioStop,
    varnelTestAsioGetChannels,
    varnelTestAsioGetLatencies,
    varnelTestAsioGetBufferSize,
    varnelTestAsioCanSampleRate,
    varnelTestAsioGetSampleRate,
    varnelTestAsioSetSampleRate,
    varnelTestAsioGetClockSources,
    varnelTestAsioSetClockSource,
    varnelTestAsioGetSamplePosition,
    varnelTestAsioGetChannelInfo,
    varnelTestAsioCreateBuffers,
    varnelTestAsioDisposeBuffers,
    varnelTestAsioControlPanel,
    varnelTestAsioFuture,
    varnelTestAsioOutputReady,
    varnelTestAsioSlots
};

// What driver k has seen since the DLL was loaded or VarnelTestAsio_reset(k). Times in
// microseconds, from QueryPerformanceCounter.
struct VarnelTestAsioStats {
    std::int64_t instances;       // driver objects alive
    std::int64_t switches;        // buffer switches made (either callback)
    std::int64_t late;            // switches begun more than one period after their deadline
    std::int64_t mismatches;      // check=1: output samples unlike the converted input
    std::int64_t mismatchSwitch;  // the first mismatch: its switch (0-based), -1 if none
    std::int32_t mismatchChannel; //   output channel (its number)
    std::int32_t mismatchFrame;   //   frame within the half
    double mismatchExpected;      //   the values as recorded (see record=)
    double mismatchGot;
    double callMeanUs;              // the host's buffer switch callback: mean duration,
    double callMaxUs;               //   largest,
    double callP99Us;               //   99th percentile (figured at stop, over the last run)
    double gapMaxUs;                // largest gap between the starts of two switches
    std::int64_t callsAfterStop;    // host callbacks running or begun after stop returned
    double lastRate;                // the last double given to canSampleRate or setSampleRate
    std::int64_t channelInfoSum;    // sum of the channel numbers asked in getChannelInfo
    std::int64_t lastPointer;       // the last out-pointer given to a slot, as an integer
    std::int32_t hostEngineVersion; // the host's answers to asioMessage(engineVersion)
    std::int32_t hostTimeInfo;      //   and (supportsTimeInfo), asked in createBuffers
    std::int64_t calls[varnelTestAsioSlots]; // per slot
};

extern "C" {
// k = 1..4; false for another k or a null pointer.
bool VarnelTestAsio_stats(int k, VarnelTestAsioStats* out);
void VarnelTestAsio_reset(int k);
}
using VarnelTestAsioStatsFn = bool (*)(int, VarnelTestAsioStats*);
using VarnelTestAsioResetFn = void (*)(int);

// What a test in the driver's process calls. The driver reads its configuration in `init`;
// setting it here reaches this process and the processes it starts (empty: removed).
inline void varnelTestAsioConfigure(int k, const char* config) {
    SetEnvironmentVariableA(varnelTestAsioConfigVariable(k), config);
    _putenv_s(varnelTestAsioConfigVariable(k), config ? config : "");
}

// An export of the loaded DLL, or null while no driver has loaded it.
template <class Fn> Fn varnelTestAsioExport(const char* name) {
    HMODULE dll = GetModuleHandleA("varnel_test_asio.dll");
    return dll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
}

// Driver k's figures; false while the DLL is not loaded.
inline bool varnelTestAsioStats(int k, VarnelTestAsioStats* out) {
    const auto fn = varnelTestAsioExport<VarnelTestAsioStatsFn>("VarnelTestAsio_stats");
    return fn && fn(k, out);
}

// Clears driver k's figures; false while the DLL is not loaded.
inline bool varnelTestAsioReset(int k) {
    const auto fn = varnelTestAsioExport<VarnelTestAsioResetFn>("VarnelTestAsio_reset");
    if (fn) fn(k);
    return fn != nullptr;
}
