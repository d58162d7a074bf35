// A module whose entry answers a record that is not an effect's (no magic, no entries).
#include "vst2_abi.h"

namespace {
AEffect record{};
}

VST2_EXPORT AEffect* VST2_CALLBACK VSTPluginMain(audioMasterCallback) {
    return &record;
}
