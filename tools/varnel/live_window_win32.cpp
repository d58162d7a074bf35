// Windows: the editor as the plug-in shows it (ZT_Win_Win32, a child window with its own 33 ms
// timer that ticks the application), inside a plain top-level frame window of the editor's
// client size, which the user cannot resize. The frame's close button (WM_CLOSE) marks the
// window closed instead of destroying it, so the run ends as after Ctrl-C; the loop waits for
// messages with a timeout and dispatches them.
#include "live_window.h"

#include "Application.h"
#include "ZT_cfuncs.h"
#include "win_win32.h"

#include <windows.h>

namespace {

const char frame_class[] = "VarnelLiveFrame";

LRESULT CALLBACK frame_procedure(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* closed = reinterpret_cast<bool*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (msg == WM_CLOSE) {
        if (closed) *closed = true;
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1; // the child covers the whole client area
    return DefWindowProcA(h, msg, wp, lp);
}

bool register_frame_class() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA wc{};
    wc.lpszClassName = frame_class;
    wc.lpfnWndProc = frame_procedure;
    wc.hInstance = static_cast<HINSTANCE>(hInstance);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    registered = RegisterClassA(&wc) != 0;
    return registered;
}

constexpr DWORD frame_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

} // namespace

struct Live_Window::Impl {
    ZT_Application& app;
    ZT_Win_Win32 editor;
    HWND frame = nullptr;
    bool attached = false; // the application's widgets are in the window
    bool closed = false;   // set by the frame's WM_CLOSE

    explicit Impl(ZT_Application& a) : app(a), editor(a.width, a.height) {}
    ~Impl() {
        if (attached) app.detachWindow();
        app.window = nullptr;
        app.dialog.owner = nullptr;
        editor.hwnd(nullptr);
        if (frame) DestroyWindow(frame);
    }
};

std::unique_ptr<Live_Window> Live_Window::open(ZT_Application& app, const char* title,
                                               std::string& error) {
    auto impl = std::make_unique<Impl>(app);
    RECT r{0, 0, app.width, app.height};
    AdjustWindowRect(&r, frame_style, FALSE);
    if (register_frame_class())
        impl->frame = CreateWindowExA(0, frame_class, title, frame_style, CW_USEDEFAULT,
                                      CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr,
                                      nullptr, static_cast<HINSTANCE>(hInstance), nullptr);
    if (!impl->frame) {
        error = "cannot show the editor: the window cannot be made (error " +
                std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    SetWindowLongPtrA(impl->frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl->closed));
    impl->editor.hwnd(impl->frame);
    app.attachWindow(&impl->editor);
    impl->attached = true;
    ShowWindow(impl->frame, SW_SHOW);
    impl->editor.redraw({0, 0, app.width, app.height});
    return std::unique_ptr<Live_Window>(new Live_Window(std::move(impl)));
}

Live_Window::Live_Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Live_Window::~Live_Window() = default;

bool Live_Window::wait(int ms) {
    if (impl_->closed) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(ms), QS_ALLINPUT);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // The child's own WM_CLOSE posts a quit: the window is gone for the user either way.
        if (m.message == WM_QUIT) impl_->closed = true;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return !impl_->closed;
}
