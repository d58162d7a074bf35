// The file dialog: asks the user for the path of a file to open or to save, in a modal
// dialog owned by the editor's window. One object lives as long as the application and
// remembers the last path chosen, which it offers again the next time.
//
// ZT_Dlg_File is the class to use; its base, the platform's dialog, is chosen by
// dlg_platform.h (the common dialogs on Windows, zenity or kdialog elsewhere). Tests answer
// the dialog through ZT_set_file_dialog_hook (ZT_system.h).
#pragma once

#include "ZT_api.h"

#include <cstddef>

class ZT_Win;

class ZT_API ZT_Dlg {
public:
    ZT_Win* owner = nullptr; // the editor window, not owned; null until the editor exists
};

class ZT_API ZT_Dlg_File_Base : public ZT_Dlg {
public:
    static constexpr std::size_t pathCapacity = 4096; // characters of a path, with its zero

    // The file types offered: pairs of zero-terminated texts (description, pattern; several
    // patterns separated by ';'), ended by an empty text. Held by reference.
    const char* filter = nullptr;

    // Show the Open or the Save As dialog; each answers the object's own path buffer holding
    // the chosen path, valid until the next call, or null when the user cancelled or the
    // dialog failed.
    virtual const char* open() = 0;
    virtual const char* save() = 0;

protected:
    ZT_Dlg_File_Base(ZT_Win* owner, const char* filter);
    // Not deleted through this class: the object is held by value.
    ~ZT_Dlg_File_Base() = default;
};

// The platform's dialog, ZT_Dlg_File_Platform, derived from ZT_Dlg_File_Base.
#include "dlg_platform.h"

class ZT_API ZT_Dlg_File : public ZT_Dlg_File_Platform {
public:
    ZT_Dlg_File(ZT_Win* owner, const char* filter);
};
