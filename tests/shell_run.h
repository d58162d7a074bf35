// Runs `varnel shell` scripts in the test process, with standard output and error captured.
#pragma once

#include "shell.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>

struct Shell_Run {
    int status;
    std::string out;
    std::string err;
};

inline Shell_Run run_script(const std::string& script, bool prompt = false) {
    Shell shell(stdout, stderr);
    std::istringstream in(script);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = shell.run(in, prompt);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

// The whole content of a file, or nothing when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
