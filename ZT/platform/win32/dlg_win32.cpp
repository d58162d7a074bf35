#include "Dlg.h"

#include "ZT_system.h"
#include "win_win32.h"

#include <new>
#include <windows.h>

#include <commdlg.h>

static_assert(sizeof(OPENFILENAMEA) == ZT_Dlg_File_Win32::requestSize,
              "the request must be the full OPENFILENAMEA");
static_assert(sizeof(OPENFILENAMEA) == (sizeof(void*) == 4 ? 88 : 152));
static_assert(alignof(OPENFILENAMEA) <= alignof(void*));

namespace {

OPENFILENAMEA& request_of(unsigned char* bytes) {
    return *std::launder(reinterpret_cast<OPENFILENAMEA*>(bytes));
}

// The host's window that contains the editor; none while the editor is hidden or when the
// owner is not a system window (an in-memory one).
HWND host_window(ZT_Win* owner) {
    auto* win = dynamic_cast<ZT_Win_Win32*>(owner);
    return win ? win->parent : nullptr;
}

} // namespace

ZT_Dlg_File_Win32::ZT_Dlg_File_Win32(ZT_Win* o, const char* f) : ZT_Dlg_File_Base(o, f) {
    // Value-initialised: every field not named here (custom filter, file title, offsets,
    // hook, template, reserved fields, FlagsEx) is zero.
    OPENFILENAMEA* r = new (request) OPENFILENAMEA{};
    r->lStructSize = sizeof(OPENFILENAMEA);
    r->hInstance = GetModuleHandleA(nullptr);
    r->lpstrFilter = filter;
    r->lpstrFile = path;
    r->nMaxFile = DWORD(pathCapacity);
    r->lpstrInitialDir = ".";
    r->lpstrTitle = "File preset";
    r->lpstrDefExt = "bin";
}

const char* ZT_Dlg_File_Win32::open() {
    return show(false);
}

const char* ZT_Dlg_File_Win32::save() {
    return show(true);
}

const char* ZT_Dlg_File_Win32::show(bool save) {
    OPENFILENAMEA& r = request_of(request);
    r.hwndOwner = host_window(owner);
    r.Flags =
        save ? OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT : OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    bool chosen;
    if (ZT_File_Dialog_Hook hook = ZT_file_dialog_hook())
        chosen = hook(save, &r, path, sizeof path);
    else
        chosen = (save ? GetSaveFileNameA(&r) : GetOpenFileNameA(&r)) != FALSE;
    return chosen ? path : nullptr;
}
