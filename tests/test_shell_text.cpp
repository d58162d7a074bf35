// The texts example run by `varnel shell`: text widgets on a piece of the panel, painted and
// written to a PNG file. What the window shows is read back from the window the script made
// and compared with the panel painted without its texts.
#include "shell_run.h"

#include "Win_Mem.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

// Runs the example with `.echo window $win` after its paint and the PNG written to `png`
// (or left out); answers the run and the window, which outlives the script.
Shell_Run run_example(const std::string& script, const std::string& png, ZT_Win_Mem*& win) {
    std::string s = script;
    const std::string paint = ".paint $win\n", png_line = ".png $win texts.png\n";
    s.replace(s.find(png_line), png_line.size(), png.empty() ? "" : ".png $win " + png + "\n");
    s.insert(s.find(paint) + paint.size(), ".echo window $win\n");
    Shell_Run r = run_script(s);
    std::smatch m;
    win = std::regex_search(r.out, m, std::regex("window (0x[0-9A-F]+)\n"))
              ? reinterpret_cast<ZT_Win_Mem*>(std::strtoull(m[1].str().c_str(), nullptr, 16))
              : nullptr;
    return r;
}

// Whether two windows show the same in a rectangle. An opaque picture lets 1/256 of what
// the window's tile held before shine through, so one step per channel is the same.
bool same_in(const ZT_Win_Mem& a, const ZT_Win_Mem& b, const ZT_Rect& r) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const ZT_Pix_A32 p = a.screen.row(y)[x], q = b.screen.row(y)[x];
            if (std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1 || std::abs(p.b - q.b) > 1 ||
                p.a != q.a)
                return false;
        }
    return true;
}

} // namespace

TEST(ShellText, ExampleShowsItsTextsWhereTheyBelong) {
    const std::string script = slurp(VARNEL_EXAMPLES "/texts.zt");
    ASSERT_NE(script.find(".png $win texts.png\n"), std::string::npos);
    const std::string file = testing::TempDir() + "shell_text.png";
    std::remove(file.c_str());
    ZT_Win_Mem* shown = nullptr;
    Shell_Run r = run_example(script, VARNEL_PNG ? file : "", shown);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("title shows\nVarnel\ncentre shows\nPan\n"), std::string::npos) << r.out;
    ASSERT_NE(shown, nullptr) << r.out;

    // The same panel with no text attached: only the background's "-win" line stays.
    std::istringstream lines(script);
    std::string bare;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ZT_Wid $", 0) != 0 || line.find("-win $win") == std::string::npos ||
            line == "ZT_Wid $bgnd -win $win")
            bare += line + "\n";
    ZT_Win_Mem* panel = nullptr;
    ASSERT_EQ(run_example(bare, "", panel).status, 0);
    ASSERT_NE(panel, nullptr);

    // Ink in the titles and the value boxes; none in the black text; none at the far end of
    // the left and right aligned texts.
    EXPECT_FALSE(same_in(*shown, *panel, {35, 4, 165, 24}));
    EXPECT_FALSE(same_in(*shown, *panel, {100, 28, 190, 48}));
    EXPECT_TRUE(same_in(*shown, *panel, {110, 90, 190, 110}));
    EXPECT_FALSE(same_in(*shown, *panel, {10, 60, 36, 74}));
    EXPECT_TRUE(same_in(*shown, *panel, {52, 60, 62, 74}));
    EXPECT_FALSE(same_in(*shown, *panel, {164, 60, 190, 74}));
    EXPECT_TRUE(same_in(*shown, *panel, {138, 60, 148, 74}));
    // The centred box shows "Pan", which is narrower than the "In/L/R" it had before.
    EXPECT_FALSE(same_in(*shown, *panel, {74, 60, 126, 74}));
    EXPECT_TRUE(same_in(*shown, *panel, {74, 60, 85, 74}));
    EXPECT_TRUE(same_in(*shown, *panel, {115, 60, 126, 74}));
    // The violet title shows its colour, opaque over the panel (1/256 of the panel stays).
    bool violet = false;
    for (int y = 30; y < 46; ++y)
        for (int x = 10; x < 90; ++x) {
            const ZT_Pix_A32 p = shown->screen.row(y)[x];
            violet = violet || (std::abs(p.r - 0xBD) <= 1 && std::abs(p.g - 0x7B) <= 1 &&
                                std::abs(p.b - 0xA5) <= 1);
        }
    EXPECT_TRUE(violet);

    if (VARNEL_PNG) {
        EXPECT_EQ(slurp(file).substr(0, 4), "\x89PNG");
    }
    std::remove(file.c_str());
}
