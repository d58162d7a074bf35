// Linux: the editor in an X11 top-level window of its own (ZT_Win_X11 on its own connection,
// named by DISPLAY), of the editor's size, which the user cannot change. The loop polls the
// connection's descriptor and idles the window each round: the idle handles the events,
// repaints what was exposed and ticks the application, as a host's effEditIdle does.
#include "live_window.h"

#include "Application.h"
#include "win_x11.h"

#include <cstdlib>
#include <poll.h>

struct Live_Window::Impl {
    ZT_Application& app;
    ZT_Win_X11 window;
    bool attached = false; // the application's widgets are in the window
    bool closed = false;

    explicit Impl(ZT_Application& a) : app(a), window(a.width, a.height) {}
    ~Impl() {
        if (attached) app.detachWindow();
        // The window goes before the application: nothing may keep pointing at it.
        app.window = nullptr;
        app.dialog.owner = nullptr;
        window.close();
    }
};

std::unique_ptr<Live_Window> Live_Window::open(ZT_Application& app, const char* title,
                                               std::string& error) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        error = "cannot show the editor: no X display (DISPLAY is not set)";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(app);
    if (!impl->window.open(0, title)) {
        error = std::string("cannot show the editor: the X server of DISPLAY ") + display +
                " does not answer, refuses the connection or has no 24-bit true-colour screen";
        return nullptr;
    }
    app.attachWindow(&impl->window);
    impl->attached = true;
    impl->window.redraw({0, 0, impl->window.width, impl->window.height});
    impl->window.flush();
    return std::unique_ptr<Live_Window>(new Live_Window(std::move(impl)));
}

Live_Window::Live_Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Live_Window::~Live_Window() = default;

bool Live_Window::wait(int ms) {
    ZT_Win_X11& w = impl_->window;
    if (impl_->closed || !w.isOpen()) return false;
    pollfd p{w.descriptor(), POLLIN, 0};
    // A signal (Ctrl-C) ends the wait early; the caller looks at its flag.
    poll(&p, 1, ms);
    w.idle();
    // A lost server counts as the window gone.
    impl_->closed = w.closeRequested() || !w.isOpen() || (p.revents & (POLLHUP | POLLERR));
    return !impl_->closed;
}
