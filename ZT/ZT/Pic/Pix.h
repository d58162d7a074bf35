// Pixels and rectangles of the pictures.
#pragma once

#include <cstdint>

// ZT_Pix_A32: one pixel with straight (not premultiplied) alpha, four bytes in memory order
// blue, green, red, alpha; read as a little-endian 32-bit word it is 0xAARRGGBB. Alpha 0 is
// transparent, 255 opaque.
struct ZT_Pix_A32 {
    std::uint8_t b, g, r, a;

    bool operator==(const ZT_Pix_A32&) const = default;
};
static_assert(sizeof(ZT_Pix_A32) == 4, "a pixel is four bytes, without padding");

// A rectangle in the Win32 form: right and bottom are exclusive.
struct ZT_Rect {
    std::int32_t left, top, right, bottom;

    bool empty() const { return right <= left || bottom <= top; }
};

// The common part of two rectangles (empty when they do not meet).
inline ZT_Rect ZT_intersect(const ZT_Rect& a, const ZT_Rect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}
