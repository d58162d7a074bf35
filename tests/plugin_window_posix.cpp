// The host's window where the plug-in has no editor: an X11-like window id that the plug-in
// must never use. Nothing is created, so nothing can change.
#include "plugin_fixture.h"

Host_Window::Host_Window(int width, int height) : width_(width), height_(height) {
    handle_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x2a00007));
}

Host_Window::~Host_Window() = default;

int Host_Window::children() const {
    return 0;
}

void Host_Window::size(int& width, int& height) const {
    width = width_;
    height = height_;
}

void Host_Window::pump() {}
