// The `varnel` command-line program.
#include "editor.h"
#include "host_commands.h"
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
    "  info [--plugin PATH] [--json]\n"
    "                   what a host's scan sees of a VST 2.x plug-in (the built Varnel by\n"
    "                   default): identity, flags, channels, every parameter\n"
    "  render [INPUT] [-o OUTPUT] [--plugin PATH] [--rate HZ] [--block N]\n"
    "         [--param INDEX=VALUE]...\n"
    "                   run INPUT (an audio file; a demo signal when none) through the\n"
    "                   plug-in into OUTPUT, a 32-bit float WAV file (default INPUT-render.wav\n"
    "                   or demo.wav). Plug-in input i gets the file's channel i; a mono file\n"
    "                   feeds every input. HZ: the input's rate (44100 for the demo; the\n"
    "                   input is not resampled); N: 512; VALUE: 0 to 1, set after resume\n"
    "  editor --png FILE [--param INDEX=VALUE]... [--mouse press|move|release X Y]...\n"
    "                   draw Varnel's editor to FILE after the host values (0 to 1) and the\n"
    "                   pointer actions, in the order given\n"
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
    if (!std::strcmp(argv[1], "info")) return info_main(argc - 2, argv + 2);
    if (!std::strcmp(argv[1], "render")) return render_main(argc - 2, argv + 2);
    if (!std::strcmp(argv[1], "editor")) return editor_main(argc - 2, argv + 2);
    std::fprintf(stderr, "varnel: unknown command '%s'\n%s", argv[1], usage);
    return 2;
}
