/*
 * Measures and draws text by stroking polylines. glyph turns a character into an advance and lines
 * in grid units, with curves flattened to short chords; art_text scales these to canvas pixels and
 * fills the canvas once per glyph, using the distance to the nearest segment. art_text_width adds
 * up the same advances, so a caption can be centred before it is drawn.
 */
#include "font.h"

#include <algorithm>
#include <vector>

namespace {

struct Pt {
    float x, y;
};
using Line = std::vector<Pt>;
struct Glyph {
    float advance;
    std::vector<Line> lines;
};

// Points of an ellipse arc, angles in degrees, 0 pointing right, growing clockwise (y down).
Line arc(float cx, float cy, float rx, float ry, float from, float to) {
    Line l;
    // One chord per 12 degrees, at least 4: a full circle gets 30. The loop includes both ends,
    // and a `to` below `from` simply runs the arc the other way.
    const int steps = std::max(4, int(std::fabs(to - from) / 12));
    for (int k = 0; k <= steps; ++k) {
        const float a = (from + (to - from) * float(k) / float(steps)) * art_pi / 180;
        l.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return l;
}

// Appends b to a as one polyline, so a gap between a's last point and b's first is drawn as a
// straight stroke.
Line join(Line a, const Line& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Glyph glyph(char c) {
    switch (c) {
    case 'a': return {7, {arc(3, 7, 3, 3, 0, 360), {{6, 4}, {6, 10}}}};
    case 'd': return {7, {arc(3, 7, 3, 3, 0, 360), {{6, 0}, {6, 10}}}};
    // The bar ends at (6, 7), exactly where the arc begins; the arc then runs over the top and
    // stops 40 degrees short, leaving the opening at the lower right.
    case 'e': return {7, {join({{0.2f, 7}, {6, 7}}, arc(3, 7, 3, 3, 0, -320))}};
    case 'i': return {2.5f, {{{1, 4}, {1, 10}}, {{1, 1.6f}, {1, 1.8f}}}};
    case 'l': return {2.5f, {{{1, 0}, {1, 10}}}};
    case 'n': return {7, {{{0, 4}, {0, 10}}, join(arc(3, 7, 3, 3, 180, 360), {{6, 10}})}};
    case 'o': return {7, {arc(3, 7, 3, 3, 0, 360)}};
    case 'r': return {5, {{{0, 4}, {0, 10}}, arc(3.5f, 7.5f, 3.5f, 3.5f, 180, 280)}};
    case 'u': return {7, {join({{0, 4}}, arc(3, 7, 3, 3, 180, 0)), {{6, 4}, {6, 10}}}};
    case 'v': return {7, {{{0, 4}, {3, 10}, {6, 4}}}};
    case '.': return {2.5f, {{{1, 9.8f}, {1, 10}}}};
    case 'A': return {7.5f, {{{0, 10}, {3.25f, 0}, {6.5f, 10}}, {{1.2f, 6.5f}, {5.3f, 6.5f}}}};
    case 'D':
        return {7.5f,
                {join({{0, 0}, {0, 10}, {2.5f, 10}}, join(arc(2.5f, 5, 4, 5, 90, -90), {{0, 0}}))}};
    case 'E': return {6.5f, {{{5.5f, 0}, {0, 0}, {0, 10}, {5.5f, 10}}, {{0, 5}, {4.5f, 5}}}};
    case 'L': return {6, {{{0, 0}, {0, 10}, {5.5f, 10}}}};
    case 'O': return {8, {arc(3.5f, 5, 3.5f, 5, 0, 360)}};
    case 'S':
        return {6.5f,
                {join(arc(3, 2.6f, 2.8f, 2.6f, -10, -270), arc(3, 7.4f, 2.9f, 2.6f, -90, 170))}};
    case 'V': return {7.5f, {{{0, 0}, {3.25f, 10}, {6.5f, 0}}}};
    // A space, like a character without a case here, draws nothing and moves on by 4 units.
    default: return {4, {}};
    }
}

} // namespace

// Counts the last glyph's full advance, side gap included: "LOAD" at scale 0.85 is (6 + 8 + 7.5 +
// 7.5) * 0.85 = 24.65.
float art_text_width(const char* text, float scale) {
    float w = 0;
    for (const char* p = text; *p; ++p)
        w += glyph(*p).advance * scale;
    return w;
}

float art_text(Art_Canvas& canvas, const char* text, float x, float y, float scale, float weight,
               Art_Color c) {
    for (const char* p = text; *p; ++p) {
        const Glyph g = glyph(*p);
        // a[k] and b[k] are the two ends of segment k; the pairs must stay in step.
        std::vector<Pt> a, b; // every segment of the glyph, in pixels
        for (const Line& l : g.lines)
            for (std::size_t k = 0; k + 1 < l.size(); ++k) {
                a.push_back({x + l[k].x * scale, y + l[k].y * scale});
                b.push_back({x + l[k + 1].x * scale, y + l[k + 1].y * scale});
            }
        if (!a.empty())
            canvas.fill(
                [&](float px, float py) {
                    // Taking the minimum merges the strokes into one shape, so a translucent
                    // colour is not laid twice where strokes of a glyph cross or meet.
                    float d = 1e9f;
                    for (std::size_t k = 0; k < a.size(); ++k)
                        d = std::min(
                            d, art_segment(px, py, a[k].x, a[k].y, b[k].x, b[k].y, weight / 2));
                    return d;
                },
                [&](float, float) { return c; });
        x += g.advance * scale;
    }
    return x;
}
