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

namespace __gnu_cxx {
void __freeres(); // the C++ runtime's release of its emergency exception pool
}

// The C++ runtime linked into the module allocates an emergency pool for exceptions when the
// module is loaded. It goes back when the module is unloaded, or every load and unload by a
// host (each plug-in scan) would leave it behind.
__attribute__((destructor)) static void release_runtime() {
    __gnu_cxx::__freeres();
}
