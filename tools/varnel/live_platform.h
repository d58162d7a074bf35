// What `varnel devices` and `varnel live` say about this platform's stream back ends, one
// file per platform (live_platform_posix.cpp: JACK; live_platform_win32.cpp: the wave
// interface).
#pragma once

class ZT_Rts;

// Why no instance exists when every back end started without one.
const char* live_no_device_reason();
// Why an instance whose init succeeded lists no mode.
const char* live_no_mode_reason(const ZT_Rts& device);
// Whether the channel count of the instance's modes counts its outputs (the wave back end)
// rather than its inputs (JACK, ASIO).
bool live_modes_count_outputs(const ZT_Rts& device);
// What the back end itself counts of a running mode: false where it counts nothing, else
// true with the drop-outs it reported (JACK's xruns) in `xruns`.
bool live_device_xruns(const ZT_Rts& device, long& xruns);
// Why the device went away under the running mode (the JACK server stopped), or null.
const char* live_device_lost(const ZT_Rts& device);
