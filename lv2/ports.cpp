/*
 * Names the control and meter ports and converts control values between the port's unit and the
 * host's 0..1. Both conversions read the parameter's kind from the application and answer 0 for an
 * index out of range.
 */
#include "ports.h"

#include "Application.h"

#include <bit>

namespace varnel_lv2 {

namespace {

using App = ZT_Application;

// The position is the parameter index; a missing entry would still compile and leave a null at the
// end.
constexpr const char* symbols[controlCount] = {
    "main",         "voice1",       "voice2",       "voice3",       "voice4",       "voice5",
    "voice6",       "main_level",   "main_pan",     "voice1_level", "voice2_level", "voice3_level",
    "voice4_level", "voice5_level", "voice6_level", "voice1_pan",   "voice2_pan",   "voice3_pan",
    "voice4_pan",   "voice5_pan",   "voice6_pan",   "voice1_shift", "voice2_shift", "voice3_shift",
    "voice4_shift", "voice5_shift", "voice6_shift",
};
static_assert(controlCount == App::paramCount);
// Controls start at port 3, so 27 of them end at 29 and the meters follow at 30.
static_assert(METER_FIRST == CONTROL_FIRST + controlCount);

constexpr const char* meters[meterCount] = {"meter_in", "meter_left", "meter_right"};

} // namespace

const char* paramSymbol(int index) {
    return index >= 0 && index < controlCount ? symbols[index] : nullptr;
}

const char* meterSymbol(int m) {
    return m >= 0 && m < meterCount ? meters[m] : nullptr;
}

float hostValueOf(const ZT_Application& app, int index, float value) {
    if (index < 0 || index >= controlCount) return 0.0f;
    const App::Param& p = *app.params[index];
    if (p.paramKind == App::Param::SWITCH) return value > 0.0f ? 1.0f : 0.0f;
    // The float's bits are passed, not its rounded value: 0.5 goes as 0x3F000000.
    return app.hostValue(p, std::bit_cast<std::int32_t>(value));
}

float portValueOf(const ZT_Application& app, int index, float x) {
    if (index < 0 || index >= controlCount) return 0.0f;
    const App::Param& p = *app.params[index];
    std::int32_t w = 0;
    if (!app.hostWord(p, x, w)) return 0.0f;
    // A real parameter's word holds float bits; any other word is a plain integer, so 1 becomes
    // 1.0.
    return p.paramKind == App::Param::REAL_KIND ? std::bit_cast<float>(w) : float(w);
}

} // namespace varnel_lv2
