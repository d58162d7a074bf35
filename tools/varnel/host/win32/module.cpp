// Modules through LoadLibrary.
#include "module.h"

#include <windows.h>

namespace {

// The system's text for an error code, without its line break.
std::string system_text(DWORD code) {
    char buf[512] = {};
    // No arguments are passed for placeholders such as %1 in a system text, so they must be left
    // as they stand. A result of 0 means there is no text, and the number is shown instead.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' '))
        buf[--n] = 0;
    return n ? std::string(buf) : "error " + std::to_string(code);
}

} // namespace

// Must stay in lower case, because the name tests compare it with names already made lower case.
const char module_suffix[] = ".dll";

Module_Handle module_open(const std::string& path, std::string& error) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return error = "plug-in not found: " + path + " (" + system_text(GetLastError()) + ")",
               nullptr;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return error = "not a plug-in module: " + path, nullptr;
    // No "cannot load" dialog from the system for a file that is not a module.
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE m = LoadLibraryA(path.c_str());
    // Fetched at once, before SetErrorMode or the building of the message can replace the last
    // error.
    DWORD code = GetLastError();
    // The error mode belongs to the whole process, so the earlier one is put back whether or not
    // the load worked.
    SetErrorMode(mode);
    if (!m) error = "not a loadable module: " + path + " (" + system_text(code) + ")";
    return reinterpret_cast<Module_Handle>(m);
}

void* module_symbol(Module_Handle module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void module_close(Module_Handle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

std::string program_folder() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    // A length equal to the buffer size means a path cut short, which counts as unknown.
    if (n == 0 || n >= sizeof buf) return {};
    std::string path(buf, n);
    // Without a separator the search gives npos, and npos + 1 wraps to 0, so nothing is taken.
    return path.substr(0, path.find_last_of("\\/") + 1); // empty without a separator
}
