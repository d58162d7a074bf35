// A small stroke font for the logo and the button captions: each glyph is a few polylines
// on a grid where the baseline is y = 10, capitals reach y = 0 and small letters y = 4.
#pragma once

#include "canvas.h"

// Draws text with its top-left grid corner at (x, y), `scale` pixels per grid unit and a
// stroke `weight` pixels wide, in colour c. Returns the x after the last glyph.
float art_text(Art_Canvas& canvas, const char* text, float x, float y, float scale, float weight,
               Art_Color c);
// The advance of the text in pixels at the given scale.
float art_text_width(const char* text, float scale);
