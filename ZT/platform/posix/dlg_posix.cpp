#include "Dlg.h"

#include "ZT_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The dialog runs on the host's thread: everything lives in fixed storage, nothing throws.

// The arguments of one program run: zero-terminated texts in one buffer, and their list.
class Args {
public:
    void start() {
        if (count + 1 < maxArgs)
            list[count] = text + used;
        else
            overflow = true;
    }
    void put(const char* s, std::size_t n) {
        if (used + n + 1 > sizeof text) {
            overflow = true;
            return;
        }
        std::memcpy(text + used, s, n);
        used += n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void finish() {
        if (overflow) return;
        text[used++] = '\0';
        list[++count] = nullptr;
    }
    void arg(const char* a, const char* b = "") {
        start();
        put(a);
        put(b);
        finish();
    }
    // The list for execution, or null when the arguments did not fit.
    char* const* argv() { return overflow ? nullptr : const_cast<char* const*>(list); }

private:
    static constexpr int maxArgs = 32;
    char text[4 * PATH_MAX + 4096];
    std::size_t used = 0;
    const char* list[maxArgs] = {};
    int count = 0;
    bool overflow = false;
};

enum class Program { zenity, kdialog };

struct Dialog {
    Program kind;
    const char* name;
    char file[PATH_MAX]; // the program found on PATH
};

// The first executable regular file of that name in the directories of PATH.
bool find_on_path(const char* name, char* file, std::size_t capacity) {
    const char* dirs = std::getenv("PATH");
    if (!dirs) dirs = "/usr/bin:/bin";
    for (const char* d = dirs;; ++d) {
        const char* end = std::strchr(d, ':');
        std::size_t n = end ? std::size_t(end - d) : std::strlen(d);
        // An empty entry is the current directory.
        int len = n ? std::snprintf(file, capacity, "%.*s/%s", int(n), d, name)
                    : std::snprintf(file, capacity, "./%s", name);
        struct stat st;
        if (len > 0 && std::size_t(len) < capacity && stat(file, &st) == 0 && S_ISREG(st.st_mode) &&
            access(file, X_OK) == 0)
            return true;
        if (!end) return false;
        d = end;
    }
}

bool find_dialog(Dialog* dlg) {
    *dlg = {Program::zenity, "zenity", {}};
    if (find_on_path(dlg->name, dlg->file, sizeof dlg->file)) return true;
    *dlg = {Program::kdialog, "kdialog", {}};
    return find_on_path(dlg->name, dlg->file, sizeof dlg->file);
}

// Where the dialog starts: the last path, or the initial directory; relative ones are made
// absolute, since the dialogs take only absolute places as their start.
void put_start(Args& a, const ZT_Dlg_File_Posix::Request& r, const char* last) {
    char cwd[PATH_MAX];
    const char* rel = *last ? last : r.initialDir;
    if (*rel != '/' && getcwd(cwd, sizeof cwd)) {
        a.put(cwd);
        a.put("/");
        if (*last) a.put(last);
    } else {
        a.put(rel);
    }
}

// One pattern list of the filter with ';' between patterns, written with blanks instead.
void put_patterns(Args& a, const char* p) {
    for (const char* semi; (semi = std::strchr(p, ';')); p = semi + 1) {
        a.put(p, std::size_t(semi - p));
        a.put(" ");
    }
    a.put(p);
}

// Gives each (description, pattern list) pair of the filter to fn in turn. The walk ends at
// an empty description, or after a pair whose pattern list is empty.
template <class F> void for_each_pair(const char* filter, F fn) {
    for (const char* f = filter; f && *f;) {
        const char* pattern = f + std::strlen(f) + 1;
        fn(f, pattern);
        if (!*pattern) return;
        f = pattern + std::strlen(pattern) + 1;
    }
}

// zenity --file-selection [--save --confirm-overwrite] --title=T --file-filter=D | P ...
//        --filename=START
void zenity_args(Args& a, const ZT_Dlg_File_Posix::Request& r, const char* last) {
    a.arg("--file-selection");
    if (r.save) {
        a.arg("--save");
        a.arg("--confirm-overwrite");
    }
    a.arg("--title=", r.title);
    for_each_pair(r.filter, [&](const char* description, const char* pattern) {
        a.start();
        a.put("--file-filter=");
        a.put(description);
        a.put(" | ");
        put_patterns(a, pattern);
        a.finish();
    });
    a.start();
    a.put("--filename=");
    put_start(a, r, last);
    a.finish();
}

// kdialog --title T --getopenfilename|--getsavefilename START "P ...|D\nP ...|D"
void kdialog_args(Args& a, const ZT_Dlg_File_Posix::Request& r, const char* last) {
    a.arg("--title");
    a.arg(r.title);
    a.arg(r.save ? "--getsavefilename" : "--getopenfilename");
    a.start();
    put_start(a, r, last);
    a.finish();
    a.start();
    for_each_pair(r.filter, [&](const char* description, const char* pattern) {
        if (description != r.filter) a.put("\n");
        put_patterns(a, pattern);
        a.put("|");
        a.put(description);
    });
    a.finish();
}

enum class Run { chosen, cancelled, failed, not_started };

// Reads the pipe to its end; what does not fit in out is dropped, and *length counts it all.
void read_all(int fd, char* out, std::size_t capacity, std::size_t* length) {
    char spill[512];
    for (;;) {
        char* at = *length < capacity ? out + *length : spill;
        std::size_t room = *length < capacity ? capacity - *length : sizeof spill;
        ssize_t n = read(fd, at, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        *length += std::size_t(n);
    }
}

// Runs the program with argv, without a shell; its standard output lands in out.
Run run(const char* file, char* const* argv, char* out, std::size_t capacity, std::size_t* length) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return Run::not_started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    int err = posix_spawn(&pid, file, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    *length = 0;
    if (err == 0) read_all(fds[0], out, capacity, length);
    close(fds[0]);
    if (err != 0) return Run::not_started;
    int status = 0;
    pid_t w;
    while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // A host that ignores SIGCHLD leaves no status to collect: the output alone tells.
    if (w < 0) return *length ? Run::chosen : Run::cancelled;
    if (!WIFEXITED(status)) return Run::failed;
    if (WEXITSTATUS(status) == 0) return Run::chosen;
    return WEXITSTATUS(status) == 1 ? Run::cancelled : Run::failed;
}

void report_not_started(const Dialog& dlg) {
    char text[PATH_MAX + 64];
    std::snprintf(text, sizeof text, "No file dialog: cannot start %s.", dlg.file);
    ZT_show_message(text, "Error");
}

// Runs the dialog program with its arguments; a program that cannot be started is reported.
Run ask(const Dialog& dlg, Args& a, char* out, std::size_t capacity, std::size_t* length) {
    char* const* argv = a.argv();
    if (!argv) {
        ZT_show_message("No file dialog: the path or the filter is too long.", "Error");
        return Run::not_started;
    }
    Run r = run(dlg.file, argv, out, capacity, length);
    if (r == Run::not_started) report_not_started(dlg);
    return r;
}

// The chosen name has no extension when its last component has no dot.
bool has_extension(const char* p) {
    const char* name = std::strrchr(p, '/');
    return std::strchr(name ? name + 1 : p, '.') != nullptr;
}

// The program's answer as a path: one line without its newline. `answer` holds capacity + 1
// bytes, a path of capacity - 1 characters with the newline after it; length counts all that
// was printed.
bool take_answer(char* answer, std::size_t length, std::size_t capacity) {
    if (length > capacity) return false;
    if (length && answer[length - 1] == '\n') --length;
    if (length == 0 || length >= capacity || std::memchr(answer, 0, length)) return false;
    answer[length] = '\0';
    return true;
}

// Appends "." and ext to a name that has no extension; an empty ext leaves it as it is.
bool add_extension(char* answer, std::size_t capacity, const char* ext) {
    if (!*ext) return true;
    std::size_t n = std::strlen(answer);
    if (n + 1 + std::strlen(ext) >= capacity) return false;
    answer[n] = '.';
    std::strcpy(answer + n + 1, ext);
    return true;
}

// The dialog confirmed the name the user typed; the extension made it another one, which is
// confirmed here in the same program before it is replaced.
bool confirm_replace(const Dialog& dlg, const ZT_Dlg_File_Posix::Request& r, const char* p) {
    struct stat st;
    if (stat(p, &st) != 0) return true;
    Args a;
    a.arg(dlg.name);
    if (dlg.kind == Program::zenity) {
        a.arg("--question");
        a.arg("--no-markup");
        a.arg("--title=", r.title);
        a.start();
        a.put("--text=");
    } else {
        a.arg("--title");
        a.arg(r.title);
        a.arg("--warningyesno");
        a.start();
    }
    a.put(p);
    a.put(" already exists. Replace it?");
    a.finish();
    char out[64];
    std::size_t length = 0;
    return ask(dlg, a, out, sizeof out, &length) == Run::chosen;
}

} // namespace

ZT_Dlg_File_Posix::ZT_Dlg_File_Posix(ZT_Win* o, const char* f) : ZT_Dlg_File_Base(o, f) {
    request.filter = filter;
}

const char* ZT_Dlg_File_Posix::open() {
    return show(false);
}

const char* ZT_Dlg_File_Posix::save() {
    return show(true);
}

const char* ZT_Dlg_File_Posix::show(bool save) {
    request.save = save;
    if (ZT_File_Dialog_Hook hook = ZT_file_dialog_hook())
        return hook(save, &request, path, sizeof path) ? path : nullptr;
    Dialog dlg;
    if (!find_dialog(&dlg)) {
        ZT_show_message("No file dialog: install zenity or kdialog.", "Error");
        return nullptr;
    }
    Args a;
    a.arg(dlg.name);
    (dlg.kind == Program::zenity ? zenity_args : kdialog_args)(a, request, path);
    // One byte more than a path, for the newline that ends the answer.
    char answer[pathCapacity + 1];
    std::size_t length = 0;
    if (ask(dlg, a, answer, sizeof answer, &length) != Run::chosen) return nullptr;
    // A path longer than the buffer is refused, as the system dialogs refuse it.
    if (!take_answer(answer, length, sizeof path)) return nullptr;
    if (save && !has_extension(answer)) {
        if (!add_extension(answer, sizeof path, request.defExt)) return nullptr;
        if (!confirm_replace(dlg, request, answer)) return nullptr;
    }
    std::memcpy(path, answer, std::strlen(answer) + 1);
    return path;
}
