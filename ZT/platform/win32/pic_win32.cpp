#include "pic_platform.h"

#include <cstring>
#include <windows.h>

static_assert(sizeof(BITMAPINFO) == sizeof(ZT_Pic_Win32<ZT_Pix_A32>::bitmapInfo),
              "room for the section's header");

template <class TPix> ZT_Pic_Win32<TPix>::~ZT_Pic_Win32() {
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
    this->pixels = nullptr;
}

template <class TPix> void ZT_Pic_Win32<TPix>::resize(std::int32_t w, std::int32_t h) {
    HBITMAP old = bitmap;
    bitmap = nullptr;
    this->pixels = nullptr;
    this->width = this->height = 0;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // row 0 is the top row
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32; // rows are then always whole 32-bit words
    info.bmiHeader.biCompression = BI_RGB;
    std::memcpy(bitmapInfo, &info, sizeof info);

    void* bits = nullptr;
    HBITMAP made = w > 0 && h > 0
                       ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                       : nullptr;
    if (made && bits) {
        bitmap = made;
        this->pixels = static_cast<TPix*>(bits);
        this->width = w;
        this->height = h;
    } else if (made) {
        DeleteObject(made);
    }
    // A bitmap selected into a device context cannot be deleted: put the new one in first.
    if (dc && bitmap) SelectObject(dc, bitmap);
    if (old) DeleteObject(old);
}

template class ZT_Pic_Win32<ZT_Pix_A32>;
