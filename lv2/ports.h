// The LV2 face of Varnel, shared by the DSP module (varnel.so) and the UI module
// (varnel_ui.so): the plug-in's URI, its UI's URI, the port indices, and the conversions
// between a control port's value (the parameter's own unit) and the application's host
// value 0..1, which both sides must make alike.
//
// Ports, in index order:
//   0        audio in
//   1, 2     audio out, left and right
//   3 .. 29  the 27 parameters in the application's index order (port = P_... + 3):
//            levels in dB (-48..0), pans -1.2..1.2, shifts 0.01..1 (fraction of the top
//            shift), switches 0 (off) or 1 (on)
//   30 .. 32 the level display's lines "In", "L", "R": the display's own level 0..1
//            (0 is -60 dBFS of the envelope or below, 1 is 0 dBFS or above, linear in dB
//            between), as the application publishes it every second processing call
#pragma once

#include <cstdint>

class ZT_Application;

namespace varnel_lv2 {

inline constexpr char pluginUri[] = "https://varnel.audio/plugins/varnel";
inline constexpr char uiUri[] = "https://varnel.audio/plugins/varnel#ui";
inline constexpr char presetUri[] = "https://varnel.audio/plugins/varnel#default";

enum Port : std::uint32_t {
    AUDIO_IN = 0,
    AUDIO_OUT_L = 1,
    AUDIO_OUT_R = 2,
    CONTROL_FIRST = 3, // parameter i is port CONTROL_FIRST + i
    METER_FIRST = 30,  // "In", "L", "R"
    PORT_COUNT = 33,
};
inline constexpr int controlCount = 27;
inline constexpr int meterCount = 3;

constexpr int paramOfPort(std::uint32_t port) {
    return port >= CONTROL_FIRST && port < METER_FIRST ? int(port - CONTROL_FIRST) : -1;
}
constexpr std::uint32_t portOfParam(int index) {
    return CONTROL_FIRST + std::uint32_t(index);
}

// The symbol of parameter i ("main", "voice1", "main_level", "voice3_pan", ...) and of
// meter m ("meter_in", "meter_left", "meter_right"); null outside the range.
const char* paramSymbol(int index);
const char* meterSymbol(int m);

// The host value 0..1 whose setParameter stores `value` (the port's unit): exactly it when
// a host value gives it, else the smallest above; a switch is on above 0. The application
// answers (its knobs' ranges), so `app` must be built. No lock, no allocation.
float hostValueOf(const ZT_Application& app, int index, float value);
// The port's value that host value x gives parameter `index` (a switch: 0 or 1).
float portValueOf(const ZT_Application& app, int index, float x);

} // namespace varnel_lv2
