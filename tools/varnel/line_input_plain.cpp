// Line_Input without line editing: the prompt, then a plain line of standard input.
#include "line_input.h"

#include <cstdio>
#include <iostream>

struct Line_Input::State {
    std::string prompt;
};

Line_Input::Line_Input(const char* prompt, std::string)
    : state_(std::make_unique<State>(State{prompt})) {}

Line_Input::~Line_Input() = default;

bool Line_Input::read(std::string& line) {
    std::fputs(state_->prompt.c_str(), stdout);
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) {
        std::fputc('\n', stdout);
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
