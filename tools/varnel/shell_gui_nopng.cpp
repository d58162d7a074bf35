// `.png` in builds without libpng (the Windows builds).
#include "shell_gui.h"

bool shell_write_png(const std::string&, int, int, const ZT_Pix_A32*, std::string& error) {
    error = "PNG files are not supported in this build of varnel (no libpng on Windows)";
    return false;
}
