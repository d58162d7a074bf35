// `.png` with libpng (the Linux builds).
#include "png_file.h"
#include "shell_gui.h"

bool shell_write_png(const std::string& file, int w, int h, const ZT_Pix_A32* pixels,
                     std::string& error) {
    return art_write_png(file, w, h, pixels, w, &error);
}
