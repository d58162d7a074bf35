// Windows: the wave back end always makes its instance "Windows", and lists no mode when no
// wave device opens in any of its formats; its modes count output channels. Other back ends
// (ASIO) count inputs.
#include "live_platform.h"

#include "rts_win32.h"

const char* live_no_device_reason() {
    return "no wave device";
}

const char* live_no_mode_reason(const ZT_Rts& device) {
    return dynamic_cast<const ZT_Rts_Win32*>(&device)
               ? "no wave device, or none that opens in any of the wave formats"
               : "the driver offers no mode";
}

bool live_modes_count_outputs(const ZT_Rts& device) {
    return dynamic_cast<const ZT_Rts_Win32*>(&device) != nullptr;
}

// The wave back end counts no drop-outs, and its device cannot go away under it.
bool live_device_xruns(const ZT_Rts&, long&) {
    return false;
}

const char* live_device_lost(const ZT_Rts&) {
    return nullptr;
}
