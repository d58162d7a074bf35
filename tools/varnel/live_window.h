// Live_Window: the editor of `varnel live --editor` in a top-level window of its own, one file
// per platform (live_window_posix.cpp: an X11 window through ZT_Win_X11; live_window_win32.cpp:
// a Win32 frame window holding the plug-in's child window, ZT_Win_Win32). The window shows the
// editor of the application that the live engine processes, so the editor's edits reach the
// running effect at once, and its ticks show the meters that processing publishes.
//
// Threads: everything here runs on the main thread, whose loop calls `wait`; the audio callback
// never touches the window.
#pragma once

#include <memory>
#include <string>

class ZT_Application;

class Live_Window {
public:
    // Closes the window first when it is open.
    ~Live_Window();

    // The editor of `app` in a top-level window named `title`, attached and painted whole;
    // null with the reason in `error` when no window can be shown (Linux: no X display, or a
    // server that refuses).
    static std::unique_ptr<Live_Window> open(ZT_Application& app, const char* title,
                                             std::string& error);

    // Waits up to `ms` milliseconds for the window's events, handles them and ticks the
    // editor; answers false once the user closed the window (its close button, or the window
    // manager's request), and from then on.
    bool wait(int ms);

    struct Impl; // the platform's window and the application it shows

private:
    explicit Live_Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
