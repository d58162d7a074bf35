#include "Wid_Text.h"

#include "Win.h"

#include <windows.h>

ZT_Wid_Text_Win32::~ZT_Wid_Text_Win32() {
    // A font still selected into a device context cannot be deleted; the picture deletes
    // the device context itself afterwards.
    if (picture.dc) SelectObject(picture.dc, GetStockObject(SYSTEM_FONT));
    if (fontHandle) DeleteObject(fontHandle);
}

void ZT_Wid_Text_Win32::update() {
    if (!beginRender()) return;
    HDC dc = picture.dc;
    if (!dc) {
        dc = CreateCompatibleDC(window->tile.dc);
        if (!dc) return finishRender();
        SetMapMode(dc, MM_TEXT);
        SelectObject(dc, picture.bitmap);
        picture.dc = dc;
    }
    if (fontHandle) SelectObject(dc, fontHandle);
    SetBkColor(dc, background);
    SetTextColor(dc, color);
    RECT r{0, 0, width, height};
    const UINT align = horz == 0 ? DT_CENTER : horz < 0 ? DT_LEFT : DT_RIGHT;
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | align);
    // GDI may batch its drawing: the pixels are read straight from the section next.
    GdiFlush();
    finishRender();
}

void ZT_Wid_Text_Win32::fontChanged() {
    if (!wantsFont()) return;
    HFONT made = CreateFontA(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, face());
    if (!made) return; // the previous font stays; no report
    // The old font may be selected into the device context: put the new one in first.
    if (picture.dc) SelectObject(picture.dc, made);
    if (fontHandle) DeleteObject(fontHandle);
    fontHandle = made;
    ++fontBuilds;
}
