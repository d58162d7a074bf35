// `varnel editor --png FILE [--param INDEX=VALUE]... [--mouse press|move|release X Y]...`:
// builds the application through its headless binding, opens its editor on an in-memory
// window, applies the host values and pointer actions in the order given, and writes the
// window as a PNG file.
#include "editor.h"

#include "Headless.h"
#include "shell_gui.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char usage[] = "usage: varnel editor --png FILE [--param INDEX=VALUE]... [--mouse "
                     "press|move|release X Y]...\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "varnel editor: %s\n%s", message.c_str(), usage);
    return 2;
}

bool whole_int(std::string_view t, int& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size();
}

bool whole_float(std::string_view t, float& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size();
}

using Step = std::function<void(ZT_Main_Headless&, ZT_Win_Mem&)>;

// "INDEX=VALUE", an index of the application's parameters and a host value from 0 to 1.
bool param_step(std::string_view t, Step& step, std::string& error) {
    const auto eq = t.find('=');
    int index = 0;
    float value = 0;
    if (eq == std::string_view::npos || !whole_int(t.substr(0, eq), index) ||
        !whole_float(t.substr(eq + 1), value))
        return error = "--param wants INDEX=VALUE, not '" + std::string(t) + "'", false;
    if (index < 0 || index >= ZT_Application::paramCount)
        return error = "parameter index " + std::to_string(index) + " is not from 0 to " +
                       std::to_string(ZT_Application::paramCount - 1),
               false;
    if (!(value >= 0.0f && value <= 1.0f))
        return error = "parameter value '" + std::string(t.substr(eq + 1)) + "' is not from 0 to 1",
               false;
    step = [index, value](ZT_Main_Headless& h, ZT_Win_Mem&) { h.setParameter(index, value); };
    return true;
}

// A press reaches the widget under the pointer, so the pointer moves there first, as a real
// one does; a release ends the drag wherever it is.
bool mouse_step(std::string_view what, std::string_view xs, std::string_view ys, Step& step,
                std::string& error) {
    int x = 0, y = 0;
    if (!whole_int(xs, x) || !whole_int(ys, y) || x < -32768 || x > 32767 || y < -32768 ||
        y > 32767)
        return error = "--mouse wants integer coordinates, not '" + std::string(xs) + " " +
                       std::string(ys) + "'",
               false;
    if (what == "press")
        step = [x, y](ZT_Main_Headless&, ZT_Win_Mem& w) { w.move(x, y), w.press(x, y); };
    else if (what == "move")
        step = [x, y](ZT_Main_Headless&, ZT_Win_Mem& w) { w.move(x, y); };
    else if (what == "release")
        step = [x, y](ZT_Main_Headless&, ZT_Win_Mem& w) { w.move(x, y), w.release(); };
    else
        return error = "--mouse wants press, move or release, not '" + std::string(what) + "'",
               false;
    return true;
}

} // namespace

int editor_main(int argc, char** argv) {
    std::string png, error;
    std::vector<Step> steps;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        Step step;
        if (a == "--png" && i + 1 < argc) {
            png = argv[++i];
            continue;
        }
        if (a == "--param" && i + 1 < argc) {
            if (!param_step(argv[++i], step, error)) return fail(error);
        } else if (a == "--mouse" && i + 3 < argc) {
            if (!mouse_step(argv[i + 1], argv[i + 2], argv[i + 3], step, error)) return fail(error);
            i += 3;
        } else {
            return fail("unexpected argument '" + std::string(a) + "'");
        }
        steps.push_back(std::move(step));
    }
    if (png.empty()) return fail("--png FILE is required");

    ZT_Main_Headless h;
    ZT_Win_Mem* win = h.openEditor();
    if (!win) {
        std::fprintf(stderr, "varnel editor: cannot allocate the editor window\n");
        return 1;
    }
    // The editor ticks after each step, as a window's timer would between two of the user's.
    for (const Step& s : steps) {
        s(h, *win);
        h.idle();
    }
    win->redraw({0, 0, win->width, win->height});
    // A screen shows colours only: blending leaves some pixels' alpha below opaque, which an
    // image viewer would mix with its own background.
    std::vector<ZT_Pix_A32> shown(win->screen.pixels,
                                  win->screen.pixels + std::size_t(win->width) * win->height);
    for (ZT_Pix_A32& p : shown)
        p.a = 255;
    if (!shell_write_png(png, win->width, win->height, shown.data(), error)) {
        std::fprintf(stderr, "varnel editor: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", png.c_str(), win->width, win->height);
    return 0;
}
