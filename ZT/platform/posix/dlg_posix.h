// ZT_Dlg_File_Posix: the file dialog on a desktop without our own window system: the Open
// and Save As dialogs of zenity, or of kdialog when zenity is not installed, each run as a
// program (never through a shell) that prints the chosen path. As the system dialogs do, it
// offers the last path again, gives a name saved without extension the default extension,
// and asks before an existing file is replaced.
//
// Part of Dlg.h, which includes it after ZT_Dlg_File_Base: include Dlg.h.
#pragma once

class ZT_API ZT_Dlg_File_Posix : public ZT_Dlg_File_Base {
public:
    // What the dialog asks; a test hook receives it as its request.
    struct Request {
        const char* title = "File preset";
        const char* initialDir = "."; // where the first dialog opens
        const char* defExt = "bin";   // given to a name saved without extension
        const char* filter = nullptr; // the object's filter
        bool save = false;            // the dialog of this call
    };

    Request request;
    char path[pathCapacity] = {}; // the last path chosen; empty at first

    const char* open() override;
    const char* save() override;

protected:
    ZT_Dlg_File_Posix(ZT_Win* owner, const char* filter);

private:
    const char* show(bool save);
};
