// Running this program again as a child process with a time limit, so that a plug-in that
// crashes or hangs while it is probed takes only the child down. One file per platform
// (posix/child.cpp, win32/child.cpp).
#pragma once

#include <string>
#include <vector>

struct Child_Result {
    enum How {
        exited,    // `status` is its exit status
        crashed,   // ended by a signal or an exception (`status` the signal or the code)
        timed_out, // still running at the limit, and killed
        not_run,   // could not be started (`out` is empty, `err` says why)
    } how = not_run;
    int status = 0;
    std::string out, err; // what it wrote to standard output and standard error
};

// Runs the program itself (the executable this process runs) with `args` after its name,
// waits at most `seconds`, and answers how it ended and what it wrote.
Child_Result run_self(const std::vector<std::string>& args, double seconds);

// What the child does first, before it loads anything: a crash ends it the plain way, so
// that the parent can tell (the default action for the signals of faults, whichever runtime
// had taken them; on Windows no error dialog).
void child_setup();
