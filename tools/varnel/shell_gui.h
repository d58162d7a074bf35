// The directives of `varnel shell` that draw: in-memory windows that widgets attach to with
// "ZT_Wid %o -win %o", their repaint, their pointer events, and a PNG of what they show.
#pragma once

#include "shell.h"

#include <string>

struct ZT_Pix_A32;

bool d_window(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_paint(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_png(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
bool d_mouse(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);
// A level display line ("ZT_Wid_Pal %o -ln %o"), which no command can create.
bool d_line(Shell& shell, const Shell::Words& w, std::string& result, std::string& error);

// Writes w × h pixels as a PNG file. Defined once per build: with libpng, or refusing.
bool shell_write_png(const std::string& file, int w, int h, const ZT_Pix_A32* pixels,
                     std::string& error);
