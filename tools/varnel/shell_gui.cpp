/*
 * Makes in-memory windows and level lines for the shell, repaints the windows, feeds them pointer
 * events and saves their pixels. Objects pass between directives as text: a creating directive
 * puts an address into `result`, and later ones find the window again by comparing that text with
 * the windows on record, so a window has to be made before it can be named. Each directive checks
 * its words before it acts, and on failure returns false with the message in `error`.
 */
#include "shell_gui.h"

#include "Num.h"
#include "Wid_Pal.h"
#include "Win_Mem.h"

#include <charconv>
#include <memory>
#include <vector>

namespace {

// The windows made by `.window`; they live as long as the program, so that references to
// them stay valid, and only these are accepted where a window is named.
std::vector<std::unique_ptr<ZT_Win_Mem>>& windows() {
    // Growth of the vector moves only the owning pointers, so a window keeps the address that was
    // handed out as its reference.
    static std::vector<std::unique_ptr<ZT_Win_Mem>> all;
    return all;
}

// The largest window side: the editor is 400 × 296, a screen a few thousand pixels.
constexpr std::int32_t max_side = 8192;

// The word that names an object, "0x" and upper-case hex digits, as the interpreter writes
// references.
std::string ref_text(const void* p) {
    // Room for the prefix and two digits per pointer byte, 18 characters where pointers have 64
    // bits.
    char text[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
    return std::string(text, ZT_write_hex(text + 2, reinterpret_cast<std::uintptr_t>(p)));
}

bool int_word(std::string_view t, std::int32_t lo, std::int32_t hi, const char* what,
              std::int32_t& v, std::string& error) {
    // The whole word has to be consumed: "12px" parses as 12 but stops short of the end and is
    // refused, as are an empty word and a leading "+". An out-of-range number may already be in
    // `v` when this fails.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size() && v >= lo && v <= hi) return true;
    error = std::string(what) + " '" + std::string(t) + "' is not an integer from " +
            std::to_string(lo) + " to " + std::to_string(hi);
    return false;
}

// The word is never converted to a pointer, so an unknown address ends in the error instead of
// being dereferenced. Lower-case digits do not match either.
ZT_Win_Mem* window_word(std::string_view t, std::string& error) {
    for (const auto& w : windows())
        if (t == ref_text(w.get())) return w.get();
    error = "'" + std::string(t) + "' is not a window made by .window";
    return nullptr;
}

bool usage(const Shell::Words& w, std::size_t lo, std::size_t hi, const char* text,
           std::string& error) {
    if (w.size() >= lo && w.size() <= hi) return true;
    error = std::string("usage: ") + text;
    return false;
}

} // namespace

bool d_window(Shell&, const Shell::Words& w, std::string& result, std::string& error) {
    std::int32_t width = 0, height = 0;
    if (!usage(w, 2, 2, ".window W H", error) ||
        !int_word(w[0], 1, max_side, "width", width, error) ||
        !int_word(w[1], 1, max_side, "height", height, error))
        return false;
    auto win = std::make_unique<ZT_Win_Mem>(width, height);
    // `win` is not on record yet, so returning here frees it.
    if (!win->screen.pixels || !win->cells) return error = "cannot allocate the window", false;
    // The reference is taken before the move, which leaves `win` null.
    result = ref_text(win.get());
    windows().push_back(std::move(win));
    return true;
}

bool d_paint(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    if (!usage(w, 1, 5, ".paint WIN [L T R B]", error)) return false;
    // The range check above lets 2 to 4 words through; a rectangle needs all four sides or none.
    if (w.size() != 1 && w.size() != 5) return error = "usage: .paint WIN [L T R B]", false;
    ZT_Win_Mem* win = window_word(w[0], error);
    if (!win) return false;
    // Without coordinates the whole window is repainted; otherwise words 1 to 4 overwrite the
    // sides in the order of `sides`.
    ZT_Rect r{0, 0, win->width, win->height};
    std::int32_t* sides[] = {&r.left, &r.top, &r.right, &r.bottom};
    for (std::size_t k = 1; k < w.size(); ++k)
        if (!int_word(w[k], -max_side, 2 * max_side, "coordinate", *sides[k - 1], error))
            return false;
    win->redraw(r);
    return true;
}

bool d_png(Shell&, const Shell::Words& w, std::string& result, std::string& error) {
    if (!usage(w, 2, 2, ".png WIN FILE", error)) return false;
    ZT_Win_Mem* win = window_word(w[0], error);
    if (!win) return false;
    const std::string file(w[1]);
    if (!shell_write_png(file, win->width, win->height, win->screen.pixels, error)) return false;
    result = file;
    return true;
}

bool d_mouse(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    static const char text[] = ".mouse WIN press|move|release|leave X Y";
    if (!usage(w, 4, 4, text, error)) return false;
    ZT_Win_Mem* win = window_word(w[0], error);
    std::int32_t x = 0, y = 0;
    // X and Y must be valid for release and leave too, although only press and move use them.
    if (!win || !int_word(w[2], -32768, 32767, "x", x, error) ||
        !int_word(w[3], -32768, 32767, "y", y, error))
        return false;
    if (w[1] == "press")
        win->press(x, y);
    else if (w[1] == "move")
        win->move(x, y);
    else if (w[1] == "release")
        win->release();
    else if (w[1] == "leave")
        win->leave();
    else
        return error = std::string("usage: ") + text, false;
    return true;
}

bool d_line(Shell&, const Shell::Words& w, std::string& result, std::string& error) {
    if (!usage(w, 0, 0, ".line", error)) return false;
    // Like windows, lines live as long as the program: a display may still point at one.
    static std::vector<std::unique_ptr<ZT_Wid_Pal_Line>> lines;
    lines.push_back(std::make_unique<ZT_Wid_Pal_Line>());
    result = ref_text(lines.back().get());
    return true;
}
