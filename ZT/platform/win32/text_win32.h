// ZT_Wid_Text_Win32: the text widget rendered through GDI. The text is drawn into the
// widget's DIB section picture through a memory device context of its own, made at the
// first rendering, in the font built from font, size and bold (or the device context's
// default font while none is built). The handles are declared as the incomplete types
// <windows.h> gives them, so that this header needs none of it.
//
// Included through Wid_Text.h, which declares the base first.
#pragma once

#ifndef ZT_WID_TEXT_BASE_DECLARED
#error "text_win32.h is included through Wid_Text.h"
#endif

struct HFONT__;

class ZT_API ZT_Wid_Text_Win32 : public ZT_Wid_Text_Base {
public:
    HFONT__* fontHandle = nullptr; // the font built last; null while none is

    ~ZT_Wid_Text_Win32() override;

    // Renders the text into the picture while attached; nothing otherwise.
    void update() override;
    // Creates the font when a face name is set and size is not 0; a font that cannot be
    // created leaves the previous one in use.
    void fontChanged() override;
};
