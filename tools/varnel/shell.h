// `varnel shell`: the framework's command language at a prompt or from a script.
//
// Each line is a command (run with text results, printed on one line), a directive of the
// shell (beginning with "."), an assignment "$name = LINE" that binds $name to the first
// token of LINE's result, a comment ("#...") or empty. Every token "$name" is replaced by
// its bound text before a line runs.
#pragma once

#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class Shell {
public:
    // A directive reads its words (after the directive's own name), writes its printable
    // result into `result` and returns false after writing a message into `error`.
    using Words = std::vector<std::string_view>;
    using Directive = bool (*)(Shell& shell, const Words& words, std::string& result,
                               std::string& error);
    struct Directive_Row {
        const char* name;
        const char* usage;
        Directive run;
    };

    Shell(std::FILE* out = stdout, std::FILE* err = stderr);

    // The next line, without its end, into `text`; false at the end of input.
    using Next_Line = std::function<bool(std::string& text)>;

    // Runs one line; false when it failed (the reason is on the error stream).
    bool line(std::string_view text);
    // Runs every line of the stream; the exit status: 0 when every line succeeded, else 1.
    // With a prompt, each line is asked for with "varnel> ".
    int run(std::istream& in, bool prompt = false);
    // Runs every line that `next` gives, with the same exit status. When `source` is not
    // empty, an error names it and the line's number, counted from 1 ("demo.zt:12: error:
    // ..."), as compilers do, so that editors can jump to the line.
    int run_lines(const Next_Line& next, const std::string& source);
    // Runs every line of a script read from `in`, its errors named after `source`.
    int run_script(std::istream& in, const std::string& source);

    // The directives, closed by a row with no name; later areas append theirs.
    static const Directive_Row directives[];

private:
    bool execute(std::string_view text, std::string& result, std::string& error);
    bool command(const std::string& text, std::string& result, std::string& error);
    bool substitute(std::string_view text, std::string& line, std::string& error) const;

    std::FILE* out_;
    std::FILE* err_;
    std::string source_;   // where the running lines come from; empty: errors name no place
    long line_number_ = 0; // of the running line in source_
    std::map<std::string, std::string, std::less<>> vars_;
    std::vector<char> text_; // the interpreter's text results
};
