// A module whose entry answers no effect, as a plug-in does that cannot create itself.
#include "vst2_abi.h"

VST2_EXPORT AEffect* VST2_CALLBACK VSTPluginMain(audioMasterCallback) {
    return nullptr;
}
