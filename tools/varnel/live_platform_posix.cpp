// Linux: the JACK back end makes its one instance only when a server answers; its one mode
// counts the server's capture ports, and it counts the server's xruns and notices when the
// server stops.
#include "live_platform.h"

#include "rts_jack.h"

const char* live_no_device_reason() {
    return "no JACK server is running";
}

const char* live_no_mode_reason(const ZT_Rts&) {
    return "the JACK server offers no mode";
}

bool live_modes_count_outputs(const ZT_Rts&) {
    return false;
}

bool live_device_xruns(const ZT_Rts& device, long& xruns) {
    const auto* jack = dynamic_cast<const ZT_Rts_Jack*>(&device);
    if (jack) xruns = long(jack->late.load());
    return jack != nullptr;
}

const char* live_device_lost(const ZT_Rts& device) {
    const auto* jack = dynamic_cast<const ZT_Rts_Jack*>(&device);
    return jack && jack->serverStopped.load() ? "the JACK server stopped" : nullptr;
}
