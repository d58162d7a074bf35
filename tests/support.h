// Shared fixtures of the tests: reports captured instead of shown, a small registry of probe
// classes for the interpreter, and a runner of commands with text results.
#pragma once

#include "Interp.h"
#include "Object.h"
#include "ZT_cfuncs.h"
#include "probe.h"

#include <string>
#include <vector>

// Captures every message box for its lifetime.
class Report_Capture {
public:
    struct Box {
        std::string text;
        std::string caption;
    };
    Report_Capture();
    ~Report_Capture();
    static std::vector<Box> boxes;
};

// A command run with text results against the probe registry.
struct Text_Run {
    ZT_result code;
    std::string text;    // the text result, as long as reported (or up to the first zero)
    int length;          // the capacity afterwards
    std::string stdout_; // what the interpreter printed
};
Text_Run run_text(const std::string& command, int capacity = 4096,
                  const ZT_Class* registry = probe_registry);

// The reference of an object as a command writes it.
std::string ref_text(const void* p);
