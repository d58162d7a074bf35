#include "Pic.h"

namespace {

// The representative of v modulo m in 0 ... m - 1, for m > 0.
std::int32_t wrap(std::int64_t v, std::int32_t m) {
    std::int64_t k = v % m;
    return std::int32_t(k < 0 ? k + m : k);
}

void blend_span(ZT_Pix_A32* d, const ZT_Pix_A32* s, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        ZT_blend_pixel(d[i], s[i]);
}

} // namespace

ZT_Rect ZT_clip_to(const ZT_Pic_A32& dst, std::int32_t* x, std::int32_t* y, ZT_Rect r) {
    // Source column sx lands on sx - r.left + x, which must lie in 0 ... width - 1; the same
    // for rows. In 64 bits: positions and rectangles come from commands and may be anything.
    auto range = [](std::int64_t lo, std::int64_t hi, std::int64_t at, std::int32_t size,
                    std::int64_t* a, std::int64_t* b) {
        *a = lo > lo - at ? lo : lo - at;
        *b = hi < lo - at + size ? hi : lo - at + size;
        return *b > *a;
    };
    std::int64_t l, right, t, bottom;
    if (!dst.pixels || !range(r.left, r.right, *x, dst.width, &l, &right) ||
        !range(r.top, r.bottom, *y, dst.height, &t, &bottom))
        return {0, 0, 0, 0};
    *x = std::int32_t(l - r.left + *x);
    *y = std::int32_t(t - r.top + *y);
    return {std::int32_t(l), std::int32_t(t), std::int32_t(right), std::int32_t(bottom)};
}

void blend(const ZT_Pic_A32& src, ZT_Pic_A32& dst, std::int32_t x, std::int32_t y,
           const ZT_Rect* r) {
    if (!r || !src.pixels) return;
    const ZT_Rect c = ZT_clip_to(dst, &x, &y, *r);
    if (c.empty()) return;
    const std::int32_t sw = src.width, sh = src.height, n = c.right - c.left;
    const std::int32_t sx0 = wrap(c.left, sw);
    std::int32_t sy = wrap(c.top, sh);
    for (std::int32_t dy = y; dy < y + (c.bottom - c.top); ++dy) {
        const ZT_Pix_A32* srow = src.row(sy);
        ZT_Pix_A32* d = dst.row(dy) + x;
        // Runs of consecutive source pixels, restarting at column 0 after the last one.
        for (std::int32_t left = n, sx = sx0; left > 0; sx = 0) {
            const std::int32_t span = left < sw - sx ? left : sw - sx;
            blend_span(d, srow + sx, span);
            d += span;
            left -= span;
        }
        if (++sy == sh) sy = 0;
    }
}
