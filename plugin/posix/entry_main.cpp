// The old entry name `main`, which C++ keeps for programs: defined under its symbol name.
#include "entry.h"

VST2_EXPORT AEffect* VST2_CALLBACK varnel_old_main(audioMasterCallback host) VST2_SYMBOL(main);
AEffect* VST2_CALLBACK varnel_old_main(audioMasterCallback host) {
    return ZT_vst_create(host);
}
