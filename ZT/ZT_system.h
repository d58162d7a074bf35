// The few services that portable code needs from the system, defined once per platform
// (ZT/platform/<name>/system.cpp). Each has a hook so that tests never block on a window.
#pragma once

#include <cstddef>

// Shows a modal message box with one OK button and no owner; returns its answer (1 for OK).
// Where there is no window system the text goes to standard error.
int ZT_sys_message_box(const char* text, const char* caption);

// When set, every message box goes to the hook instead of the screen.
using ZT_Message_Hook = int (*)(const char* text, const char* caption);
void ZT_set_message_hook(ZT_Message_Hook hook);
// The box as the portable code shows it: through the hook when one is set.
int ZT_show_message(const char* text, const char* caption);
// The same with an error icon: the box of a failed user action.
int ZT_sys_error_box(const char* text, const char* caption);
int ZT_show_error(const char* text, const char* caption);

// Puts the file `from` in the place of `to` in one step, replacing an existing file; when it
// fails, `to` is left as it was.
bool ZT_sys_replace_file(const char* from, const char* to);

// Outcome of finding a module resource, one value per failure the lookup reports.
enum class ZT_Res_Status { found, not_found, cannot_load, cannot_lock };

// Finds the resource of the given type and name (both compared without case) in the
// library's own module.
ZT_Res_Status ZT_sys_find_resource(const char* type, const char* name, const unsigned char** data,
                                   std::size_t* size);

// When set, every resource lookup goes to the hook instead of the module.
using ZT_Resource_Hook = ZT_Res_Status (*)(const char* type, const char* name,
                                           const unsigned char** data, std::size_t* size);
void ZT_set_resource_hook(ZT_Resource_Hook hook);

// Where resources are not part of the module format, each binary links a generated table of
// them (cmake/ZTResources.cmake), closed by a row with a null name.
struct ZT_Res_Entry {
    const char* type;
    const char* name;
    const unsigned char* data;
    unsigned size;
};

// When set, every file dialog goes to the hook instead of the screen. `request` is the
// platform's parameter block for this call (the OPENFILENAMEA on Windows, a
// ZT_Dlg_File_Posix::Request elsewhere); `path` is the dialog's own buffer of `capacity`
// characters, holding the last path. The hook writes the chosen path (zero-terminated) and
// answers true, or answers false for a cancel.
using ZT_File_Dialog_Hook = bool (*)(bool save, const void* request, char* path,
                                     std::size_t capacity);
void ZT_set_file_dialog_hook(ZT_File_Dialog_Hook hook);
// The hook now set, or null.
ZT_File_Dialog_Hook ZT_file_dialog_hook();
