// The child through CreateProcess, its output into temporary files that go with their
// handles, read once it has ended.
#include "Child.h"

#include <windows.h>

namespace {

// A command-line word quoted as the C runtime reads it back.
std::string quoted(const std::string& word) {
    // An empty word needs its quotes too, or it would vanish from the command line.
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string q = "\"";
    // The length of the current run of backslashes, held back because its spelling depends on the
    // character after it.
    std::size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote, so one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // run is kept as it is.
        q.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        q += c;
    }
    // A run at the end stands before the closing quote and is doubled, or it would escape that
    // quote.
    q.append(slashes * 2, '\\');
    return q + "\"";
}

// An inheritable temporary file, deleted when its last handle closes.
HANDLE temporary_file() {
    char folder[MAX_PATH], name[MAX_PATH];
    // With 0 as its number, GetTempFileNameA picks an unused name and creates the file.
    // CREATE_ALWAYS below then opens that existing file.
    if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "vnl", 0, name))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string read_all(HANDLE file) {
    std::string s;
    // The child wrote through an inherited handle that shares this one's file position, which now
    // stands behind the output.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0)
        s.append(buf, got);
    return s;
}

} // namespace

void child_setup() {
    // An error dialog would hold the process until somebody closed it. Without one, a fault ends
    // it at once with the exception code as its exit code.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

Child_Result run_self(const std::vector<std::string>& args, double seconds) {
    Child_Result r;
    char program[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    // A result as long as the buffer means that the path was cut off.
    if (n == 0 || n >= sizeof program) return r.err = "cannot find this program", r;
    std::string line = quoted(program);
    for (const std::string& a : args)
        line += " " + quoted(a);
    // Files need no reader while the child runs, so a child that writes a lot does not block as it
    // could on a full pipe.
    HANDLE out = temporary_file(), err = temporary_file();
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        return r.err = "cannot make a temporary file", r;
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // The command line must be a writable buffer, hence data(). TRUE lets the child inherit the
    // two file handles.
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
        CloseHandle(out), CloseHandle(err);
        return r.err = "cannot start this program again", r;
    }
    CloseHandle(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, DWORD(seconds * 1000.0)) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 1);
        // TerminateProcess only starts the end. Waiting for it makes sure that the child writes
        // nothing more while the files are read.
        WaitForSingleObject(pi.hProcess, INFINITE);
        r.how = Child_Result::timed_out;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        // Exception codes (access violation 0xC0000005 and the like) have the top bits set.
        r.how = code >= 0xC0000000u ? Child_Result::crashed : Child_Result::exited;
        // Crash codes turn negative here: 0xC0000005 becomes -1073741819.
        r.status = int(code);
    }
    CloseHandle(pi.hProcess);
    // Done after a timeout as well, so the output written up to then is kept.
    r.out = read_all(out), r.err = read_all(err);
    CloseHandle(out), CloseHandle(err);
    return r;
}
