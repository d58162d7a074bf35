// PNG files of ZT_Pix_A32 pixels (libpng), for previews and for what a window shows.
#pragma once

#include "Pic/Pix.h"

#include <string>

// Writes w × h pixels (rows from the top, `stride` pixels apart) as an 8-bit RGBA PNG.
// Returns false with a message in *error when the file cannot be written.
bool art_write_png(const std::string& path, int w, int h, const ZT_Pix_A32* pixels, int stride,
                   std::string* error);
