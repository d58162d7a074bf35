#include "images.h"

#include "canvas.h"
#include "font.h"

#include <algorithm>

namespace {

// The palette: a dark blue-grey panel that carries light grey texts, a violet title and
// pale blue meters.
const Art_Color panel = art_rgb(0x2B2E36);
const Art_Color well = art_rgb(0x1F2127);
const Art_Color metal = art_rgb(0x454954);
const Art_Color outline = art_rgb(0x0E0F12);
const Art_Color text_grey = art_rgb(0xC0C0C0);
const Art_Color violet = art_rgb(0xBD7BA5);
const Art_Color meter_blue = art_rgb(0xC0E0FF);

// Light falls from the top left: the brightness of a surface whose outward normal is (nx, ny).
float light(float nx, float ny) {
    return (-nx - ny) * 0.70710678f;
}

Art_Image image(const char* name, const Art_Canvas& c) {
    return {name, false, c.width, c.height, 1, c.pixels()};
}

Art_Image texture(const char* name, Art_Color base, unsigned seed, float clouds, float grain) {
    Art_Canvas c(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Soft clouds and a fine horizontal brushing, both repeating every 128 pixels.
            const float k = clouds * art_noise(x, y, 128, 32, seed) +
                            clouds * 0.5f * art_noise(x, y, 128, 8, seed + 1) +
                            grain * art_noise(x, y * 16, 128, 1, seed + 2);
            c.at(x, y) = art_shade(base, k);
        }
    return image(name, c);
}

// A frame around a rectangle, drawn on a virtual 40 × 40 rectangle and cut into nine 10 × 10
// pieces: corners from its corners, edges from the middle of its sides, where the look only
// depends on the distance to the edge, so that the edge pieces repeat without a seam.
// `rim` is the band width from the edge, `raised` the sense of its bevel.
std::vector<Art_Image> frame_pieces(char prefix, float rim, float radius, bool raised,
                                    Art_Color face, bool opaque_outside) {
    Art_Canvas v(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = -art_round_rect(px, py, 0, 0, 40, 40, radius); // depth inside
            if (opaque_outside && d < 0.5f) v.at(x, y) = outline; // beyond the rounded corner
            if (d <= -0.5f || d >= rim + 0.5f) continue;
            // The outward normal: from the nearest point of the rounded outline.
            const float cx = std::clamp(px, radius, 40 - radius);
            const float cy = std::clamp(py, radius, 40 - radius);
            float nx = px - cx, ny = py - cy;
            const float len = std::hypot(nx, ny);
            if (len > 0.01f)
                nx /= len, ny /= len;
            else if (std::min(px, 40 - px) < std::min(py, 40 - py))
                nx = px < 20 ? -1 : 1, ny = 0;
            else
                nx = 0, ny = py < 20 ? -1 : 1;
            // A rounded bevel: rising over the outer half of the band, falling over the inner.
            const float t = std::clamp(d / rim, 0.0f, 1.0f);
            const float slope = std::cos(t * art_pi) * (raised ? 1.0f : -1.0f);
            Art_Color c = art_shade(face, 0.55f * slope * light(nx, ny));
            if (d < 1.0f) c = art_mix(outline, c, std::max(d, 0.0f)); // dark outer line
            if (raised && d > rim - 1.0f) c = art_mix(c, outline, 0.6f * (d - rim + 1.0f));
            const float cover =
                std::clamp(d + 0.5f, 0.0f, 1.0f) * std::clamp(rim + 0.5f - d, 0.0f, 1.0f);
            v.over(x, y, c, cover);
        }
    static const char* const names[9] = {"LT", "MT", "RT", "LM", "MM", "RM", "LB", "MB", "RB"};
    std::vector<Art_Image> out;
    for (int k = 0; k < 9; ++k) {
        if (k == 4) continue; // the middle is the fill, drawn apart
        const int ox = k % 3 == 0 ? 0 : k % 3 == 1 ? 15 : 30;
        const int oy = k / 3 == 0 ? 0 : k / 3 == 1 ? 15 : 30;
        Art_Canvas piece(10, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                piece.at(x, y) = v.at(ox + x, oy + y);
        out.push_back(image((std::string(1, prefix) + names[k]).c_str(), piece));
    }
    return out;
}

Art_Image logo() {
    Art_Canvas c(160, 30);
    // An emblem: a small raised disc with a wave across it.
    c.fill([](float x, float y) { return art_circle(x, y, 15.5f, 14.5f, 10.5f); },
           [](float x, float y) {
               return art_shade(metal, 0.5f * light((x - 15.5f) / 10.5f, (y - 14.5f) / 10.5f));
           });
    c.fill([](float x, float y) { return std::fabs(art_circle(x, y, 15.5f, 14.5f, 10.5f)) - 0.6f; },
           [](float, float) { return outline; });
    c.fill(
        [](float x, float y) {
            float d = 1e9f;
            for (int k = 0; k < 24; ++k) {
                auto wave = [](float t) {
                    return 14.5f - 5.0f * std::sin(t * 2 * art_pi) * std::sin(t * art_pi);
                };
                const float t0 = float(k) / 24, t1 = float(k + 1) / 24;
                d = std::min(d,
                             art_segment(x, y, 8 + 15 * t0, wave(t0), 8 + 15 * t1, wave(t1), 1.0f));
            }
            return d;
        },
        [](float, float) { return meter_blue; });
    // The address, with a soft shadow below right.
    const float scale = 1.55f, weight = 1.7f, top = 6.5f;
    art_text(c, art_web_address, 35, top + 1, scale, weight + 0.6f, art_rgb(0x000000, 0.55f));
    art_text(c, art_web_address, 34, top, scale, weight, violet);
    return image("SITELOGO", c);
}

// A rounded button, raised when up and sunken when down.
void button_body(Art_Canvas& c, bool down) {
    const float l = 1.5f, t = 1.5f, r = 38.5f, b = 22.5f, radius = 4;
    c.fill(
        [&](float x, float y) { return art_round_rect(x, y, l + 1, t + 1, r + 1, b + 1, radius); },
        [](float, float) { return art_rgb(0x000000, 0.45f); });
    c.fill([&](float x, float y) { return art_round_rect(x, y, l, t, r, b, radius); },
           [&](float, float y) {
               const float k = (y - t) / (b - t); // top to bottom
               return art_shade(down ? art_shade(metal, -0.25f) : metal,
                                down ? 0.1f * k - 0.1f : 0.22f - 0.4f * k);
           });
    c.fill([&](float x,
               float y) { return std::fabs(art_round_rect(x, y, l, t, r, b, radius)) - 0.55f; },
           [](float, float) { return outline; });
}

Art_Image strip(const char* name, int w, int h, const std::vector<Art_Canvas>& frames) {
    Art_Image img{name, true, w, h, int(frames.size()), {}};
    for (const Art_Canvas& f : frames) {
        const auto p = f.pixels();
        img.pixels.insert(img.pixels.end(), p.begin(), p.end());
    }
    return img;
}

Art_Image caption_button(const char* name, const char* text) {
    std::vector<Art_Canvas> frames;
    for (int on = 0; on < 2; ++on) {
        Art_Canvas c(40, 24);
        button_body(c, on);
        const float scale = 0.85f, w = art_text_width(text, scale);
        const float x = 20 - w / 2 + 0.3f + float(on), y = 7.5f + float(on);
        art_text(c, text, x + 0.6f, y + 0.6f, scale, 1.2f, art_rgb(0x000000, 0.5f));
        art_text(c, text, x, y, scale, 1.2f, on ? meter_blue : text_grey);
        frames.push_back(c);
    }
    return strip(name, 40, 24, frames);
}

Art_Image switch_button() {
    std::vector<Art_Canvas> frames;
    for (int on = 0; on < 2; ++on) {
        Art_Canvas c(40, 24);
        button_body(c, on);
        const float cx = 20 + float(on) * 0.5f, cy = 12 + float(on) * 0.5f;
        if (on) // the glow around a lit lamp
            c.fill([&](float x, float y) { return art_circle(x, y, cx, cy, 7); },
                   [&](float x, float y) {
                       const float t = std::clamp(std::hypot(x - cx, y - cy) / 7, 0.0f, 1.0f);
                       return Art_Color{meter_blue.r, meter_blue.g, meter_blue.b,
                                        0.5f * (1 - t) * (1 - t)};
                   });
        c.fill([&](float x, float y) { return art_circle(x, y, cx, cy, 4); },
               [&](float x, float y) {
                   const Art_Color lamp = on ? meter_blue : art_rgb(0x30343C);
                   return art_shade(lamp, 0.45f * light((x - cx) / 4, (y - cy) / 4));
               });
        c.fill([&](float x, float y) { return std::fabs(art_circle(x, y, cx, cy, 4)) - 0.5f; },
               [](float, float) { return outline; });
        frames.push_back(c);
    }
    return strip("BUT", 40, 24, frames);
}

// The knob: a shaded cap on a ring of 270 degrees that fills in pale blue up to the value,
// and a pointer. Frame 0 is the low end of the range, pointing down left.
Art_Image knob() {
    std::vector<Art_Canvas> frames;
    const float cx = 16, cy = 16;
    for (int f = 0; f < 100; ++f) {
        Art_Canvas c(32, 32);
        const float value = float(f) / 99;
        const float angle = (135 + 270 * value) * art_pi / 180; // 0 right, clockwise
        auto ring = [&](float x, float y, float upto) {
            // Distance to the ring arc from the start angle (135°) to `upto`.
            float a = std::atan2(y - cy, x - cx);
            if (a < 0) a += 2 * art_pi;
            float rel = a - 135 * art_pi / 180;
            if (rel < 0) rel += 2 * art_pi;
            const float span = upto - 135 * art_pi / 180;
            const float r = std::hypot(x - cx, y - cy);
            if (rel <= span) return std::fabs(r - 14.2f) - 1.1f;
            auto end = [&](float e) {
                return std::hypot(x - cx - 14.2f * std::cos(e), y - cy - 14.2f * std::sin(e)) -
                       1.1f;
            };
            return std::min(end(135 * art_pi / 180), end(upto));
        };
        c.fill([&](float x, float y) { return ring(x, y, 405 * art_pi / 180); },
               [](float, float) { return art_rgb(0x121317); });
        if (f > 0)
            c.fill([&](float x, float y) { return ring(x, y, angle); },
                   [](float, float) { return meter_blue; });
        c.fill([&](float x, float y) { return art_circle(x, y, cx + 1.2f, cy + 1.5f, 11); },
               [](float, float) { return art_rgb(0x000000, 0.5f); });
        c.fill([&](float x, float y) { return art_circle(x, y, cx, cy, 11); },
               [&](float x, float y) {
                   const float nx = (x - cx) / 11, ny = (y - cy) / 11;
                   const float edge = std::hypot(nx, ny);
                   Art_Color body = art_shade(metal, 0.5f * light(nx, ny) * edge);
                   return edge > 0.82f ? art_shade(body, -0.25f) : art_shade(body, 0.08f);
               });
        c.fill([&](float x, float y) { return std::fabs(art_circle(x, y, cx, cy, 11)) - 0.5f; },
               [](float, float) { return outline; });
        const float ux = std::cos(angle), uy = std::sin(angle);
        c.fill(
            [&](float x, float y) {
                return art_segment(x, y, cx + 3.5f * ux, cy + 3.5f * uy, cx + 8.6f * ux,
                                   cy + 8.6f * uy, 1.1f);
            },
            [](float, float) { return meter_blue; });
        frames.push_back(c);
    }
    return strip("KNOB", 32, 32, frames);
}

// The level display's template: three meters ("In", "L", "R") of 30 segments, each segment
// marked by its number in the red byte and its meter's key (0, 1, 2) in the blue byte, with
// green 0. The bezel around them has green set, so it never reads as a segment.
Art_Image level_template() {
    const int w = 61, h = 15;
    Art_Image img{"I61X16", false, w, h, 1, std::vector<ZT_Pix_A32>(std::size_t(w * h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int line = y / 5, row = y % 5, seg = (x - 1) / 2;
            const bool lamp = row >= 1 && row <= 3 && x >= 1 && x < 61 && (x - 1) % 2 == 0;
            img.pixels[std::size_t(y * w + x)] =
                lamp ? ZT_Pix_A32{std::uint8_t(line), 0, std::uint8_t(seg), 255}
                     : ZT_Pix_A32{0x18, 0x15, 0x14, 255};
        }
    return img;
}

} // namespace

std::vector<Art_Image> art_images() {
    std::vector<Art_Image> out;
    out.push_back(texture("BGND", panel, 7, 0.035f, 0.012f));
    for (Art_Image& p : frame_pieces('A', 10, 5, true, metal, true))
        out.push_back(std::move(p));
    for (Art_Image& p : frame_pieces('G', 6, 6, false, art_shade(panel, 0.08f), false))
        out.push_back(std::move(p));
    out.push_back(texture("GMM", well, 11, 0.015f, 0.006f));
    out.push_back(logo());
    out.push_back(caption_button("LOAD", "LOAD"));
    out.push_back(caption_button("SAVE", "SAVE"));
    out.push_back(switch_button());
    out.push_back(knob());
    out.push_back(level_template());
    return out;
}
