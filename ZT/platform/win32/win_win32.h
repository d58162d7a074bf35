// ZT_Win_Win32: the editor window as a Win32 child window of the host's window. It adds the
// window class, the window procedure that turns messages into the window's mouse operations,
// the memory device context of the tile, and the paint lock (an unnamed mutex). The handles
// are declared as the incomplete types <windows.h> gives them, so that this header needs
// none of it.
#pragma once

#include "Win.h"

struct HWND__;

class ZT_API ZT_Win_Win32 : public ZT_Win {
public:
    HWND__* parent = nullptr;    // the host's window while shown; null while hidden
    HWND__* handle = nullptr;    // the child window
    std::int32_t leaveArmed = 0; // a mouse-leave notification is requested
    void* paintLock = nullptr;   // mutex handle, held around each paint

    ZT_Win_Win32(std::int32_t w, std::int32_t h);
    ~ZT_Win_Win32() override;

    // Shows the window as a child of `parent`, or removes it for null, under the paint lock;
    // answers the parent now in effect.
    HWND__* hwnd(HWND__* parent);

    // Paints the rectangle into the child window at once; nothing while hidden.
    void redraw(const ZT_Rect& r) override;

    // Removes the window class, which the system keeps after its module is gone (with a
    // window procedure pointing into it); the module's unload hook calls it. Nothing happens
    // while a window of the class exists or when none was registered.
    static void unregisterClass();

    // The window procedure's work, for the handle's object (exposed for the procedure).
    std::intptr_t message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

protected:
    bool lockPaint() override;
    void unlockPaint() override;
    void copyCell(void* target, const ZT_Rect& clip, std::int32_t sx, std::int32_t sy) override;
};
