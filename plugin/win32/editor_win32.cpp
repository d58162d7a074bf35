// The editor binding on Windows: a framework window shown as a child of the host's editor
// window, carrying the application's widgets while the editor is open.
#include "Main_Vst.h"
#include "Main_Vst_Editor.h"
#include "win_win32.h"

#include <windows.h>

namespace {

class ZT_Main_Vst_Editor : public ZT_Main_Vst_Editor_Base {
public:
    explicit ZT_Main_Vst_Editor(ZT_Main_Vst* effect)
        : ZT_Main_Vst_Editor_Base(effect),
          window(effect->application.width, effect->application.height) {}

    // An editor still open goes as a closed one; the window's destructor then has nothing
    // left to remove.
    ~ZT_Main_Vst_Editor() override { close(); }

    bool open(void* parent) override {
        HWND host = static_cast<HWND>(parent);
        // The host's window takes the editor's size at its current place.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (host && GetWindowPlacement(host, &placement))
            SetWindowPos(host, nullptr, placement.rcNormalPosition.left,
                         placement.rcNormalPosition.top, vst().application.width,
                         vst().application.height, 0);
        window.hwnd(host);
        vst().application.attachWindow(&window);
        window.redraw({0, 0, window.width, window.height});
        return true;
    }

    void close() override {
        vst().application.detachWindow();
        window.hwnd(nullptr);
    }

    // The host's idle: what changed elsewhere shows (the window's timer does the same for
    // hosts that send no idle).
    void idle() override { vst().application.updateEditor(); }

private:
    ZT_Win_Win32 window;
};

static_assert(sizeof(WINDOWPLACEMENT) == 44, "the placement record of the Win32 interface");

} // namespace

AEffEditor* ZT_make_editor(ZT_Main_Vst* effect) {
    return new ZT_Main_Vst_Editor(effect);
}
