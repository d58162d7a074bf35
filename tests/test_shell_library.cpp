// The example scripts of the effects library, run by `varnel shell`: each builds a graph of
// one family of effects, feeds it with .poke, runs it and reads it back.
#include "shell_run.h"

TEST(ShellLibrary, EveryExampleScriptPrintsItsNumbers) {
    const struct {
        const char* script;
        const char* out; // after the "1" of the pipe's end
    } cases[] = {
        // k = 497135075 of 2^32 on a step of 2^28; the high-pass gets exactly the rest.
        {"lowpass.zt", "Low-pass, then high-pass; each pair adds up to the step:\n31070942\n"
                       "237364514\n123318070 140115158 154968012 168101673\n"},
        // 10^6 × (2^31 - 1)/2 / 2^31, then × (2^23 - 1) / 2^23, each floored; and a quarter.
        {"echo.zt", "0 0 0 499998 0 0 249998 0\n"},
        {"freqmul.zt", "0 0 0 0\n7 7 7 7\n"},
        // Each stage halves and rounds down; backward gives the frame back reversed in time.
        {"fourier.zt", "Spectrum, then the frame back (real parts 400, 1600, 1200, 800 to within "
                       "rounding):\n998 0 -200 -200 -200 0 -200 200\n398 -2 1596 0 1198 2 800 0\n"},
        {"oversam.zt", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"},
    };
    for (const auto& c : cases) {
        std::string script = slurp(std::string(VARNEL_EXAMPLES "/") + c.script);
        ASSERT_FALSE(script.empty()) << c.script;
        Shell_Run r = run_script(script);
        EXPECT_EQ(r.status, 0) << c.script << ": " << r.err;
        EXPECT_EQ(r.out, std::string("1\n") + c.out) << c.script;
        EXPECT_EQ(r.err, "") << c.script;
    }
}
