// The host's window on Windows: a visible top-level window of its own class, as a host's
// editor frame is, with the messages of this thread handled on request.
#include "plugin_fixture.h"

#include <windows.h>

namespace {

const char class_name[] = "VarnelTestHostFrame";

// The flag turns true only when registration succeeds, so a failed attempt is repeated by the next
// window made.
void register_class() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = class_name;
    done = RegisterClassA(&wc) != 0;
}

BOOL CALLBACK count_child(HWND, LPARAM counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

} // namespace

bool Host_Window::real() {
    return true;
}

Host_Window::Host_Window(int width, int height) : width_(width), height_(height) {
    register_class();
    // A popup style without border or caption adds no frame, so the outer rectangle that size()
    // reads matches the width and height asked for.
    handle_ = CreateWindowExA(0, class_name, "host", WS_POPUP | WS_VISIBLE, 30, 20, width, height,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    pump();
}

Host_Window::~Host_Window() {
    if (handle_) DestroyWindow(static_cast<HWND>(handle_));
    pump();
}

int Host_Window::children() const {
    int n = 0;
    // The enumeration also visits children of children, so nested windows count too.
    if (handle_) EnumChildWindows(static_cast<HWND>(handle_), count_child, LPARAM(&n));
    return n;
}

void Host_Window::size(int& width, int& height) const {
    RECT r{};
    GetWindowRect(static_cast<HWND>(handle_), &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

void Host_Window::pump() {
    MSG msg;
    // The null window handle takes messages for every window of this thread; the loop returns once
    // the queue is empty rather than waiting for more.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
