// The text widget: one line of text (the product title, the values under the knobs),
// rendered into the widget's own picture, which from then on is blended like any picture
// widget. Every pixel that the text touched is opaque, everything else transparent.
// Rendering is expensive next to blending, so the picture stays as rendered until it is
// asked for again: by `update` (and so `invalidate`), or by a paint that finds a text
// pointer other than the one last rendered.
//
// ZT_Wid_Text_Base holds the settings and the parameters; the platform renders (GDI in
// ZT_Wid_Text_Win32, FreeType in ZT_Wid_Text_Ft), and ZT_Wid_Text, the class that the
// command "ZT_Wid_Text" creates, takes the platform's renderer as its base through
// text_platform.h and adds nothing.
//
// Texts. A word of a command lives only while its parameter runs, and a "%s" argument is
// the caller's own buffer, which the application rewrites in place (and passes again). So
// the widget keeps both: the pointer it was given, as the identity of the text (compared,
// never read), and a copy of the characters, which is what is rendered and what a query
// answers. Passing the same pointer again refreshes the copy but is not a new text: the
// old rendering stays until `update`. A different pointer is a new text, rendered at the
// next paint.
#pragma once

#include "Wid_Pic.h"

#include <cstddef>
#include <cstdint>

class ZT_API ZT_Wid_Text_Base : public ZT_Wid_Pic {
public:
    // Room for one line, the zero included; a longer text is cut (a widget shows far less).
    static constexpr std::size_t textRoom = 256;
    // Room for a face name; GDI itself reads at most 31 characters.
    static constexpr std::size_t fontRoom = 64;

    const char* textGiven;           // identity of the text: the pointer given last
    char text[textRoom];             // the characters of the text given last; shown
    std::uint32_t color = 0xFFFFFF;  // text colour, a Win32 colour reference 0x00BBGGRR
    std::uint32_t background = 0;    // black: what the text is smoothed toward; no parameter
    const char* fontGiven = nullptr; // identity of the face name; none until "font"
    char font[fontRoom] = {};        // the face name given last
    std::int32_t size = 0;           // character height in pixels; 0: no font is built
    std::int32_t horz = 0;           // 0 centred, negative left, positive right
    std::uint8_t bold = 0;           // 1 bold, 0 normal
    std::int32_t fontBuilds = 0;     // fonts the platform has built so far (tests read it)
    const char* lastText = nullptr;  // identity of the text of the last rendering

    ZT_Wid_Text_Base();

    // A text other than the one last rendered is rendered first (`update`); then the
    // picture is blended as by a picture widget.
    void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) override;
    // Builds the font from font, size and bold (the platform); nothing here.
    virtual void fontChanged() {}

    // The face name, or none before "font" gave one.
    const char* face() const { return fontGiven ? font : nullptr; }

    static ZT_value m_text(ZT_Wid_Text_Base& self, ZT_value v);
    static ZT_value m_color(ZT_Wid_Text_Base& self, ZT_value v);
    static ZT_value m_font(ZT_Wid_Text_Base& self, ZT_value v);
    static ZT_value m_size(ZT_Wid_Text_Base& self, ZT_value v);
    static ZT_value m_horz(ZT_Wid_Text_Base& self, ZT_value v);
    static ZT_value m_bold(ZT_Wid_Text_Base& self, ZT_value v);

protected:
    // Whether the settings name a font to build: a face name and a size other than 0.
    bool wantsFont() const { return face() && size != 0; }
    // The first steps of every rendering: false (nothing to do) while the widget is not
    // attached or has no area; otherwise the picture has the widget's size and every pixel
    // is 0, and the caller draws the text and ends with finishRender.
    bool beginRender();
    // The last step: every pixel whose colour is not black becomes opaque, keeping its
    // colour; every other pixel becomes fully transparent black. The text is then the one
    // last rendered.
    void finishRender();
};

#define ZT_WID_TEXT_BASE_DECLARED
#include "text_platform.h" // ZT_Wid_Text_Platform, the platform's renderer

class ZT_API ZT_Wid_Text : public ZT_Wid_Text_Platform {
public:
    static const ZT_Row params[];
};
