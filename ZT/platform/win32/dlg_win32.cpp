#include "Dlg.h"

#include "ZT_lock.h"
#include "ZT_system.h"
#include "win_win32.h"

#include <mutex>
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

// The two dialogs of comdlg32, found when a dialog is first shown rather than imported: an
// import would load comdlg32 with every load of the module, and with it the print spooler,
// which keeps a handle of its own after each unload (under Wine). Once loaded, comdlg32 is
// pinned for the rest of the process and never freed: a dialog brings shell32, COM and shell
// extensions with worker threads that outlive it and may call into it after the module is
// gone; and a host that has shown a file dialog of its own keeps it loaded anyway.
using File_Dialog = BOOL(WINAPI*)(LPOPENFILENAMEA);
struct Common_Dialogs {
    File_Dialog open = nullptr, save = nullptr;
};

constinit ZT_Lock dialogs_lock; // guards the fields below; a dialog may be shown on any thread
Common_Dialogs dialogs;
bool dialogs_tried = false; // one attempt per load of the module; a failure stays a failure

template <class F> F entry_of(HMODULE library, const char* name) {
    // The entry's real type is the one named by the caller: the cast through the generic
    // pointer only undoes GetProcAddress's.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The dialogs, or null when comdlg32 or one of its entries is missing.
const Common_Dialogs* common_dialogs() {
    std::lock_guard<ZT_Lock> hold(dialogs_lock);
    if (!dialogs_tried) {
        dialogs_tried = true;
        if (HMODULE library = LoadLibraryA("comdlg32.dll")) {
            HMODULE pinned = nullptr;
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "comdlg32.dll", &pinned);
            dialogs.open = entry_of<File_Dialog>(library, "GetOpenFileNameA");
            dialogs.save = entry_of<File_Dialog>(library, "GetSaveFileNameA");
        }
    }
    return dialogs.open && dialogs.save ? &dialogs : nullptr;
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
    else if (const Common_Dialogs* d = common_dialogs())
        chosen = (save ? d->save(&r) : d->open(&r)) != FALSE;
    else
        chosen = false; // no dialog to show: as if the user cancelled
    return chosen ? path : nullptr;
}
