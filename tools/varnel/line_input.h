// The lines that a user types at a terminal for `varnel shell`: with line editing and a
// history (Up and Down recall earlier lines, kept between sessions in a file) where the
// platform has them, plain reading elsewhere. One file per platform, chosen by CMake:
// line_input_edit.cpp (libedit, Linux), line_input_plain.cpp (the Windows builds).
// Scripts and pipes never come here: they are read plainly, line by line.
#pragma once

#include <memory>
#include <string>

class Line_Input {
public:
    // `prompt` is shown before each line; `history_file` keeps the history between sessions
    // (memory only when it is empty or cannot be written).
    Line_Input(const char* prompt, std::string history_file);
    ~Line_Input();
    Line_Input(const Line_Input&) = delete;
    Line_Input& operator=(const Line_Input&) = delete;

    // The next line, without its end, into `line`; false at the end of input (after which
    // the terminal's cursor is on a new line).
    bool read(std::string& line);

    struct State; // the platform's editor and history

private:
    std::unique_ptr<State> state_;
};
