// `varnel editor --png FILE [--preset FILE.zelk] [--param NAME=VALUE]... [--mouse
// press|move|release X Y]...`: builds the application through its headless binding, opens its
// editor on an in-memory window, applies the presets, host values and pointer actions in the
// order given, and writes the window as a PNG file.
#include "editor.h"

#include "Headless.h"
#include "cli.h"
#include "param_varnel.h"
#include "shell_gui.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

const char editor_usage[] =
    "usage: varnel editor --png FILE [--preset FILE.zelk] [--param NAME=VALUE]...\n"
    "                     [--mouse press|move|release X Y]...\n"
    "  Draws Varnel's editor to a PNG file after the host values and pointer actions, in the\n"
    "  order given.\n"
    "  --png FILE                        the picture to write\n"
    "  --preset FILE.zelk                a preset's values\n"
    "  --param NAME=VALUE                a parameter (by index, name or long name): a host\n"
    "                                    value 0 to 1, on or off, or a value in its units\n"
    "                                    (\"Voice 3 level=-12dB\", main=off, \"main pan=-0.5\")\n"
    "  --mouse press|move|release X Y    a pointer action at X, Y\n";

namespace {

// A usage error.
int fail(const std::string& message) {
    return cli_usage_error("editor", message);
}

bool whole_int(std::string_view t, int& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size();
}

using Step = std::function<void(ZT_Main_Headless&, ZT_Win_Mem&)>;

// "INDEX=VALUE" or "NAME=VALUE" (param_spec.h): one parameter's host value, set as a host
// sets it.
bool param_step(const std::string& t, Varnel_Params& varnel, Step& step, std::string& error) {
    Param_Request r;
    if (!resolve_param(t, varnel.entries(), varnel.scales(), r, error)) return false;
    const float value = r.own_units ? varnel.host_value(r.index, r.value) : float(r.value);
    step = [index = r.index, value](ZT_Main_Headless& h, ZT_Win_Mem&) {
        h.setParameter(index, value);
    };
    return true;
}

// A preset file, checked with the plug-in's checks when the arguments are read and loaded
// at this step as the editor's load button loads it; a failure then lands in `late`.
bool preset_step(const std::string& path, Varnel_Params& varnel, std::string& late, Step& step,
                 std::string& error) {
    std::vector<float> values;
    if (const char* message = varnel.load_preset(path, values))
        return error = path + ": " + message, false;
    step = [path, &late](ZT_Main_Headless& h, ZT_Win_Mem&) {
        if (const char* message = h.application.loadPresetFile(path.c_str()))
            late = path + ": " + message;
    };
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
    Varnel_Params varnel; // names, scales and presets, apart from the instance drawn
    std::string late;     // a preset that failed when its step came
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        Step step;
        if (a == "--png" && i + 1 < argc) {
            png = argv[++i];
            continue;
        }
        if (a == "--param" && i + 1 < argc) {
            if (!param_step(argv[++i], varnel, step, error)) return fail(error);
        } else if (a == "--preset" && i + 1 < argc) {
            if (!preset_step(argv[++i], varnel, late, step, error))
                return cli_runtime_error("editor", error);
        } else if (a == "--mouse" && i + 3 < argc) {
            if (!mouse_step(argv[i + 1], argv[i + 2], argv[i + 3], step, error)) return fail(error);
            i += 3;
        } else if (a == "--png" || a == "--param" || a == "--preset") {
            return cli_needs_value("editor", std::string(a));
        } else if (a == "--mouse") {
            return fail("--mouse needs press|move|release X Y");
        } else if (a.size() > 1 && a[0] == '-') {
            return cli_unknown_option("editor", std::string(a));
        } else {
            return fail("unexpected argument '" + std::string(a) + "'");
        }
        steps.push_back(std::move(step));
    }
    if (png.empty()) return fail("--png FILE is required");

    ZT_Main_Headless h;
    ZT_Win_Mem* win = h.openEditor();
    if (!win) return cli_runtime_error("editor", "cannot allocate the editor window");
    // The editor ticks after each step, as a window's timer would between two of the user's.
    for (const Step& s : steps) {
        s(h, *win);
        if (!late.empty()) return cli_runtime_error("editor", late);
        h.idle();
    }
    win->redraw({0, 0, win->width, win->height});
    // A screen shows colours only: blending leaves some pixels' alpha below opaque, which an
    // image viewer would mix with its own background.
    std::vector<ZT_Pix_A32> shown(win->screen.pixels,
                                  win->screen.pixels + std::size_t(win->width) * win->height);
    for (ZT_Pix_A32& p : shown)
        p.a = 255;
    if (!shell_write_png(png, win->width, win->height, shown.data(), error))
        return cli_runtime_error("editor", error);
    std::printf("%s: %d x %d\n", png.c_str(), win->width, win->height);
    return 0;
}
