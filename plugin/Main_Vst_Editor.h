// The editor binding of the effect: puts the application's widgets on a framework window
// inside the host's window while the host's editor is open. Where the platform has no such
// window yet there is no binding, and hosts show their own controls for the parameters.
#pragma once

class AEffEditor;
class ZT_Main_Vst;

// The editor for the effect, owned by the caller, or null where the platform has none.
AEffEditor* ZT_make_editor(ZT_Main_Vst* effect);
