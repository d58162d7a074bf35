/*
 * Supplies the lock and the cell copy that ZT_Win's paint calls, with a picture in memory as the
 * target. A redraw runs the whole path at once on the calling thread: lock, compose, copy, unlock.
 */
#include "Win_Mem.h"

#include <chrono>
#include <cstring>

ZT_Win_Mem::ZT_Win_Mem(std::int32_t w, std::int32_t h) : ZT_Win(w, h) {
    screen.resize(width, height);
    if (screen.pixels)
        std::memset(static_cast<void*>(screen.pixels), 0,
                    std::size_t(screen.width) * std::size_t(screen.height) * sizeof(ZT_Pix_A32));
}

void ZT_Win_Mem::redraw(const ZT_Rect& r) {
    paint(nullptr, r);
}

void ZT_Win_Mem::press(std::int32_t x, std::int32_t y) {
    mousePress(x, y);
}
void ZT_Win_Mem::move(std::int32_t x, std::int32_t y) {
    mouseMove(x, y);
}
void ZT_Win_Mem::release() {
    mouseRelease();
}
void ZT_Win_Mem::leave() {
    mouseRelease();
}

bool ZT_Win_Mem::lockPaint() {
    return paintLock.try_lock_for(std::chrono::milliseconds(1000));
}
void ZT_Win_Mem::unlockPaint() {
    paintLock.unlock();
}

void ZT_Win_Mem::copyCell(void*, const ZT_Rect& clip, std::int32_t sx, std::int32_t sy) {
    if (!screen.pixels) return;
    // Cells at the right and bottom edges can reach past the screen. The source column moves by as
    // much as the left edge was cut, and pixels are replaced, alpha included, not blended.
    const ZT_Rect c = ZT_intersect(clip, {0, 0, screen.width, screen.height});
    for (std::int32_t y = c.top; y < c.bottom; ++y)
        std::memcpy(static_cast<void*>(screen.row(y) + c.left),
                    tile.row(sy + y - clip.top) + sx + (c.left - clip.left),
                    std::size_t(c.right - c.left) * sizeof(ZT_Pix_A32));
}
