// ZT_Dlg_File_Win32: the file dialog as the system's common Open and Save As dialogs, owned
// by the host's window that contains the editor. One request block serves both dialogs and
// is kept between calls, so the path and the filter the user last chose are offered again.
//
// Part of Dlg.h, which includes it after ZT_Dlg_File_Base: include Dlg.h. The request is
// kept as bytes of the size and alignment of OPENFILENAMEA, so that this header needs no
// <windows.h>; dlg_win32.cpp checks both.
#pragma once

#include <cstddef>

class ZT_API ZT_Dlg_File_Win32 : public ZT_Dlg_File_Base {
public:
    // OPENFILENAMEA with its trailing reserved and FlagsEx fields: 88 bytes on 32-bit
    // Windows, 152 on 64-bit (pointer-sized fields and their padding).
    static constexpr std::size_t requestSize = sizeof(void*) == 4 ? 88 : 152;

    // The parameter block of both dialogs, filled once by the constructor; the owner and the
    // flags are set at each call, and the dialog's own updates are kept.
    alignas(void*) unsigned char request[requestSize];
    char path[pathCapacity] = {}; // the last path chosen; empty at first

    // The request points into the object itself.
    ZT_Dlg_File_Win32(const ZT_Dlg_File_Win32&) = delete;
    ZT_Dlg_File_Win32& operator=(const ZT_Dlg_File_Win32&) = delete;

    const char* open() override;
    const char* save() override;

protected:
    ZT_Dlg_File_Win32(ZT_Win* owner, const char* filter);

private:
    const char* show(bool save);
};
