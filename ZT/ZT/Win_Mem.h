// ZT_Win_Mem: a window whose screen is a picture of the full client size in memory. Each
// composed cell is copied into `screen`; the caller feeds the pointer events, which take the
// same way as the messages of a system window. Tests, `varnel editor` and `varnel shell`
// draw on it, on every platform.
#pragma once

#include "Win.h"

#include <mutex>

class ZT_API ZT_Win_Mem : public ZT_Win {
public:
    ZT_Pic<ZT_Pix_A32> screen; // what the window shows; transparent black at first

    ZT_Win_Mem(std::int32_t w, std::int32_t h);

    // Paints the rectangle into the screen at once.
    void redraw(const ZT_Rect& r) override;

    // The pointer: button down, move, button up, and leaving the window (which ends a drag
    // like a button up).
    void press(std::int32_t x, std::int32_t y);
    void move(std::int32_t x, std::int32_t y);
    void release();
    void leave();

    std::timed_mutex paintLock; // held around each paint

protected:
    bool lockPaint() override;
    void unlockPaint() override;
    void copyCell(void* target, const ZT_Rect& clip, std::int32_t sx, std::int32_t sy) override;
};
