// ZT_Wid_Pal: a level display, rows of segments that light like lamps. Its look is a
// template picture in which one byte of each segment pixel holds the segment's number and
// the other bytes a key naming the meter; one template carries several meters, each
// described by a ZT_Wid_Pal_Line that the application owns. The widget acts on one line at a
// time ("ln" or m_ln), and a level change repaints only the segments between the old and
// the new level.
//
// Threads: `level` writes the picture without the window's paint lock, so that a thread other
// than the one that paints may feed the display (a command's "level"; the application itself
// feeds it on the editor's thread). Pixels, the current line and a line's level are
// therefore accessed atomically; a paint at that moment may show a meter partly at its old
// level. One thread at a time feeds a widget's levels.
#pragma once

#include "Wid_Pic.h"

#include <atomic>
#include <cstdint>

// One meter of a level display: colours, segment range, red threshold, last level and the
// box of each segment's pixels in the template. Plain record of the application.
struct ZT_API ZT_Wid_Pal_Line {
    struct Box {
        std::int32_t minX, minY, maxX, maxY; // inclusive; empty while min > max
    };

    std::uint32_t bg = 0;               // unlit segment, 0xAARRGGBB
    std::uint32_t cg = 0;               // the key: a segment pixel with byte ch and alpha cleared
    std::uint32_t fg = 0;               // lit segment below the red threshold
    std::uint32_t rg = 0;               // lit segment at or above it
    std::int32_t ch = 0;                // byte holding the segment number: 0 blue, 1 green, 2 red
    std::atomic<float> level{0.0f};     // the level last shown, normally 0 … 1
    float rl = 0.0f;                    // red threshold, a fraction of the segment range
    std::int32_t mn = 0, mx = 0;        // lowest and highest segment number
    std::atomic<std::uint8_t> ready{0}; // the boxes are built
    Box boxes[256];                     // by segment number

    ZT_Wid_Pal_Line();
};

class ZT_API ZT_Wid_Pal : public ZT_Wid_Pic {
public:
    ZT_Pic<ZT_Pix_A32> templ;                    // points into the resource; read only
    std::atomic<ZT_Wid_Pal_Line*> line{nullptr}; // the current line, not owned

    // Draws a snapshot of the part of the picture it blends, read pixel by pixel atomically.
    void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) override;

    // Shows level v on the current line; without one nothing happens. The first call on a
    // line builds its boxes and clears its meter (one repaint, whatever the flag). With
    // noRepaint false the widget asks its window for a repaint afterwards.
    void level(float v, bool noRepaint);

    // "res": maps the template and copies it into the picture; no resize, no repaint.
    static ZT_value m_res(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_ln(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_mn(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_mx(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_rl(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_bg(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_fg(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_rg(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_cg(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_ch(ZT_Wid_Pal& self, ZT_value v);
    static ZT_value m_level(ZT_Wid_Pal& self, ZT_value v);
    static const ZT_Row params[];

private:
    ZT_Pic<ZT_Pix_A32> shown; // the snapshot draw blends; used under the paint lock only
    void build(ZT_Wid_Pal_Line& ln);
    void paintSegment(const ZT_Wid_Pal_Line& ln, std::int32_t idx, std::uint32_t colour);
};
