// A module that exports something, but no VST 2.x entry.
#include "vst2_abi.h"

VST2_EXPORT int not_an_entry(int x) {
    return x + 1;
}
