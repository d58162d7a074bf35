// `varnel render` where the program has no libsndfile for audio files (the Windows builds).
#include "cli.h"
#include "host_commands.h"

#include <cstdio>

const char render_usage[] = "usage: varnel render [INPUT] [-o OUTPUT] [OPTION]...\n"
                            "  Not in this build: audio files need libsndfile.\n";

int render_main(int, char**) {
    std::fputs("varnel render: audio files need libsndfile, which this build does not have\n",
               stderr);
    return 1;
}
