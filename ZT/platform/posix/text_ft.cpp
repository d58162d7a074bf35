#include "Wid_Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <mutex>

// The two faces, linked in from the committed font files (ZT_FONT_DIR, given by the build).
#define ZT_FONT_FILE(sym, file)                                                                    \
    __asm__(".pushsection .rodata\n"                                                               \
            ".balign 16\n"                                                                         \
            ".hidden " #sym "\n"                                                                   \
            ".globl " #sym "\n" #sym ":\n"                                                         \
            ".incbin \"" ZT_FONT_DIR "/" file "\"\n"                                               \
            ".hidden " #sym "_end\n"                                                               \
            ".globl " #sym "_end\n" #sym "_end:\n"                                                 \
            ".byte 0\n"                                                                            \
            ".popsection\n")
ZT_FONT_FILE(zt_font_sans, "DejaVuSans.ttf");
ZT_FONT_FILE(zt_font_sans_bold, "DejaVuSans-Bold.ttf");
extern "C" const unsigned char zt_font_sans[], zt_font_sans_end[];
extern "C" const unsigned char zt_font_sans_bold[], zt_font_sans_bold_end[];

namespace {

// FreeType lets faces of one library be made and released only one at a time, while
// glyphs of different faces may be loaded at once: so the library and the count of its
// faces are guarded, rendering is not.
std::mutex library_lock;
FT_Library library = nullptr;
int faces_open = 0;

FT_Face open_face(bool bold) {
    const unsigned char* data = bold ? zt_font_sans_bold : zt_font_sans;
    const unsigned char* end = bold ? zt_font_sans_bold_end : zt_font_sans_end;
    std::lock_guard<std::mutex> hold(library_lock);
    if (!library && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return nullptr;
    }
    FT_Face f = nullptr;
    if (FT_New_Memory_Face(library, data, FT_Long(end - data), 0, &f) != 0) f = nullptr;
    if (f) ++faces_open;
    if (faces_open == 0) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
    return f;
}

void close_face(FT_Face f) {
    std::lock_guard<std::mutex> hold(library_lock);
    FT_Done_Face(f);
    if (--faces_open == 0) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
}

// Sets the face to a GDI height: negative the em in pixels, positive the line cell.
bool set_height(FT_Face f, std::int32_t h) {
    FT_Size_RequestRec req{};
    req.type = h < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = FT_Long(h < 0 ? -h : h) * 64; // 26.6 pixels
    return FT_Request_Size(f, &req) == 0;
}

// Whole pixels from a 26.6 value, rounded up (the hinted metrics are whole already).
std::int32_t ceil_px(FT_Pos v) {
    return std::int32_t((v + 63) >> 6);
}

// The horizontal advance of the glyph loaded in g, in whole pixels, rounded.
std::int32_t advance_px(FT_GlyphSlot g) {
    return std::int32_t((g->advance.x + 32) >> 6);
}

// The width of a line: the advances of its characters' glyphs, 0 for one without a glyph.
std::int32_t extent_of(FT_Face f, const unsigned char* chars) {
    std::int32_t extent = 0;
    for (const unsigned char* c = chars; *c; ++c)
        if (FT_Load_Char(f, *c, FT_LOAD_DEFAULT) == 0) extent += advance_px(f->glyph);
    return extent;
}

// One channel of colour c over background bg with coverage a (0 … 255), rounded.
std::uint8_t over(std::uint32_t bg, std::uint32_t c, std::uint32_t a) {
    return std::uint8_t((bg * (255 - a) + c * a + 127) / 255);
}

} // namespace

ZT_Wid_Text_Ft::~ZT_Wid_Text_Ft() {
    if (ftFace) close_face(ftFace);
}

void ZT_Wid_Text_Ft::fontChanged() {
    if (!wantsFont()) return;
    if (size < -largest || size > largest) return; // no such font: the previous one stays
    fontHeight = -size;
    fontBold = bold;
    ++fontBuilds;
}

void ZT_Wid_Text_Ft::update() {
    if (!beginRender()) return;
    if (selectFace()) {
        drawLine();
        colourCoverage();
    }
    finishRender();
}

// The face of the font in use, loaded when it is not the one the widget already has, and
// set to the font's height when it is not set to it already.
bool ZT_Wid_Text_Ft::selectFace() {
    if (!ftFace || ftFaceBold != fontBold) {
        if (ftFace) close_face(ftFace);
        ftFace = open_face(fontBold != 0);
        ftFaceBold = ftFace ? fontBold : -1;
        ftFaceHeight = 0;
        if (!ftFace) return false;
    }
    if (ftFaceHeight == fontHeight) return true;
    ftFaceHeight = set_height(ftFace, fontHeight) ? fontHeight : 0;
    return ftFaceHeight != 0;
}

// Draws the coverage of the line into the alpha bytes: the cell of the line centred in the
// widget, the line placed by horz, as GDI's single-line, vertically centred text.
void ZT_Wid_Text_Ft::drawLine() {
    const FT_Size_Metrics& m = ftFace->size->metrics;
    const std::int32_t ascent = ceil_px(m.ascender), descent = ceil_px(-m.descender);
    const std::int32_t baseline = (height - (ascent + descent)) / 2 + ascent;
    const auto* chars = reinterpret_cast<const unsigned char*>(text);
    // A line placed on the left starts at 0, whatever its width.
    const std::int32_t extent = horz < 0 ? 0 : extent_of(ftFace, chars);
    std::int32_t pen = horz == 0 ? (width - extent) / 2 : horz < 0 ? 0 : width - extent;
    for (const unsigned char* c = chars; *c; ++c) {
        if (FT_Load_Char(ftFace, *c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = ftFace->glyph;
        blitGlyph(pen + g->bitmap_left, baseline - g->bitmap_top);
        pen += advance_px(g);
    }
}

// Puts the rendered glyph's coverage with its top-left corner at (x, y), clipped to the
// picture; where glyphs overlap, the larger coverage counts.
void ZT_Wid_Text_Ft::blitGlyph(std::int32_t x, std::int32_t y) {
    const FT_Bitmap& b = ftFace->glyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    for (std::int32_t row = 0; row < std::int32_t(b.rows); ++row) {
        const std::int32_t py = y + row;
        if (py < 0 || py >= picture.height) continue;
        const unsigned char* src = b.buffer + std::ptrdiff_t(row) * b.pitch;
        ZT_Pix_A32* dst = picture.row(py);
        for (std::int32_t col = 0; col < std::int32_t(b.width); ++col) {
            const std::int32_t px = x + col;
            if (px < 0 || px >= picture.width) continue;
            if (src[col] > dst[px].a) dst[px].a = src[col];
        }
    }
}

// Turns the coverage in the alpha bytes into the colour mixed over the background; the
// alpha is then left to finishRender, which decides by the colour alone.
void ZT_Wid_Text_Ft::colourCoverage() {
    const std::uint32_t cr = color & 0xFF, cg = color >> 8 & 0xFF, cb = color >> 16 & 0xFF;
    const std::uint32_t br = background & 0xFF, bgg = background >> 8 & 0xFF,
                        bb = background >> 16 & 0xFF;
    const std::size_t n = std::size_t(picture.width) * std::size_t(picture.height);
    for (std::size_t i = 0; i < n; ++i) {
        ZT_Pix_A32& p = picture.pixels[i];
        if (p.a == 0) continue;
        p = {over(bb, cb, p.a), over(bgg, cg, p.a), over(br, cr, p.a), 0};
    }
}
