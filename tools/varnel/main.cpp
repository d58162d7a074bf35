// The `varnel` command-line program.
#include "shell.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

const char usage[] =
    "usage: varnel COMMAND [ARGS]\n"
    "  shell [SCRIPT]   run framework commands from SCRIPT, or from standard input\n"
    "  help             this text\n";

int shell_main(int argc, char** argv) {
    Shell shell;
    if (argc > 1) {
        std::fprintf(stderr, "varnel shell: too many arguments\n%s", usage);
        return 2;
    }
    if (argc == 1) {
        std::ifstream script(argv[0]);
        if (!script) {
            std::fprintf(stderr, "varnel shell: cannot open '%s': %s\n", argv[0],
                         std::strerror(errno));
            return 1;
        }
        return shell.run(script);
    }
    return shell.run(std::cin, isatty(0) == 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "-h")) {
        std::fputs(usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "shell")) return shell_main(argc - 2, argv + 2);
    std::fprintf(stderr, "varnel: unknown command '%s'\n%s", argv[1], usage);
    return 2;
}
