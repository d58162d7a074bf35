// The `varnel` program: one subcommand per task, each with its usage text for
// `varnel help COMMAND` and `varnel COMMAND --help`, and `varnel --version`.
#include "cli.h"
#include "devices.h"
#include "editor.h"
#include "host_commands.h"
#include "line_input.h"
#include "shell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

const char shell_usage[] =
    "usage: varnel shell [SCRIPT | -]\n"
    "  Runs the framework's command language: the lines of SCRIPT, or of standard input when\n"
    "  there is none or it is '-'. At a terminal each line is asked for with a prompt and can\n"
    "  be edited (Up and Down recall earlier lines, kept in ~/.varnel_history); a script or a\n"
    "  pipe is read plainly. A failing line prints 'SCRIPT:LINE: error: MESSAGE' on standard\n"
    "  error ('<stdin>:LINE:' for standard input, no place for a line typed at the terminal).\n"
    "  '.help' lists the shell's directives. Exit status: 0 when every line succeeded, else 1.\n";

namespace {

const char overview[] =
    "usage: varnel COMMAND [ARGS]\n"
    "  shell [SCRIPT]   run the framework's command language from SCRIPT or standard input\n"
    "  info             what a host's scan sees of a VST 2.x plug-in (the built Varnel by\n"
    "                   default): identity, flags, channels, every parameter\n"
    "  render           run an audio file (or a demo signal) through a VST 2.x plug-in into\n"
    "                   an audio file, as an offline host\n"
    "  editor           draw Varnel's editor to a PNG file after host values and pointer\n"
    "                   actions\n"
    "  devices          the audio devices that the stream back ends find, with their modes\n"
    "                   and channels\n"
    "  live             run Varnel's effect on an audio device in real time\n"
    "  help [COMMAND]   this text, or COMMAND's usage (also 'varnel COMMAND --help')\n"
    "  --version        the program's version\n"
    "Usage errors exit with status 2, runtime errors with 1.\n";

const char help_usage[] = "usage: varnel help [COMMAND]\n"
                          "  Prints COMMAND's usage, or the list of commands.\n";

// With HOME unset or empty the result is an empty string, not a path at the file system's root.
std::string history_file() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.varnel_history" : std::string();
}

// Here argv starts at the word after "shell", so argc is 0 for a bare `varnel shell` and 1 when a
// script is named. Returns the status that the shell's run gives, or that of the usage or runtime
// error.
int shell_main(int argc, char** argv) {
    if (argc > 1)
        return cli_usage_error("shell", std::string("more than one script: '") + argv[1] + "'");
    // The count is tested first because with argc 0 there is no word for strcmp to read.
    const bool from_stdin = argc == 0 || !std::strcmp(argv[0], "-");
    // "-" alone was taken as standard input above, so any other word with a leading dash is an
    // option. A script whose name starts with a dash has to be given with a directory, as in
    // ./-name.
    if (!from_stdin && argv[0][0] == '-') return cli_unknown_option("shell", argv[0]);
    Shell shell;
    if (!from_stdin) {
        std::ifstream script(argv[0]);
        if (!script)
            return cli_runtime_error("shell", std::string("cannot open '") + argv[0] +
                                                  "': " + std::strerror(errno));
        return shell.run_script(script, argv[0]);
    }
    // A pipe or a redirected file is read here without a prompt. An explicit "-" takes the same
    // path as no argument, so `varnel shell -` at a terminal still prompts.
    if (isatty(0) != 1) return shell.run_script(std::cin, "<stdin>");
    // A line typed at the terminal is right above its error: no place to name.
    Line_Input input("varnel> ", history_file());
    // The lambda holds `input` by reference, which is sound because run_lines finishes before
    // `input` leaves scope.
    return shell.run_lines([&input](std::string& line) { return input.read(line); }, "");
}

// A row of the table that both `varnel COMMAND` and `varnel help COMMAND` look up, so a new
// command needs only one row to run and to have its usage printed; its line in `overview` is
// separate text. For `varnel render a b`, `run` gets argc 2 with argv[0] "a".
struct Command {
    const char* name;
    int (*run)(int argc, char** argv); // the words after the command's name
    const char* usage;
};

// One command a line.
// clang-format off
const Command commands[] = {
    {"shell", shell_main, shell_usage},
    {"info", info_main, info_usage},
    {"render", render_main, render_usage},
    {"editor", editor_main, editor_usage},
    {"devices", devices_main, devices_usage},
    {"live", live_main, live_usage},
};
// clang-format on

const Command* find_command(const char* name) {
    // The match is exact, with no abbreviations and case counting. "help" and "--version" have no
    // row, so callers handle them before searching.
    for (const Command& c : commands)
        if (!std::strcmp(name, c.name)) return &c;
    return nullptr;
}

bool is_help(const char* word) {
    return !std::strcmp(word, "--help") || !std::strcmp(word, "-h");
}

// The first character only picks the wording: "--foo" is reported as an option, "foo" as a
// command.
int unknown_command(const char* name) {
    std::fprintf(stderr, "varnel: unknown %s '%s'\nsee 'varnel help'\n",
                 name[0] == '-' ? "option" : "command", name);
    return cli_usage_failure;
}

int help_main(int argc, char** argv) {
    // The comma discards what fputs returns, so the status is 0.
    if (argc == 0) return std::fputs(overview, stdout), 0;
    if (argc > 1) return cli_usage_error("help", "more than one command");
    // Tested before the table, which has no row for "help" and would report it as unknown.
    if (!std::strcmp(argv[0], "help")) return std::fputs(help_usage, stdout), 0;
    const Command* c = find_command(argv[0]);
    if (!c) return unknown_command(argv[0]);
    std::fputs(c->usage, stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Without a command the list goes to standard error with a failure status; when asked for, it
    // goes to standard output with status 0.
    if (argc < 2) {
        std::fputs(overview, stderr);
        return cli_usage_failure;
    }
    const char* name = argv[1];
    if (!std::strcmp(name, "help")) {
        // `varnel help --help` is the help of help.
        if (argc > 2 && is_help(argv[2])) return std::fputs(help_usage, stdout), 0;
        return help_main(argc - 2, argv + 2);
    }
    // Only the first word is tested here; a help word after a command prints that command's usage
    // further down.
    if (is_help(name)) return std::fputs(overview, stdout), 0;
    if (!std::strcmp(name, "--version")) return std::printf("varnel %s\n", VARNEL_VERSION), 0;
    // The lookup comes before the search for --help, so `varnel foo --help` is still an unknown
    // command.
    const Command* c = find_command(name);
    if (!c) return unknown_command(name);
    // --help anywhere among a command's words asks for its usage instead of running it.
    for (int i = 2; i < argc; ++i)
        if (is_help(argv[i])) return std::fputs(c->usage, stdout), 0;
    // Drops the program's and the command's names. No help word reaches `run`, since the loop
    // above has already answered it.
    return c->run(argc - 2, argv + 2);
}
