// The drawing directives of `varnel shell`: windows, repaints, the pointer and PNG files.
#include "shell_run.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Runs short scripts through run_script and checks the exit status and what was printed. Each
// script opens with this panel, which leaves a 130 by 70 window in $w and a picture attached to it
// in $b, and closes with cleanup; the lines between are the ones under test and rely on both
// variables.
const char* const panel = "$w = .window 130 70\n"
                          "$b = ZT_Wid_Pic -w 130 -h 70 -l 0 -t 0 -res bgnd\n"
                          "ZT_Wid $b -win $w\n";
// What a script deletes, as the creator of its objects.
const char* const cleanup = "ZT_Wid $b -delete\n";

} // namespace

// The move to -20 90 comes between press and release and lies outside the window, so such
// coordinates must pass without an error.
TEST(ShellGui, WindowPaintAndPointer) {
    Shell_Run r = run_script(std::string(panel) +
                             ".echo $w\n"
                             ".paint $w\n"
                             ".paint $w 10 10 70 20\n"
                             ".mouse $w move 5 5\n"
                             ".mouse $w press 5 5\n"
                             ".mouse $w move -20 90\n"
                             ".mouse $w release 5 5\n"
                             ".mouse $w leave 0 0\n" +
                             cleanup);
    EXPECT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.out.rfind("0x", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(ShellGui, PngOfWhatTheWindowShows) {
    const std::string file = testing::TempDir() + "shell_gui.png";
    // A file left by an earlier run would defeat the checks below.
    std::remove(file.c_str());
    Shell_Run r = run_script(std::string(panel) + ".paint $w\n.png $w " + file + "\n" + cleanup);
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    if (VARNEL_PNG) {
        EXPECT_EQ(r.status, 0) << r.err;
        // Byte 0 of a PNG signature is 0x89, so the letters start at byte 1.
        EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("PNG files are not supported"), std::string::npos) << r.err;
        EXPECT_FALSE(in.good());
    }
    std::remove(file.c_str());
}

TEST(ShellGui, BadWordsAreClearErrors) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {".window 0 5", "width '0' is not an integer from 1 to 8192"},
        {".window 5", "usage: .window W H"},
        {".window 5 9999999", "height '9999999' is not an integer from 1 to 8192"},
        {".paint 0x1234", "'0x1234' is not a window made by .window"},
        {".paint $w 1 2 3", "usage: .paint WIN [L T R B]"},
        {".paint $w 1 2 3 x", "coordinate 'x' is not an integer"},
        {".mouse $w jump 1 1", "usage: .mouse WIN press|move|release|leave X Y"},
        {".mouse $w move 1.5 1", "x '1.5' is not an integer"},
        {".png $b out.png", "is not a window made by .window"},
    };
    for (const auto& c : cases) {
        Shell_Run r = run_script(std::string(panel) + c.line + "\n" + cleanup);
        EXPECT_EQ(r.status, 1) << c.line;
        // The value of $b is not known beforehand, so its case lists only the fixed end of the
        // message.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << ": " << r.err;
    }
}
