// A module whose entry crashes: it writes through a null pointer, as a broken plug-in does
// (a fault the sanitizers are not to catch first: the scan must see the crash itself).
#include "vst2_abi.h"

VST2_EXPORT __attribute__((no_sanitize("undefined"))) AEffect* VST2_CALLBACK
VSTPluginMain(audioMasterCallback) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return nullptr;
}
