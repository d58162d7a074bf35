// Modules through the dynamic loader.
#include "module.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

const char module_suffix[] = ".so";

Module_Handle module_open(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return error = "plug-in not found: " + path + " (" + std::strerror(errno) + ")", nullptr;
    if (!S_ISREG(st.st_mode)) return error = "not a plug-in module: " + path, nullptr;
    // A path without a slash would be looked up in the library path instead of here.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    Module_Handle m = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        const char* why = dlerror();
        error = "not a loadable module: " + path + (why ? std::string(" (") + why + ")" : "");
    }
    return m;
}

void* module_symbol(Module_Handle module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}

void module_close(Module_Handle module) {
    if (module) dlclose(module);
}

std::string program_folder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, std::size_t(n));
    return path.substr(0, path.rfind('/') + 1); // empty without a slash
}
