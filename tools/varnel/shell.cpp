/*
 * Runs the shell's lines one at a time. run() and run_script() both feed run_lines(), which passes
 * each line to line(); that one sorts out comments and assignments and leaves the rest to
 * execute(), where variables are replaced and the text goes either to a directive from the table
 * or to the interpreter. Results and errors come back as strings, and line() alone prints them.
 * Variables live in vars_ for the life of the Shell, so they carry over from one run to the next.
 */
#include "shell.h"

#include "Interp.h"
#include "Object.h"
#include "shell_audio.h"
#include "shell_gui.h"

#include <cstring>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The line's words, separated by runs of blanks.
Shell::Words split(std::string_view s) {
    // The words are views into s, not copies, so the text behind s must outlive them. line() also
    // relies on this to find where a word begins in its text.
    Shell::Words w;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i]))
            ++i;
        std::size_t j = i;
        while (j < s.size() && !is_blank(s[j]))
            ++j;
        // Trailing blanks leave j equal to i, so no empty word is ever stored and callers can read
        // a word's first character without a length check.
        if (j > i) w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// ASCII letters, digits and underscores in any order, so a name such as "1" is accepted too.
bool valid_name(std::string_view n) {
    if (n.empty()) return false;
    for (char c : n)
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
              (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

std::string join(const Shell::Words& w, std::size_t from = 0) {
    std::string s;
    for (std::size_t i = from; i < w.size(); ++i) {
        if (i > from) s += ' ';
        s += w[i];
    }
    return s;
}

bool d_echo(Shell&, const Shell::Words& w, std::string& result, std::string&) {
    result = join(w);
    return true;
}

bool d_classes(Shell&, const Shell::Words&, std::string& result, std::string&) {
    for (const ZT_Class* c = _ZT; c->name; ++c) {
        if (!result.empty()) result += ' ';
        result += c->name;
    }
    return true;
}

bool d_params(Shell&, const Shell::Words& w, std::string& result, std::string& error) {
    if (w.size() != 1) return error = "usage: .params CLASS", false;
    std::string name(w[0]);
    const ZT_Class* c = ZT_find_class(_ZT, name.c_str());
    if (!c) return error = "no class '" + name + "'", false;
    // The walk starts at a table's second row. A row with no name leads on to the table of a base,
    // again from its second row, and does not come back; a row with neither handler nor base ends
    // it.
    for (const ZT_Row* row = c->table + 1; row->handler || row->base;) {
        if (!row->name) {
            row = row->base + 1;
            continue;
        }
        if (!result.empty()) result += ' ';
        result += row->name;
        ++row;
    }
    return true;
}

bool d_help(Shell&, const Shell::Words&, std::string& result, std::string&) {
    for (const Shell::Directive_Row* d = Shell::directives; d->name; ++d) {
        if (!result.empty()) result += "\n";
        result += d->usage;
    }
    return true;
}

} // namespace

// The row with no name must stay last, because .help and execute() both stop there. The name
// includes the dot and is compared with the whole first word.
const Shell::Directive_Row Shell::directives[] = {
    {".echo", ".echo WORDS...    print the words", d_echo},
    {".classes", ".classes          the classes a command can name", d_classes},
    {".params", ".params CLASS     the parameters of a class, its bases' included", d_params},
    {".help", ".help             this list", d_help},
    {".poke", ".poke BUF INDEX V...        write samples into a buffer from INDEX on", d_poke},
    {".peek", ".peek BUF INDEX [COUNT]     print COUNT samples of a buffer from INDEX", d_peek},
    {".run", ".run PIPE [N]               run N blocks of a sound pipe", d_run},
    {".reset", ".reset PIPE                 reset a sound pipe", d_reset},
    {".clock", ".clock PIPE RATE            send the sample rate to every effect of a pipe",
     d_clock},
    {".stream", ".stream PIPE IN OUT [OUT2] INFILE OUTFILE  run an audio file through a pipe",
     d_stream},
    {".window", ".window W H                  make an in-memory window; prints its reference",
     d_window},
    {".paint", ".paint WIN [L T R B]        repaint a window, or a rectangle of it", d_paint},
    {".png", ".png WIN FILE               write what a window shows as a PNG file", d_png},
    {".mouse", ".mouse WIN press|move|release|leave X Y  feed a window the pointer", d_mouse},
    {".line", ".line                       make a level display line; prints its reference",
     d_line},
    {nullptr, nullptr, nullptr},
};

Shell::Shell(std::FILE* out, std::FILE* err) : out_(out), err_(err), text_(64 * 1024) {}

// Rebuilds the line with single spaces between words, so runs of blanks are lost. Just a word that
// begins with "$" is replaced, and bound text is not searched again. A lone "$" fails as a bad
// name because nothing follows it.
bool Shell::substitute(std::string_view text, std::string& line, std::string& error) const {
    Words w = split(text);
    line.clear();
    for (std::string_view t : w) {
        if (!line.empty()) line += ' ';
        if (t[0] != '$') {
            line += t;
            continue;
        }
        if (!valid_name(t.substr(1)))
            return error = "bad variable name '" + std::string(t) + "'", false;
        auto v = vars_.find(t.substr(1));
        if (v == vars_.end()) return error = "unbound variable '" + std::string(t) + "'", false;
        line += v->second;
    }
    return true;
}

bool Shell::command(const std::string& text, std::string& result, std::string& error) {
    ZT_No_Args none;
    // Goes in as the size of the buffer and, on success, comes back as the length of the text.
    int capacity = int(text_.size());
    ZT_result r = ZT_interp_args(ZT_RESULT_TEXT, text.c_str(), text_.data(), &capacity, none);
    // On failure the length is not reported, but the buffer was cleared first, so the
    // results that fit end at the first zero.
    std::size_t n = r == ZT_OK ? std::size_t(capacity) : std::strlen(text_.data());
    result.assign(text_.data(), n);
    if (r != ZT_OK) error = r;
    return r == ZT_OK;
}

bool Shell::execute(std::string_view text, std::string& result, std::string& error) {
    // The directive's words point into this string, so they are valid just until the directive
    // returns; one that needs a word for longer must copy it.
    std::string line;
    if (!substitute(text, line, error)) return false;
    // Tested after substitution, so a bound value in first place can also select a directive.
    if (line[0] != '.') return command(line, result, error);
    Words w = split(line);
    for (const Directive_Row* d = directives; d->name; ++d)
        if (w[0] == d->name) return d->run(*this, Words(w.begin() + 1, w.end()), result, error);
    error = "unknown directive '" + std::string(w[0]) + "'";
    return false;
}

bool Shell::line(std::string_view text) {
    Words w = split(text);
    if (w.empty() || w[0][0] == '#') return true;
    std::string bind;
    std::string_view body = text;
    std::string result, error;
    bool ok;
    // The "=" must stand as a word of its own. "$a=5" is a single word, so it goes to execute()
    // and fails there as a bad variable name.
    if (w.size() >= 2 && w[0][0] == '$' && w[1] == "=") {
        bind = w[0].substr(1);
        if (!valid_name(bind)) {
            error = "bad variable name '" + std::string(w[0]) + "'";
            ok = false;
        } else if (w.size() == 2) {
            error = "nothing to assign to '" + std::string(w[0]) + "'";
            ok = false;
        } else {
            // Cuts the original text at the third word: for "$b = .echo hi" the body is ".echo
            // hi".
            body = text.substr(std::size_t(w[2].data() - text.data()));
            ok = execute(body, result, error);
            // A command that fails part way can still leave results; their first word is then
            // bound, though the line fails. With no result at all the old binding stays, and a
            // success turns into an error.
            Words first = split(result);
            if (!first.empty())
                vars_[bind] = std::string(first[0]);
            else if (ok)
                error = "no result to bind to '" + std::string(w[0]) + "'", ok = false;
        }
    } else {
        ok = execute(body, result, error);
        if (!result.empty()) {
            std::fwrite(result.data(), 1, result.size(), out_);
            std::fputc('\n', out_);
        }
    }
    // Flushed before the error is written, so that the two come out in order when both streams go
    // to the same place.
    std::fflush(out_);
    if (!ok) {
        if (!source_.empty()) std::fprintf(err_, "%s:%ld: ", source_.c_str(), line_number_);
        std::fprintf(err_, "error: %s\n", error.c_str());
        std::fflush(err_);
    }
    return ok;
}

int Shell::run(std::istream& in, bool prompt) {
    int status = run_lines(
        [&](std::string& text) {
            if (prompt) {
                std::fputs("varnel> ", out_);
                std::fflush(out_);
            }
            return bool(std::getline(in, text));
        },
        "");
    // Ends the line of the last prompt, which got no input.
    if (prompt) std::fputc('\n', out_);
    return status;
}

int Shell::run_lines(const Next_Line& next, const std::string& source) {
    source_ = source;
    line_number_ = 0;
    int status = 0;
    for (std::string text; next(text);) {
        // Blank lines and comments count too, so the number matches the script's own. A failed
        // line sets the status but does not stop the run.
        ++line_number_;
        if (!line(text)) status = 1;
    }
    // Cleared so that a line run on its own afterwards does not name this source.
    source_.clear();
    return status;
}

int Shell::run_script(std::istream& in, const std::string& source) {
    return run_lines([&in](std::string& text) { return bool(std::getline(in, text)); }, source);
}
