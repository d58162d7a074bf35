// ZT_Win_X11: the editor window on an X11 display. It is an in-memory window (ZT_Win_Mem
// composes every paint into its screen picture, exactly as for `varnel editor`) whose screen
// is shown in an X11 window: a child of the host's window, or a top-level window of its own.
//
// Everything goes through XCB on a connection of the window's own, never through Xlib: a
// plug-in shares the host's process, and Xlib's error and I/O handlers are process-wide
// (its default ones end the process). XCB reports an error of a checked request to the
// caller and any other error as an event, which the window drops; a lost server only makes
// the connection fail. The pixels go in MIT-SHM requests where the server has the extension
// and the environment does not set ZT_X11_NO_SHM (to anything but "0"), else in PutImage
// requests.
//
// Threads: open, close and idle run on one thread, the one whose loop drives the window (a
// host's user-interface thread, which calls the editor's idle continually on Linux): the
// window has no timer of its own, and each idle handles the events and ticks the client as
// the Windows window's timer does. A paint on another thread is sent under the paint lock.
// The header needs no X11 header: the connection's state is private to win_x11.cpp.
#pragma once

#include "Win_Mem.h"

#include <cstdint>
#include <memory>

class ZT_API ZT_Win_X11 : public ZT_Win_Mem {
public:
    ZT_Win_X11(std::int32_t w, std::int32_t h);
    // Closes the window.
    ~ZT_Win_X11() override;

    // Connects to the display that DISPLAY names and shows the window, of the client size, at
    // (0, 0) in `parent` (an X11 window id), or as a top-level window named `title` for 0.
    // Open in that parent already: nothing happens; in another: closed first. False, with
    // nothing left open and nothing reported, when there is no display, the server refuses,
    // the parent does not exist, or the screen has no 24-bit true-colour visual.
    bool open(std::uint32_t parent, const char* title = "Window");
    // Destroys the window, frees the shared memory and closes the connection once the server
    // has done the rest; nothing when closed.
    void close();
    bool isOpen() const;

    // The host's idle: handles the events waiting (exposures and the pointer), ticks the
    // client, and returns once the server has taken what was painted.
    void idle();
    // Sends what was painted since and waits until the server has taken it; idle does it.
    void flush();

    // Paints the rectangle into the screen, then sends it to the window while open.
    void redraw(const ZT_Rect& r) override;

    // While open: the window's id, the parent it was opened in (0 for a top-level window),
    // whether its pixels go through shared memory, and whether a top-level window was asked
    // to close (its close button). The connection's descriptor for a loop that waits (-1
    // while closed).
    std::uint32_t windowId() const;
    std::uint32_t parent() const;
    bool sharedMemory() const;
    bool closeRequested() const;
    int descriptor() const;

    struct X; // the connection and its resources, while open

private:
    // Copies a rectangle of the screen to the window: the part of X11's paint.
    void show(const ZT_Rect& r);
    void handle(const void* event);

    std::unique_ptr<X> x;
};
