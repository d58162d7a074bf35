/*
 * Keeps one dialog hook for the whole process, exchanged atomically between threads, and
 * constructs the dialog's base.
 */
#include "Dlg.h"

#include "ZT_system.h"

#include <atomic>

namespace {
std::atomic<ZT_File_Dialog_Hook> file_dialog_hook{nullptr};
} // namespace

void ZT_set_file_dialog_hook(ZT_File_Dialog_Hook hook) {
    file_dialog_hook.store(hook);
}
ZT_File_Dialog_Hook ZT_file_dialog_hook() {
    return file_dialog_hook.load();
}

ZT_Dlg_File_Base::ZT_Dlg_File_Base(ZT_Win* o, const char* f) : filter(f) {
    // Assigned in the body because an initializer list cannot name a member inherited from ZT_Dlg.
    owner = o;
}

ZT_Dlg_File::ZT_Dlg_File(ZT_Win* o, const char* f) : ZT_Dlg_File_Platform(o, f) {}
