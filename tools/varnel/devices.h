// `varnel devices` and `varnel live`: the machine's audio devices through the framework's
// stream back ends, and Varnel's effect run live on one of them (live_engine.h).
#pragma once

#include "ZT/Rts/Rts.h"

#include <cstdint>
#include <string>

extern const char devices_usage[];
extern const char live_usage[];

// Each takes the words after its own name and answers the exit status.
int devices_main(int argc, char** argv);
int live_main(int argc, char** argv);

// What both commands share.
namespace live_devices {

// The framework's reports and message boxes go to standard error from now on, so that no
// back end ever waits on a window.
void report_to_stderr();
// Starts every back end of the platform with `process` as their callback: null when each
// started, else the first failure's code (some instances may exist all the same).
ZT_result start(ZT_Rts_Process process);
// The instances, in order.
int count();
ZT_Rts* at(int n);
// "no JACK server is running", or the text of the code `failure` when the back ends did not
// start.
std::string no_device_reason(ZT_result failure);
// A format word in words: "16-bit integer, step 4", "24-bit integer in 32 bits, step 8",
// "32-bit float, step 4"; empty for 0 (not set yet: the wave back end sets its inputs'
// formats when a mode starts).
std::string format_words(std::uint32_t format);

} // namespace live_devices
