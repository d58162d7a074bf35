/*
 * Computes colours and blends them into a float canvas, and supplies the distance functions and
 * tiling noise that shape them. A drawn shape passes through fill, which turns distance into
 * coverage and hands it to over; pixels then rounds the result to bytes. Colour channels are not
 * clamped before that last step.
 */
#include "canvas.h"

#include <algorithm>

Art_Color art_rgb(unsigned rgb, float a) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f,
            float(rgb & 255) / 255.0f, a};
}

Art_Color art_mix(const Art_Color& x, const Art_Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

Art_Color art_shade(const Art_Color& c, float k) {
    // The target takes c's own alpha, so shading moves only the colour. At k = 0 black is chosen,
    // but the mix fraction is 0 and c comes back unchanged.
    const Art_Color to = k > 0 ? Art_Color{1, 1, 1, c.a} : Art_Color{0, 0, 0, c.a};
    return art_mix(c, to, std::min(std::fabs(k), 1.0f));
}

Art_Canvas::Art_Canvas(int w, int h, Art_Color fill)
    : width(w), height(h), px(std::size_t(w * h), fill) {}

void Art_Canvas::over(int x, int y, Art_Color c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    Art_Color& d = at(x, y);
    const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
    const float oa = sa + d.a * (1 - sa);
    // Two fully transparent layers would make the divisions below 0 / 0.
    if (oa <= 0) return;
    // Dividing by oa keeps the alpha straight: white at 0.5 over opaque black gives 0.5, while
    // over a clear pixel it stays 1. d.a is stored last because all three channels need its old
    // value.
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
    d.a = oa;
}

std::vector<ZT_Pix_A32> Art_Canvas::pixels() const {
    auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::vector<ZT_Pix_A32> out;
    out.reserve(px.size());
    for (const Art_Color& c : px) {
        const std::uint8_t a = byte(c.a);
        // Fully transparent pixels carry no colour, so that equal-looking blocks are equal.
        out.push_back(a ? ZT_Pix_A32{byte(c.b), byte(c.g), byte(c.r), a} : ZT_Pix_A32{0, 0, 0, 0});
    }
    return out;
}

float art_circle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}

float art_round_rect(float x, float y, float l, float t, float r, float b, float radius) {
    const float hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
    // Symmetry folds the point into one quadrant. For a 40 × 40 square with radius 5 at (39, 20),
    // hx is 15, qx 4 and qy -15, so the result is 4 - 5 = -1, one pixel inside.
    const float qx = std::fabs(x - (l + r) / 2) - hx, qy = std::fabs(y - (t + b) / 2) - hy;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
           radius;
}

float art_segment(float x, float y, float ax, float ay, float bx, float by, float half) {
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // A segment of zero length keeps t at 0, which leaves a round dot about (ax, ay) and avoids a
    // division by zero.
    const float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0;
    return std::hypot(x - ax - t * dx, y - ay - t * dy) - half;
}

namespace {

float lattice(int x, int y, unsigned seed) {
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 32767.5f - 1.0f;
}

} // namespace

float art_noise(int x, int y, int period, int cell, unsigned seed) {
    // cell must divide period for the tiling to close, and must not exceed it, or n is 0 and the
    // remainders below are undefined.
    const int n = period / cell; // lattice points per period
    const float fx = float(x) / float(cell), fy = float(y) / float(cell);
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    // The remainder is taken twice because % keeps the sign: with n = 4, i = -1 becomes 3.
    auto at = [&](int i, int j) { return lattice(((i % n) + n) % n, ((j % n) + n) % n, seed); };
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}
