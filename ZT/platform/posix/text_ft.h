// ZT_Wid_Text_Ft: the text widget rendered through FreeType, for platforms without GDI.
// It follows GDI's rules: a black background, every pixel the text touches opaque with its
// colour mixed toward black by its coverage (as smoothed GDI text is), everything else
// transparent; the line's cell centred vertically and placed by "horz"; clipped to the
// widget. Every face name maps to DejaVu Sans, regular or bold, whose files are linked into
// the framework, so that no font needs to be installed.
//
// Heights are read as GDI reads a font's height -size: "size" n > 0 asks for characters of
// n pixels (the em), n < 0 for a line cell (ascent plus descent) of -n pixels; without a
// font built, the line cell is `defaultCell` pixels, like GDI's default font.
//
// Threads: the faces of all widgets come from one FreeType library, which is made with the
// first face and freed with the last; faces are made and released under one lock, and each
// widget renders only through its own face. FreeType types are declared incomplete, so that
// this header needs none of FreeType's.
//
// Included through Wid_Text.h, which declares the base first.
#pragma once

#ifndef ZT_WID_TEXT_BASE_DECLARED
#error "text_ft.h is included through Wid_Text.h"
#endif

struct FT_FaceRec_;

class ZT_API ZT_Wid_Text_Ft : public ZT_Wid_Text_Base {
public:
    static constexpr std::int32_t defaultCell = 13; // line cell of the default font, pixels
    static constexpr std::int32_t largest = 1024;   // the largest height a font can have

    // The font built last, as GDI's height (-size) and weight; the default font until one
    // is built.
    std::int32_t fontHeight = defaultCell;
    std::uint8_t fontBold = 0;
    FT_FaceRec_* ftFace = nullptr; // the face rendered with, loaded at the first rendering
    std::int32_t ftFaceBold = -1;  // which face ftFace is: 0 regular, 1 bold
    std::int32_t ftFaceHeight = 0; // the height ftFace is set to, as fontHeight; 0 not set

    ~ZT_Wid_Text_Ft() override;

    // Renders the text into the picture while attached; nothing otherwise.
    void update() override;
    // Takes font, size and bold as the font when a face name is set and size is not 0; a
    // height beyond `largest` makes no font, and the previous one stays in use.
    void fontChanged() override;

private:
    bool selectFace();
    void drawLine();
    void blitGlyph(std::int32_t x, std::int32_t y);
    void colourCoverage();
};
