// `varnel shell`: lines, assignments and substitution, directives, errors and exit status.
#include "shell_run.h"

// Each test hands a script to run_script and compares what comes back: the exit status, the output
// text and the error text. Tables hold the cases, and each case makes its own run_script call,
// with the script as the failure message. Together they fix one contract: a good line adds nothing
// to the error text, while a bad one adds its message, makes the status 1 and lets the following
// lines run.
TEST(Shell, LinesThatSucceed) {
    const struct {
        const char* script;
        const char* out;
    } cases[] = {
        {"", ""},
        {"\n\n# a comment\n   # another\n", ""},
        {".echo hello   world  \n", "hello world\n"},
        {".echo a\r\n.echo b\r\n", "a\nb\n"},
        {"$x = .echo first second\n.echo $x $x\n", "first first\n"},
        {"$x = .echo one\n$x = .echo two\n.echo $x\n", "two\n"},
        {"$a_1 = .echo v\n.echo pre$a_1 $a_1\n", "pre$a_1 v\n"},
        {".params ZT_Object\n", "delete\n"},
        {"\t.echo tabbed\n", "tabbed\n"},
    };
    for (const auto& c : cases) {
        Shell_Run r = run_script(c.script);
        EXPECT_EQ(r.status, 0) << c.script << r.err;
        EXPECT_EQ(r.out, c.out) << c.script;
        EXPECT_EQ(r.err, "") << c.script;
    }
}

TEST(Shell, ClassesListsTheRegistryInOrder) {
    Shell_Run r = run_script(".classes\n");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The
    // classes listed after the first one are left open.
    EXPECT_EQ(r.out.rfind("ZT_Object", 0), 0u);
}

TEST(Shell, FailingLinesReportAndTheScriptGoesOn) {
    const struct {
        const char* line;
        const char* out;
        const char* err;
    } cases[] = {
        {"Nothing -x", "ivlex: command 'Nothing' not found\n", "error: Command not found\n"},
        {"ZT_Object", "ivlex: class 'ZT_Object' cannot be created\n", "error: Command not found\n"},
        {"ZT_Object 0x0 -delete", "ivlex: ZT_Object 0x0 -delete\nivlex: object reference is none\n",
         "error: Command not found\n"},
        {"ZT_Object %o -delete", "ivlex: ZT_Object %o -delete\nivlex: no argument for '%o'\n",
         "error: Argument required\n"},
        {".bogus", "", "error: unknown directive '.bogus'\n"},
        {".echo $unbound", "", "error: unbound variable '$unbound'\n"},
        {".echo $-x", "", "error: bad variable name '$-x'\n"},
        {"$x-y = .echo a", "", "error: bad variable name '$x-y'\n"},
        {"$x =", "", "error: nothing to assign to '$x'\n"},
        {"$x = .echo", "", "error: no result to bind to '$x'\n"},
        {"$x = Nothing", "ivlex: command 'Nothing' not found\n", "error: Command not found\n"},
        {".params", "", "error: usage: .params CLASS\n"},
        {".params Nothing", "", "error: no class 'Nothing'\n"},
    };
    for (const auto& c : cases) {
        // The added line serves two checks at once: its own error proves that the script went on,
        // and the unbound $x proves that a failed assignment such as "$x = .echo" left no value
        // behind.
        std::string script = std::string(c.line) + "\n.echo $x after\n";
        Shell_Run r = run_script(script);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(r.status, 1);
        // A failed line binds nothing, so the next line fails too, and runs no further.
        std::string err = std::string(c.err) + "error: unbound variable '$x'\n";
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, err);
    }
}

TEST(Shell, StatusIsOneWhenAnyLineFailed) {
    // The failure sits between two good lines, so a status taken from the last line alone would
    // wrongly give 0 here.
    EXPECT_EQ(run_script(".echo a\n.bad\n.echo b\n").status, 1);
    EXPECT_EQ(run_script(".echo a\n.echo b\n").out, "a\nb\n");
}

TEST(Shell, PromptAtATerminal) {
    Shell_Run r = run_script(".echo hi\n", true);
    // The second prompt is the one waiting when the input ends; the newline after it leaves the
    // terminal on a fresh line.
    EXPECT_EQ(r.out, "varnel> hi\nvarnel> \n");
}
