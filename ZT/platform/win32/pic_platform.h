// Pictures on Windows: ZT_Pic_Win32 keeps its pixels in a DIB section, so that GDI can draw
// into them (text) and copy them to the screen (the window's tile). The handles are declared
// here as the incomplete types <windows.h> gives them, so that this header needs none of it.
#pragma once

#include "Pic/Base.h"

struct HDC__;
struct HBITMAP__;

template <class TPix> class ZT_API ZT_Pic_Win32 : public ZT_Pic_Base<TPix> {
public:
    // A memory device context with the bitmap selected, created by the user of the picture
    // when it needs GDI output (the window's tile, a text widget); null otherwise.
    HDC__* dc = nullptr;
    HBITMAP__* bitmap = nullptr; // the DIB section holding the pixels; null until resized
    // The BITMAPINFO of the section: a 40-byte header and one unused colour entry.
    alignas(4) unsigned char bitmapInfo[44] = {};

    ~ZT_Pic_Win32() override;
    // A new top-down 32-bit DIB section of w × h pixels; the old one is deleted (and replaced
    // in the device context, if one is set). On failure the picture has no pixels.
    void resize(std::int32_t w, std::int32_t h) override;
};

template <class TPix> using ZT_Pic_Platform = ZT_Pic_Win32<TPix>;
