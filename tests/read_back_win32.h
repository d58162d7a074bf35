// What a Win32 window shows, read back through GDI, for the Windows tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// The w × h pixels of the window, as 0x00RRGGBB words, rows from the top.
inline std::vector<std::uint32_t> read_back(HWND h, int w, int ht) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -ht, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(h);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, ht);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, ht, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    std::vector<std::uint32_t> out(std::size_t(w * ht));
    GetDIBits(mem, bmp, 0, UINT(ht), out.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(h, screen);
    for (auto& v : out)
        v &= 0xFFFFFF;
    return out;
}
