// Line_Input through libedit (BSD licence, so the MIT-licensed program may link it; GNU
// readline is GPL): emacs key bindings, the user's ~/.editrc, and a history that keeps each
// line not blank, saved to the history file after every line so that a session ended by a
// signal keeps it too.
#include "line_input.h"

#include <cstdio>
#include <histedit.h>
#include <iostream>

struct Line_Input::State {
    std::string prompt, file;
    EditLine* editor = nullptr;
    History* history = nullptr;
};

namespace {

// The most lines kept, in memory and in the file.
constexpr int history_size = 1000;

char* prompt_of(EditLine* editor) {
    void* state = nullptr;
    el_get(editor, EL_CLIENTDATA, &state);
    return static_cast<Line_Input::State*>(state)->prompt.data();
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// When the terminal cannot be set up for editing: the prompt and a plain line.
bool read_plain(const std::string& prompt, std::string& line) {
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    return bool(std::getline(std::cin, line));
}

} // namespace

Line_Input::Line_Input(const char* prompt, std::string history_file)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.prompt = prompt;
    s.file = std::move(history_file);
    HistEvent event;
    s.history = history_init();
    history(s.history, &event, H_SETSIZE, history_size);
    // A line entered again right after itself is kept once.
    history(s.history, &event, H_SETUNIQUE, 1);
    // A missing file is a first session: nothing to load.
    if (!s.file.empty()) history(s.history, &event, H_LOAD, s.file.c_str());
    s.editor = el_init("varnel", stdin, stdout, stderr);
    if (!s.editor) return;
    el_set(s.editor, EL_CLIENTDATA, &s);
    el_set(s.editor, EL_PROMPT, prompt_of);
    el_set(s.editor, EL_EDITOR, "emacs");
    // Restores the terminal's modes when a signal ends the session.
    el_set(s.editor, EL_SIGNAL, 1);
    el_set(s.editor, EL_HIST, history, s.history);
    el_source(s.editor, nullptr);
}

Line_Input::~Line_Input() {
    if (state_->editor) el_end(state_->editor);
    history_end(state_->history);
}

bool Line_Input::read(std::string& line) {
    State& s = *state_;
    if (!s.editor) return read_plain(s.prompt, line);
    int count = 0;
    const char* got = el_gets(s.editor, &count);
    if (!got || count <= 0) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return false;
    }
    line.assign(got, std::size_t(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!is_blank(line)) {
        HistEvent event;
        history(s.history, &event, H_ENTER, line.c_str());
        if (!s.file.empty()) history(s.history, &event, H_SAVE, s.file.c_str());
    }
    return true;
}
