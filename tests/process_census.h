// What a module's load and unload may leave behind in this process, read from the system:
// the counts that grow in a host scanning plug-ins when a module leaks, and a thread made as
// a host makes one. One file per platform (process_census_<platform>.cpp).
#pragma once

#include <string>

struct Process_Census {
    long handles = 0;    // kernel handles (Windows) or open file descriptors (Linux)
    long threads = 0;    // threads of this process
    long heaps = 0;      // heaps of the process (Windows); 0 elsewhere
    long tlsIndex = 0;   // the lowest free thread-local storage index (Windows); 0 elsewhere
    long long bytes = 0; // bytes of the C library's heap in use, by the allocator's count
};

// The counts now.
Process_Census process_census();

// Whether the bytes freed by this thread are counted as free at once. glibc keeps a few freed
// blocks of each size for the thread that freed them (its tcache) and counts them as in use
// until that thread ends, so there only a thread that has ended leaves an exact count.
extern const bool census_counts_own_frees;

// Whether the module at `path` is mapped into the process now, without loading it.
bool module_mapped(const std::string& path);

// What a module that was mapped at `address` and is gone now left of its own in the system,
// or empty: its editor's window class on Windows (named after that address, and holding a
// window procedure inside the module).
std::string left_by_module(const void* address);

// Runs `work(context)` on a new thread made by the system's own call, as a host makes its
// threads, and returns once that thread has ended. Meanwhile this thread handles the
// messages of its windows, as a host's window thread does. (The C++ runtime's std::thread is
// not used on Windows: winpthreads of this program makes an event of its own now and then
// when a thread ends while another waits for it, which would count as the module's.)
void run_on_new_thread(void (*work)(void* context), void* context);
