// The editor binding of the effect: puts the application's widgets on a framework window
// inside the host's window while the host's editor is open (editor_win32.cpp: a Win32 child
// window; editor_x11.cpp: an X11 one).
#pragma once

class AEffEditor;
class ZT_Main_Vst;

// The editor for the effect, owned by the caller, or null where the platform has none.
AEffEditor* ZT_make_editor(ZT_Main_Vst* effect);
