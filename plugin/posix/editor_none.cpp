// Without a window of the framework for this platform's hosts there is no editor binding:
// the effect registers none, and hosts show their own controls for the parameters.
#include "Main_Vst_Editor.h"

AEffEditor* ZT_make_editor(ZT_Main_Vst*) {
    return nullptr;
}
