// ZT_Pic: the picture that windows and widgets hold, on the platform's storage (a heap
// buffer, or a DIB section on Windows); and the blend through which every pixel of the
// editor reaches the window's tile.
#pragma once

#include "Base.h"
#include "pic_platform.h"

template <class TPix> class ZT_Pic : public ZT_Pic_Platform<TPix> {};

using ZT_Pic_A32 = ZT_Pic_Base<ZT_Pix_A32>;

// Mixes one channel of s into d with weight a/256, rounding toward minus infinity; the
// result stays within 0 ... 255.
inline std::uint8_t ZT_mix(int d, int s, int a) {
    return std::uint8_t(d + (((s - d) * a) >> 8));
}
inline void ZT_blend_pixel(ZT_Pix_A32& d, const ZT_Pix_A32& s) {
    const int a = s.a;
    d.b = ZT_mix(d.b, s.b, a);
    d.g = ZT_mix(d.g, s.g, a);
    d.r = ZT_mix(d.r, s.r, a);
    d.a = ZT_mix(d.a, a, a);
}

// Blends the part of src inside r into dst with r's top-left corner at (x, y). A rectangle
// larger than src repeats it like wallpaper (src pixel at column sx mod width, row sy mod
// height). Nothing happens without a rectangle or source pixels; what would land outside dst
// is left out.
void blend(const ZT_Pic_A32& src, ZT_Pic_A32& dst, std::int32_t x, std::int32_t y,
           const ZT_Rect* r);

// The part of r (in source coordinates) that lands inside dst when r's corner is placed at
// (x, y); *x and *y move with it. Used by every drawing into a picture.
ZT_Rect ZT_clip_to(const ZT_Pic_A32& dst, std::int32_t* x, std::int32_t* y, ZT_Rect r);
