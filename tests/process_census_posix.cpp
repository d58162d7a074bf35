// The census on Linux: the entries of /proc/self/fd and /proc/self/task, and the allocator's
// own count of bytes in use (mallinfo2, every arena: blocks in use plus mapped ones); threads
// through std::thread, which is pthread_create here.
#include "process_census.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <thread>

const bool census_counts_own_frees = false;

namespace {

// The entries of a folder, "." and ".." not counted.
long entries(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    long n = 0;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

} // namespace

Process_Census process_census() {
    Process_Census c;
    c.handles = entries("/proc/self/fd") - 1; // the listing's own descriptor
    c.threads = entries("/proc/self/task");
    const struct mallinfo2 info = mallinfo2();
    c.bytes = static_cast<long long>(info.uordblks + info.hblkhd);
    return c;
}

bool module_mapped(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module) dlclose(module); // RTLD_NOLOAD still takes a reference
    return module != nullptr;
}

std::string left_by_module(const void*) {
    return {}; // the module registers nothing with the system here
}

void run_on_new_thread(void (*work)(void* context), void* context) {
    std::thread(work, context).join(); // no windows to handle meanwhile
}
