// The conventions of the `varnel` program, run as processes as a user runs them: help and
// version on standard output with status 0, usage errors with status 2 and runtime errors
// with 1, worded the same in every subcommand; where a failing shell line was; and the
// shell's line editing and history at a real (pseudo-)terminal.
#include "cli_run.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const subcommands[] = {"shell", "info", "render", "editor", "devices", "live"};

using cli_run::slurp;

class Cli : public cli_run::Folder_Test {
protected:
    // The program with `args`, its standard input read from `input`.
    Run varnel(std::vector<std::string> args, const std::string& input = "") const {
        Start start;
        start.input = &input;
        return Folder_Test::varnel(std::move(args), start);
    }
};

TEST_F(Cli, HelpOfEveryCommandGoesToStandardOutput) {
    for (const char* command : subcommands) {
        SCOPED_TRACE(command);
        const Run help = varnel({"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind(std::string("usage: varnel ") + command, 0), 0u) << help.out;
        // The same text however it is asked for, and wherever --help stands: the command
        // does not run.
        for (const std::vector<std::string>& args : {std::vector<std::string>{command, "--help"},
                                                     {command, "-h"},
                                                     {command, "-o", at("out.wav"), "--help"}}) {
            const Run r = varnel(args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, help.out);
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_FALSE(fs::exists(at("out.wav")));
}

TEST_F(Cli, OverviewAndVersion) {
    const Run overview = varnel({"help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(overview.err, "");
    for (const char* command : subcommands)
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos)
            << command;
    for (const char* asked : {"--help", "-h"}) {
        const Run r = varnel({asked});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, overview.out);
    }
    // Without a command, the overview is the answer to a usage error.
    const Run none = varnel({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, overview.out);

    const Run version = varnel({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "varnel " VARNEL_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(Cli, UsageErrorsExitTwoWithTheSameWording) {
    struct Case {
        std::vector<std::string> args;
        const char* message; // the first line on standard error
        const char* hint;    // the second
    } cases[] = {
        {{"render", "-o"}, "varnel render: -o needs a value", "see 'varnel help render'"},
        {{"render", "--plugin"},
         "varnel render: --plugin needs a value",
         "see 'varnel help render'"},
        {{"info", "--plugin"}, "varnel info: --plugin needs a value", "see 'varnel help info'"},
        {{"editor", "--png"}, "varnel editor: --png needs a value", "see 'varnel help editor'"},
        {{"editor", "--png", "x.png", "--param"},
         "varnel editor: --param needs a value",
         "see 'varnel help editor'"},
        {{"render", "--x"}, "varnel render: unknown option '--x'", "see 'varnel help render'"},
        {{"info", "--x"}, "varnel info: unknown option '--x'", "see 'varnel help info'"},
        {{"editor", "--x"}, "varnel editor: unknown option '--x'", "see 'varnel help editor'"},
        {{"shell", "--x"}, "varnel shell: unknown option '--x'", "see 'varnel help shell'"},
        {{"shell", "a.zt", "b.zt"},
         "varnel shell: more than one script: 'b.zt'",
         "see 'varnel help shell'"},
        {{"help", "render", "info"},
         "varnel help: more than one command",
         "see 'varnel help help'"},
        {{"nosuch"}, "varnel: unknown command 'nosuch'", "see 'varnel help'"},
        {{"help", "nosuch"}, "varnel: unknown command 'nosuch'", "see 'varnel help'"},
        {{"--x"}, "varnel: unknown option '--x'", "see 'varnel help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Run r = varnel(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.message) + "\n" + c.hint + "\n");
    }
}

TEST_F(Cli, RuntimeErrorsExitOne) {
    struct Case {
        std::vector<std::string> args;
        const char* begins; // standard error's beginning
    } cases[] = {
        {{"render", at("none.wav"), "-o", at("out.wav")}, "varnel render: "},
        {{"info", "--plugin", at("none.so")}, "varnel info: "},
        {{"editor", "--png", at("none/e.png")}, "varnel editor: "},
        {{"shell", at("none.zt")}, "varnel shell: cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begins);
        const Run r = varnel(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.begins, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("see 'varnel help"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, FailingShellLinesNameTheirPlace) {
    const std::string script = ".echo one\n# a comment\n\nNothing\n.echo five\n.nope\n";
    std::ofstream(at("demo.zt")) << script;
    const std::string errors = ": error: Command not found\n";
    const Run file = varnel({"shell", at("demo.zt")});
    EXPECT_EQ(file.status, 1);
    // The interpreter's diagnostic goes to standard output, as every diagnostic does.
    const std::string out = "one\nivlex: command 'Nothing' not found\nfive\n";
    EXPECT_EQ(file.out, out);
    EXPECT_EQ(file.err, at("demo.zt") + ":4" + errors + at("demo.zt") +
                            ":6: error: unknown directive '.nope'\n");
    // Standard input that is not a terminal is a script too, read plainly: no prompt.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"shell"}, std::vector<std::string>{"shell", "-"}}) {
        const Run piped = varnel(args, script);
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.out, out);
        EXPECT_EQ(piped.err,
                  "<stdin>:4" + errors + "<stdin>:6: error: unknown directive '.nope'\n");
    }
}

// `varnel shell` on a pseudo-terminal, as a user types at it.
class Terminal {
public:
    // Starts the shell with HOME (where the history file lives) at `home`.
    explicit Terminal(const std::string& home) {
        pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "xterm", 1);
            unsetenv("EDITRC");
            execl(VARNEL_PROGRAM, VARNEL_PROGRAM, "shell", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string& keys) {
        ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Reads what the terminal shows until `text` has appeared `count` times in all since the
    // start; false when it does not within a generous while (the shell hangs or ended).
    bool wait_for(const std::string& text, int count = 1) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (occurrences(text) < count)
            if (std::chrono::steady_clock::now() > give_up || !read_more()) return false;
        return true;
    }
    // Waits for the `count`th prompt, and until the shell then reads keys one by one: the
    // prompt is printed before the terminal leaves line mode, and a key typed in line mode
    // (Ctrl-D above all) would be taken by the terminal itself.
    bool wait_for_prompt(int count) {
        if (!wait_for("varnel> ", count)) return false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (termios mode{}; tcgetattr(fd_, &mode) == 0 && (mode.c_lflag & ICANON);)
            if (std::chrono::steady_clock::now() > give_up || !read_more()) return false;
        return true;
    }
    int occurrences(const std::string& text) const {
        int n = 0;
        for (std::size_t at = shown_.find(text); at != std::string::npos;
             at = shown_.find(text, at + 1))
            ++n;
        return n;
    }
    // The exit status after the end of input, typed at the `prompts`th prompt; -1 when the
    // shell does not end by itself.
    int finish(int prompts) {
        if (!wait_for_prompt(prompts)) return -1;
        type("\x04"); // Ctrl-D on an empty line
        // The terminal reads as ended once the shell has closed it by exiting.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (read_more())
            if (std::chrono::steady_clock::now() > give_up) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& shown() const { return shown_; }

private:
    // What the terminal shows next, waiting a little for it; false once it has ended.
    bool read_more() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) == 0) return true;
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        shown_.append(buf, std::size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    std::string shown_;
};

// A line that .echo printed: it follows the end of the line typed, and the terminal ends it
// with "\r\n".
std::string printed(const std::string& words) {
    return "\n" + words + "\r\n";
}

TEST_F(Cli, ShellEditsLinesAndRecallsThemAtATerminal) {
    {
        Terminal t(dir.string());
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.wait_for_prompt(1)) << t.shown();
        // Left arrow, then a letter inserted before the cursor.
        t.type(".echo ac\x1b[Db\r");
        ASSERT_TRUE(t.wait_for(printed("abc"))) << t.shown();
        ASSERT_TRUE(t.wait_for_prompt(2)) << t.shown();
        // Up recalls the line, Enter runs it again.
        t.type("\x1b[A\r");
        ASSERT_TRUE(t.wait_for(printed("abc"), 2)) << t.shown();
        ASSERT_TRUE(t.wait_for_prompt(3)) << t.shown();
        // An error typed at the terminal names no place.
        t.type("Nothing\r");
        ASSERT_TRUE(t.wait_for("error: Command not found")) << t.shown();
        EXPECT_EQ(t.shown().find("<stdin>"), std::string::npos) << t.shown();
        EXPECT_EQ(t.finish(4), 1);
    }
    // The history outlives the session, in a file of libedit's own encoding: the next session
    // recalls the last line but one with Up twice.
    const std::string history = slurp(at(".varnel_history"));
    EXPECT_NE(history.find("abc"), std::string::npos) << history;
    Terminal t(dir.string());
    ASSERT_TRUE(t.wait_for_prompt(1)) << t.shown();
    t.type("\x1b[A\x1b[A\r");
    ASSERT_TRUE(t.wait_for(printed("abc"))) << t.shown();
    EXPECT_EQ(t.finish(2), 0);
}

} // namespace
