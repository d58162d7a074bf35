// The editor binding on Windows: a framework window shown as a child of the host's editor
// window, carrying the application's widgets while the editor is open.
#include "Main_Vst.h"
#include "Main_Vst_Editor.h"
#include "win_win32.h"

#include <windows.h>

namespace {

// Holds the window's paint lock for its life. The host's audio thread paints into the window
// while the editor is open (the level display that processing feeds, knobs that host
// parameter changes turn): widgets join and leave the window's cells, and its child window
// and tile come and go, only while no such paint walks them. A paint holds the lock for one
// repaint only, so the wait is short.
class Paint_Hold {
public:
    explicit Paint_Hold(ZT_Win_Win32& w) : lock(static_cast<HANDLE>(w.paintLock)) {
        held = lock && WaitForSingleObject(lock, INFINITE) != WAIT_FAILED;
    }
    ~Paint_Hold() {
        if (held) ReleaseMutex(lock);
    }
    Paint_Hold(const Paint_Hold&) = delete;
    Paint_Hold& operator=(const Paint_Hold&) = delete;

private:
    HANDLE lock;
    bool held = false;
};

class ZT_Main_Vst_Editor : public AEffEditor {
public:
    explicit ZT_Main_Vst_Editor(ZT_Main_Vst* effect)
        : AEffEditor(effect), vst(effect),
          window(effect->application.width, effect->application.height) {}

    // An editor still open goes as a closed one; the window's destructor then has nothing
    // left to remove.
    ~ZT_Main_Vst_Editor() override { close(); }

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
        {
            Paint_Hold hold(window);
            window.hwnd(host);
            vst->application.attachWindow(&window);
        }
        window.redraw({0, 0, window.width, window.height});
        return true;
    }

    void close() override {
        Paint_Hold hold(window);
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
