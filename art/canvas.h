// The art generator's drawing surface: pixels in floating point with straight alpha, shapes
// given as signed distances (negative inside) so that every edge is antialiased by its
// coverage of the pixel, and the conversion to the editor's ZT_Pix_A32.
#pragma once

#include "Pic/Pix.h"

#include <cmath>
#include <vector>

struct Art_Color {
    float r, g, b, a; // 0 ... 1, straight alpha
};

// 0xRRGGBB as an opaque colour, or with the given alpha.
Art_Color art_rgb(unsigned rgb, float a = 1.0f);
Art_Color art_mix(const Art_Color& x, const Art_Color& y, float t);
// Lighter (k > 0) or darker (k < 0) by the fraction |k| toward white or black.
Art_Color art_shade(const Art_Color& c, float k);

class Art_Canvas {
public:
    int width, height;
    std::vector<Art_Color> px; // rows from the top

    Art_Canvas(int w, int h, Art_Color fill = {0, 0, 0, 0});
    Art_Color& at(int x, int y) { return px[std::size_t(y * width + x)]; }

    // Lays c over the pixel with the given coverage (0 ... 1), source over destination.
    void over(int x, int y, Art_Color c, float coverage = 1.0f);

    // Fills the shape whose signed distance at a pixel centre sdf(x, y) gives; colour(x, y)
    // may vary over the shape.
    template <class Sdf, class Paint> void fill(Sdf sdf, Paint colour) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                const float cover = 0.5f - sdf(cx, cy);
                if (cover > 0) over(x, y, colour(cx, cy), cover > 1 ? 1 : cover);
            }
    }

    // The pixels for a resource: opaque stays 255, colours rounded.
    std::vector<ZT_Pix_A32> pixels() const;
};

// Signed distances.
float art_circle(float x, float y, float cx, float cy, float r);
float art_round_rect(float x, float y, float l, float t, float r, float b, float radius);
// Distance to the segment from (ax, ay) to (bx, by), minus half the stroke width.
float art_segment(float x, float y, float ax, float ay, float bx, float by, float half);

// Periodic value noise in -1 ... 1 with the given period in pixels (it tiles seamlessly).
float art_noise(int x, int y, int period, int cell, unsigned seed);

constexpr float art_pi = 3.14159265358979f;
