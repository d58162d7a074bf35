// ZT_Win: the editor's drawing surface, apart from any window system. Attached widgets are
// kept in a grid of 64 × 64 cells; a repaint composes the widgets of each touched cell, in
// the order of attachment, into the 64 × 64 `tile` and hands the tile to the platform to
// copy to the screen. The pointer goes to the button or knob under it.
//
// The platform classes (ZT_Win_Win32, ZT_Win_Mem) provide the paint lock, the copy of a
// composed cell, and the source of mouse events, which they feed to the mouse operations.
// A paint may come from another thread than the one that attaches widgets (a system's paint
// message, a widget changed by a command): the cells, and the platform's handles, change
// only under the paint lock. A thread that must keep real time never paints.
#pragma once

#include "Chain.h"
#include "Pic/Pic.h"
#include "ZT_api.h"

#include <cstdint>

class ZT_Wid;

// What a window tells the code that put widgets on it, on the window's own thread: the
// pointer took a widget (a press that captured it) and gave it back (release, or the pointer
// left), and the window's timer ticked (about 30 times a second while a system window is
// shown). Set by that code as the window's `client`; not owned.
class ZT_API ZT_Win_Client {
public:
    virtual void took(ZT_Wid*) {}
    virtual void gaveBack(ZT_Wid*) {}
    virtual void tick() {}

protected:
    ~ZT_Win_Client() = default;
};

class ZT_API ZT_Win {
public:
    static constexpr std::int32_t cellSize = 64;

    std::int32_t width, height;      // client size, fixed at construction
    ZT_Chain widgets;                // every attached widget, in the order of attachment
    ZT_Wid* captured = nullptr;      // holds the mouse between press and release
    ZT_Wid* hover = nullptr;         // the button or knob under the pointer
    std::int32_t cols, rows;         // of the cell grid, rounded up
    ZT_Chain* cells = nullptr;       // cols × rows lists of widget registrations, row by row
    ZT_Pic<ZT_Pix_A32> tile;         // composition buffer of one cell
    ZT_Pic<ZT_Pix_A32> overlay;      // where a highlighted or disabled widget is drawn first
    ZT_Win_Client* client = nullptr; // told of gestures and timer ticks, or none

    ZT_Win(std::int32_t w, std::int32_t h);
    ZT_Win(const ZT_Win&) = delete;
    ZT_Win& operator=(const ZT_Win&) = delete;
    // Detaches every widget still attached.
    virtual ~ZT_Win();

    // Repaints a rectangle on the platform's screen; nothing here.
    virtual void redraw(const ZT_Rect&) {}

    // Composes and copies every cell that r touches, under the paint lock; `target` is what
    // the platform copies to (a device context on Windows).
    void paint(void* target, const ZT_Rect& r);

    // Attaches a widget at the end of the window's list and registers it in the cells its
    // rectangle overlaps; detaches it from any earlier window first. A null window detaches.
    // Each window's part happens under that window's paint lock, taken in turn.
    static void attach(ZT_Win* win, ZT_Wid* wid);

    // The topmost widget under a point of the client area whose hit accepts it, or null.
    ZT_Wid* hitTest(std::int32_t x, std::int32_t y);

    // The pointer, in client coordinates; the platform handles capture and leave tracking.
    void mouseMove(std::int32_t x, std::int32_t y);
    void mousePress(std::int32_t x, std::int32_t y);
    void mouseRelease();

    // Test hook: called on the calling thread whenever it asks a window for its paint lock,
    // by a paint or a change of the cells, so that a test can count the requests of a
    // thread that must never wait for the editor (audio, a host's parameter change).
    static void (*onPaintLock)();

protected:
    // Holds the paint lock for its life, so that no paint walks what changes meanwhile. A
    // paint holds the lock for one repaint only; should the wait of lockPaint run out all
    // the same, the change goes ahead without the lock, as a paint does not wait longer
    // either. The lock is not recursive: nothing under a hold may paint or take another.
    class Paint_Hold {
    public:
        explicit Paint_Hold(ZT_Win& w) : win(w), held(w.takePaintLock()) {}
        ~Paint_Hold() {
            if (held) win.unlockPaint();
        }
        Paint_Hold(const Paint_Hold&) = delete;
        Paint_Hold& operator=(const Paint_Hold&) = delete;

    private:
        ZT_Win& win;
        bool held;
    };

    // Waits at most 1000 ms for the paint lock; false when it was not obtained.
    virtual bool lockPaint() = 0;
    virtual void unlockPaint() = 0;
    // Copies `clip` (client coordinates) from the tile at (sx, sy) to the target.
    virtual void copyCell(void* target, const ZT_Rect& clip, std::int32_t sx, std::int32_t sy) = 0;

private:
    // lockPaint, counted for the calling thread.
    bool takePaintLock();
    // The two halves of attach, without the lock.
    void remove(ZT_Wid* wid);
    void insert(ZT_Wid* wid);
    void composeCell(std::int32_t c, std::int32_t r, const ZT_Rect& clip);
    void drawFaded(ZT_Wid* w, const ZT_Rect& isect, std::int32_t tx, std::int32_t ty);
};
