// The figures of the test driver, one set per driver number, read and cleared by the DLL's
// exported functions and written to the report file.
#include "test_asio_impl.h"

#include <cstdio>

namespace TestAsio {
namespace {

// Holds one set of figures per driver for the life of the DLL, apart from any driver object.
// shared hands out a set by reference, clearShared resets it, and snapshot copies it into the
// plain struct that callers receive, turning clock ticks into microseconds on the way. reportLine
// formats such a snapshot, so the report and the struct get their numbers by the same conversions.
Shared figures[varnelTestAsioDrivers];

// Entry i names the counter calls[i], so the order must match the slot numbers: calls[7] is
// reported as calls_start. A missing name would leave a null pointer for reportLine to print.
const char* const slotNames[varnelTestAsioSlots] = {"QueryInterface",
                                                    "AddRef",
                                                    "Release",
                                                    "init",
                                                    "getDriverName",
                                                    "getDriverVersion",
                                                    "getErrorMessage",
                                                    "start",
                                                    "stop",
                                                    "getChannels",
                                                    "getLatencies",
                                                    "getBufferSize",
                                                    "canSampleRate",
                                                    "getSampleRate",
                                                    "setSampleRate",
                                                    "getClockSources",
                                                    "setClockSource",
                                                    "getSamplePosition",
                                                    "getChannelInfo",
                                                    "createBuffers",
                                                    "disposeBuffers",
                                                    "controlPanel",
                                                    "future",
                                                    "outputReady"};

// The product is formed in double, where ticks times a million can't overflow as it could in
// 64-bit integers. At 10,000,000 ticks a second, 25,000 ticks give 2,500 microseconds.
double microseconds(std::int64_t ticks) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(ticks) * 1e6 / static_cast<double>(f.QuadPart);
}

} // namespace

// k counts from 1, as the driver numbers do, and isn't checked here: callers must keep it within 1
// to varnelTestAsioDrivers.
Shared& shared(int k) {
    return figures[k - 1];
}

void clearShared(Shared& s) {
    // Kept across the reset, because driver objects alive now will still be alive afterwards.
    const std::int64_t alive = s.instances;
    for (auto* a :
         {&s.switches, &s.late, &s.mismatches, &s.callTicks, &s.callCount, &s.callTicksMax,
          &s.gapTicksMax, &s.callsAfterStop, &s.channelInfoSum, &s.lastPointer})
        *a = 0;
    for (auto& c : s.calls)
        c = 0;
    // The one figure that doesn't reset to zero: a cleared set reports mismatch_switch=-1.
    s.mismatchSwitch = -1;
    s.mismatchChannel = s.mismatchFrame = 0;
    s.mismatchExpected = s.mismatchGot = s.callP99Us = s.lastRate = 0.0;
    s.hostEngineVersion = s.hostTimeInfo = 0;
    s.instances = alive; // a count of objects, not of events
}

void snapshot(const Shared& s, VarnelTestAsioStats* out) {
    *out = VarnelTestAsioStats{};
    out->instances = s.instances;
    out->switches = s.switches;
    out->late = s.late;
    out->mismatches = s.mismatches;
    out->mismatchSwitch = s.mismatchSwitch;
    out->mismatchChannel = s.mismatchChannel;
    out->mismatchFrame = s.mismatchFrame;
    out->mismatchExpected = s.mismatchExpected;
    out->mismatchGot = s.mismatchGot;
    // Read once, so that the test for zero and the divisor are the same number. With no calls yet
    // the mean is 0 rather than a division by zero.
    const std::int64_t calls = s.callCount;
    out->callMeanUs = calls ? microseconds(s.callTicks) / static_cast<double>(calls) : 0.0;
    out->callMaxUs = microseconds(s.callTicksMax);
    // Already in microseconds, unlike the tick figures around it.
    out->callP99Us = s.callP99Us;
    out->gapMaxUs = microseconds(s.gapTicksMax);
    out->callsAfterStop = s.callsAfterStop;
    out->lastRate = s.lastRate;
    out->channelInfoSum = s.channelInfoSum;
    out->lastPointer = s.lastPointer;
    out->hostEngineVersion = s.hostEngineVersion;
    out->hostTimeInfo = s.hostTimeInfo;
    for (int i = 0; i < varnelTestAsioSlots; ++i)
        out->calls[i] = s.calls[i];
}

std::string reportLine(const Shared& s) {
    VarnelTestAsioStats v;
    snapshot(s, &v);
    char text[512];
    // %.17g prints enough digits to read back exactly the same double, which matters when
    // comparing the expected and received samples. The casts make each argument fit its format
    // whatever the field's own integer type.
    std::snprintf(text, sizeof text,
                  "switches=%lld late=%lld mismatches=%lld mismatch_switch=%lld "
                  "mismatch_channel=%d mismatch_frame=%d mismatch_expected=%.17g "
                  "mismatch_got=%.17g call_mean_us=%.3f call_max_us=%.3f call_p99_us=%.3f "
                  "gap_max_us=%.3f calls_after_stop=%lld last_rate=%.17g channel_info_sum=%lld",
                  static_cast<long long>(v.switches), static_cast<long long>(v.late),
                  static_cast<long long>(v.mismatches), static_cast<long long>(v.mismatchSwitch),
                  static_cast<int>(v.mismatchChannel), static_cast<int>(v.mismatchFrame),
                  v.mismatchExpected, v.mismatchGot, v.callMeanUs, v.callMaxUs, v.callP99Us,
                  v.gapMaxUs, static_cast<long long>(v.callsAfterStop), v.lastRate,
                  static_cast<long long>(v.channelInfoSum));
    // Copied out before the loop reuses text for the counters.
    std::string line = text;
    for (int i = 0; i < varnelTestAsioSlots; ++i) {
        std::snprintf(text, sizeof text, " calls_%s=%lld", slotNames[i],
                      static_cast<long long>(v.calls[i]));
        line += text;
    }
    // The line has no newline at its end; whoever writes it adds one if needed.
    return line;
}

} // namespace TestAsio
