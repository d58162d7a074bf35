// Counters of what code does on a thread that must keep real time: allocations, frees, lock
// requests, system calls and requests for a window's paint lock. A test marks the calls it
// measures with an RT_Measure; the platform's hooks (rt_count_posix.cpp, rt_count_win32.cpp)
// count into the counters of the measure running on the calling thread, and only then, so
// that the test's own work between measured calls is never counted.
//
// Linux: the C allocator, the pthread locks and semaphores are interposed by functions of the
// same names in the test program (which the plug-in module resolves too), and the system
// calls of one thread are reported by a seccomp filter of that thread's own to a supervising
// thread. Windows: the C allocator and the pthread locks are wrapped at link time
// (-Wl,--wrap), and operator new and delete are replaced; system calls are not counted.
#pragma once

#include <atomic>
#include <memory>
#include <string>

struct RT_Counts {
    std::atomic<long> allocations{0};   // malloc, calloc, realloc, the aligned forms, new
    std::atomic<long> frees{0};         // free or delete of a block
    std::atomic<long> locks{0};         // mutex, read-write and spin locks, semaphores, waits
    std::atomic<long> syscalls{0};      // system calls, where the platform counts them
    std::atomic<long> paintLocks{0};    // requests for any window's paint lock
    std::atomic<long> firstSyscall{-1}; // the number of the first system call counted

    bool clean() const { return !allocations && !frees && !locks && !syscalls && !paintLocks; }
    // "3 allocations, 0 frees, ..." for a failure's message.
    std::string summary() const {
        std::string s = std::to_string(allocations) + " allocations, " + std::to_string(frees) +
                        " frees, " + std::to_string(locks) + " locks, " + std::to_string(syscalls) +
                        " system calls, " + std::to_string(paintLocks) + " paint-lock requests";
        if (firstSyscall >= 0)
            s += " (the first system call: number " + std::to_string(firstSyscall) + ")";
        return s;
    }
};

// Marks a measured call: while it lives, the calling thread counts into `counts`. Measures
// do not nest.
class RT_Measure {
public:
    explicit RT_Measure(RT_Counts& counts);
    ~RT_Measure();
    RT_Measure(const RT_Measure&) = delete;
    RT_Measure& operator=(const RT_Measure&) = delete;
};

// The counters of the measure running on the calling thread, or null; for hooks of the
// code under test (the windows' paint lock).
RT_Counts* rt_measured();

// Whether calls made inside a plug-in module that the program loads are counted too
// (Linux: the module resolves the C library's names through the program first).
bool rt_counts_reach_modules();

// Counts the system calls of one thread. Made on a controlling thread before the watched
// thread starts and destroyed after it has ended (the supervisor answers the watched
// thread's every system call until then).
class RT_Syscall_Watch {
public:
    RT_Syscall_Watch();
    ~RT_Syscall_Watch();
    RT_Syscall_Watch(const RT_Syscall_Watch&) = delete;
    RT_Syscall_Watch& operator=(const RT_Syscall_Watch&) = delete;

    // Whether this platform counts system calls at all.
    static bool available();

    // On the watched thread, once: from now until the thread ends its system calls are
    // counted into the measures running on it. False, with the reason in `why`, when this
    // platform or system cannot.
    bool watchThisThread(std::string& why);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
