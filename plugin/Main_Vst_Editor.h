// The editor binding of the effect: puts the application's widgets on a framework window
// inside the host's window while the host's editor is open (editor_win32.cpp: a Win32 child
// window; editor_x11.cpp: an X11 one).
#pragma once

#include "AEffEditor.h"

class ZT_Main_Vst;

// What every platform's editor shares: the effect it was made for, and the editor's
// rectangle, which the host asks for before and after open.
class ZT_Main_Vst_Editor_Base : public AEffEditor {
public:
    explicit ZT_Main_Vst_Editor_Base(ZT_Main_Vst* effect);

    // The application's size at (0, 0); one rectangle shared by every instance, filled on
    // each request.
    bool getRect(ERect** place) override;

protected:
    ZT_Main_Vst& vst();
};

// The editor for the effect, owned by the caller, or null where the platform has none.
AEffEditor* ZT_make_editor(ZT_Main_Vst* effect);
