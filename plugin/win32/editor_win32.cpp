// The editor binding on Windows: a framework window shown as a child of the host's editor
// window, carrying the application's widgets while the editor is open.
#include "Main_Vst.h"
#include "Main_Vst_Editor.h"
#include "win_win32.h"

#include <windows.h>

namespace {

class ZT_Main_Vst_Editor : public AEffEditor {
public:
    explicit ZT_Main_Vst_Editor(ZT_Main_Vst* effect)
        : AEffEditor(effect), vst(effect),
          window(effect->application.width, effect->application.height) {}

    // The window's destructor removes the child window and detaches what is still attached.
    ~ZT_Main_Vst_Editor() override = default;

    bool getRect(ERect** place) override {
        // One rectangle shared by every instance, filled on each request.
        static ERect rect;
        rect.top = 0;
        rect.left = 0;
        rect.bottom = static_cast<std::int16_t>(vst->application.height);
        rect.right = static_cast<std::int16_t>(vst->application.width);
        if (place) *place = &rect;
        return true;
    }

    bool open(void* parent) override {
        HWND host = static_cast<HWND>(parent);
        // The host's window takes the editor's size at its current place.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (host && GetWindowPlacement(host, &placement))
            SetWindowPos(host, nullptr, placement.rcNormalPosition.left,
                         placement.rcNormalPosition.top, vst->application.width,
                         vst->application.height, 0);
        window.hwnd(host);
        vst->application.attachWindow(&window);
        window.redraw({0, 0, window.width, window.height});
        return true;
    }

    void close() override {
        vst->application.detachWindow();
        window.hwnd(nullptr);
    }

    // The system window field stays empty: the framework window keeps the host's window.
    bool isOpen() override { return false; }

private:
    ZT_Main_Vst* vst;
    ZT_Win_Win32 window;
};

static_assert(sizeof(WINDOWPLACEMENT) == 44, "the placement record of the Win32 interface");

} // namespace

AEffEditor* ZT_make_editor(ZT_Main_Vst* effect) {
    return new ZT_Main_Vst_Editor(effect);
}
