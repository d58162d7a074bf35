// The module's entry: one effect per call, for a host that answers its version.
#include "entry.h"

#include "Main_Vst.h"

#include <new>

AEffect* ZT_vst_create(audioMasterCallback host) {
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* effect = new (std::nothrow) ZT_Main_Vst(host);
    return effect ? effect->getAeffect() : nullptr;
}

// Hosts look for this name or older ones, which the module's export list (per platform)
// gives to the same entry.
VST2_EXPORT AEffect* VST2_CALLBACK VSTPluginMain(audioMasterCallback host) {
    return ZT_vst_create(host);
}
