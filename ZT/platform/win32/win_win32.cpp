#include "win_win32.h"

#include "ZT_cfuncs.h"

#include <cstdio>
#include <windows.h>

namespace {

char class_name[32];
bool class_registered = false;

LRESULT CALLBACK window_procedure(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* win = reinterpret_cast<ZT_Win_Win32*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!win) return DefWindowProcA(h, msg, wp, lp);
    return LRESULT(win->message(msg, std::uintptr_t(wp), std::intptr_t(lp)));
}

// Registered once per process, named after the module so that two copies of the plug-in
// loaded from different files do not share a class.
void register_class() {
    if (class_registered) return;
    std::snprintf(class_name, sizeof class_name, "ZTFRAMEx%8.8X",
                  unsigned(reinterpret_cast<std::uintptr_t>(hInstance)));
    WNDCLASSA wc{};
    wc.lpszClassName = class_name;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = static_cast<HINSTANCE>(hInstance);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    class_registered = RegisterClassA(&wc) != 0;
}

// The timer of the client's tick: about 30 a second.
constexpr UINT_PTR tick_timer = 1;
constexpr UINT tick_ms = 33;

// Pointer coordinates are the signed halves of lParam.
std::int32_t x_of(std::intptr_t lp) {
    return std::int16_t(std::uint16_t(lp & 0xFFFF));
}
std::int32_t y_of(std::intptr_t lp) {
    return std::int16_t(std::uint16_t((lp >> 16) & 0xFFFF));
}

} // namespace

void ZT_Win_Win32::unregisterClass() {
    if (class_registered && UnregisterClassA(class_name, static_cast<HINSTANCE>(hInstance)))
        class_registered = false;
}

ZT_Win_Win32::ZT_Win_Win32(std::int32_t w, std::int32_t h) : ZT_Win(w, h) {
    paintLock = CreateMutexA(nullptr, FALSE, nullptr);
}

ZT_Win_Win32::~ZT_Win_Win32() {
    hwnd(nullptr);
    if (paintLock) CloseHandle(paintLock);
}

HWND__* ZT_Win_Win32::hwnd(HWND__* p) {
    register_class();
    if (p == parent) return parent;
    // A paint on another thread uses the child window and the tile's device context.
    Paint_Hold hold(*this);
    if (parent) {
        if (handle) DestroyWindow(handle);
        handle = nullptr;
        if (tile.dc) DeleteDC(tile.dc);
        tile.dc = nullptr;
    }
    parent = p;
    if (!parent) return nullptr;
    handle = CreateWindowExA(0, class_name, "Window",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, width,
                             height, parent, nullptr, static_cast<HINSTANCE>(hInstance), nullptr);
    if (!handle) return parent; // not reported: painting then has no visible effect
    SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The client's tick, for what changed elsewhere (meters, a host's parameter changes),
    // even when the host sends no idle; the window's destruction ends it.
    SetTimer(handle, tick_timer, tick_ms, nullptr);
    HDC screen = GetDC(handle);
    tile.dc = CreateCompatibleDC(screen);
    ReleaseDC(handle, screen);
    if (tile.dc && tile.bitmap) SelectObject(tile.dc, tile.bitmap);
    return parent;
}

void ZT_Win_Win32::redraw(const ZT_Rect& r) {
    if (!handle) return;
    HDC dc = GetDC(handle);
    paint(dc, r);
    ReleaseDC(handle, dc);
}

bool ZT_Win_Win32::lockPaint() {
    return paintLock && WaitForSingleObject(paintLock, 1000) == WAIT_OBJECT_0;
}

void ZT_Win_Win32::unlockPaint() {
    ReleaseMutex(paintLock);
}

void ZT_Win_Win32::copyCell(void* target, const ZT_Rect& clip, std::int32_t sx, std::int32_t sy) {
    if (!target || !tile.dc) return;
    BitBlt(static_cast<HDC>(target), clip.left, clip.top, clip.right - clip.left,
           clip.bottom - clip.top, tile.dc, sx, sy, SRCCOPY);
}

std::intptr_t ZT_Win_Win32::message(unsigned msg, std::uintptr_t wp, std::intptr_t lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle, &ps);
        paint(dc, {ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom});
        EndPaint(handle, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1; // the widgets cover everything
    case WM_TIMER:
        if (wp == tick_timer && client) client->tick();
        return 0;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_MOUSEMOVE:
        if (!leaveArmed) {
            leaveArmed = 1;
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, handle, 0};
            TrackMouseEvent(&track);
        }
        mouseMove(x_of(lp), y_of(lp));
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(handle);
        mousePress(x_of(lp), y_of(lp));
        return 0;
    case WM_MOUSELEAVE: leaveArmed = 0; [[fallthrough]];
    case WM_LBUTTONUP:
        ReleaseCapture();
        mouseRelease();
        return 0;
    default: return DefWindowProcA(handle, msg, WPARAM(wp), LPARAM(lp));
    }
}
