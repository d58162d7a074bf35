// The controls example run by `varnel shell`: knobs, buttons and the level display on a
// window, a knob turned with the pointer, a button pressed, levels set, and the PNG.
#include "shell_run.h"

#include <cstdio>
#include <fstream>

TEST(ShellControls, ExampleTurnsAKnobPressesAButtonAndWritesThePicture) {
    std::string script = slurp(VARNEL_EXAMPLES "/controls.zt");
    const std::string png_line = ".png $win controls.png\n";
    const std::size_t at = script.find(png_line);
    ASSERT_NE(at, std::string::npos);
    const std::string file = testing::TempDir() + "shell_controls.png";
    std::remove(file.c_str());
    // The file goes to the test's own directory; a build without PNG support skips it.
    script.replace(at, png_line.size(), VARNEL_PNG ? ".png $win " + file + "\n" : "");
    Shell_Run r = run_script(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // -24 shows frame 49; 20 pixels right and 10 up make it 79 of 99 on -48 … 0.
    std::string want = "level knob now at\n-9.696970\nvoice button now\n1.000000\n";
    if (VARNEL_PNG) want += file + "\n";
    EXPECT_EQ(r.out, want);
    if (VARNEL_PNG) {
        std::ifstream in(file, std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG");
        std::remove(file.c_str());
    }
}

TEST(ShellControls, LineTakesNoWords) {
    Shell_Run r = run_script(".line 3\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: .line"), std::string::npos) << r.err;
}
