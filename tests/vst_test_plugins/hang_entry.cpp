// A module whose entry never returns, as a plug-in does that waits for something that never
// comes (a licence server, a lock).
#include "vst2_abi.h"

#include <chrono>
#include <thread>

VST2_EXPORT AEffect* VST2_CALLBACK VSTPluginMain(audioMasterCallback) {
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
