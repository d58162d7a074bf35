// `varnel render` where the program has no libsndfile for audio files (the Windows builds).
#include "host_commands.h"

#include <cstdio>

int render_main(int, char**) {
    std::fputs("varnel render: audio files need libsndfile, which this build does not have\n",
               stderr);
    return 1;
}
