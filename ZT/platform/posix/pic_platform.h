// Pictures without a window system: ZT_Pic_Mem keeps its pixels on the heap, exactly as the
// base does, and is the base of ZT_Pic on this platform.
#pragma once

#include "Pic/Base.h"

template <class TPix> class ZT_Pic_Mem : public ZT_Pic_Base<TPix> {};

template <class TPix> using ZT_Pic_Platform = ZT_Pic_Mem<TPix>;
