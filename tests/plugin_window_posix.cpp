// The host's window on Linux: a top-level X11 window on the display that DISPLAY names, made
// through the tests' X11 host (x11_host.h). Where no X server answers, an X11-like window id
// that nothing can open in: the editor's open then fails, as it must without a server.
#include "plugin_fixture.h"
#include "x11_host.h"

namespace {

// One connection for every host window of the program, kept to its end.
X11_Host& x11() {
    static X11_Host host;
    return host;
}

} // namespace

bool Host_Window::real() {
    return x11().display != nullptr;
}

Host_Window::Host_Window(int width, int height) : width_(width), height_(height) {
    if (real()) handle_ = reinterpret_cast<void*>(x11().topLevel(30, 20, width, height));
    if (!handle_) handle_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x2a00007));
}

Host_Window::~Host_Window() {
    if (real()) x11().destroy(reinterpret_cast<unsigned long>(handle_));
}

int Host_Window::children() const {
    return real() ? int(x11().children(reinterpret_cast<unsigned long>(handle_)).size()) : 0;
}

void Host_Window::size(int& width, int& height) const {
    width = width_;
    height = height_;
    if (real()) x11().size(reinterpret_cast<unsigned long>(handle_), width, height);
}

// The editor has a connection of its own: nothing of it waits in the host's.
void Host_Window::pump() {}
