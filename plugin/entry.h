// The module's entry, as every exported name calls it.
#pragma once

#include "vst2_abi.h"

// One new effect for a host that answers its version; null otherwise.
AEffect* ZT_vst_create(audioMasterCallback host);
