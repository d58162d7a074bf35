// Every image the editor needs, drawn in code: the panel background and fill, the outer and
// group frame pieces, the logo, the buttons, the knob and the level display's template.
#pragma once

#include "Pic/Pix.h"

#include <string>
#include <vector>

struct Art_Image {
    std::string name; // the resource name, upper case
    bool strip;       // a frame strip ("ZTVF") rather than a picture ("ZTIF")
    int width, height, frames;
    std::vector<ZT_Pix_A32> pixels; // frame after frame, rows from the top
};

std::vector<Art_Image> art_images();

// The product's web address, shown by the logo.
constexpr const char* art_web_address = "varnel.audio";
