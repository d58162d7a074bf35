// The editor binding on Linux: a framework window shown as an X11 child window of the
// host's editor window, carrying the application's widgets while the editor is open.
//
// LinuxVST has no other editor callback than effEditIdle, which hosts send continually on
// their user-interface thread while the editor is open: that idle stands for the Windows
// window's messages and timer. It handles the window's events, ticks the application (its
// widgets follow the parameters and the meters), and returns once the server has the picture.
// Open, idle and close all come on that thread; processing never reaches the window.
#include "Main_Vst.h"
#include "Main_Vst_Editor.h"
#include "win_x11.h"

#include <cstdint>

namespace {

class ZT_Main_Vst_Editor : public ZT_Main_Vst_Editor_Base {
public:
    explicit ZT_Main_Vst_Editor(ZT_Main_Vst* effect)
        : ZT_Main_Vst_Editor_Base(effect),
          window(effect->application.width, effect->application.height) {}

    // An editor still open goes as a closed one.
    ~ZT_Main_Vst_Editor() override { close(); }

    // The host's window is an X11 window id (29 bits). The host sizes it from getRect; the
    // editor never resizes a window of the host's. False when the window cannot be shown
    // (no display, a refusing server, no such parent): the host then shows no editor, and
    // the effect works on.
    bool open(void* parent) override {
        const auto id = reinterpret_cast<std::uintptr_t>(parent);
        if (id == 0 || id > 0xFFFFFFFFu) return false;
        const bool again = window.isOpen();
        if (!window.open(static_cast<std::uint32_t>(id))) {
            if (again) vst().application.detachWindow();
            return false;
        }
        vst().application.attachWindow(&window);
        window.redraw({0, 0, window.width, window.height});
        window.flush();
        return true;
    }

    void close() override {
        if (!window.isOpen()) return;
        vst().application.detachWindow();
        window.close();
    }

    void idle() override { window.idle(); }

private:
    ZT_Win_X11 window;
};

} // namespace

AEffEditor* ZT_make_editor(ZT_Main_Vst* effect) {
    return new ZT_Main_Vst_Editor(effect);
}
