// pthread_once for the C and C++ runtimes linked into the module. The linker sends their
// calls here instead of to winpthreads' (-Wl,--wrap=pthread_once, plugin/CMakeLists.txt).
// winpthreads' own makes a record of the calling thread, with a duplicate of the thread's
// handle and an event, which only the end of that thread frees, and only while the module is
// still loaded. The unwinder registers the module's frame tables through it while the 32-bit
// module loads, and the C++ runtime calls it at the first use of a guarded static; a host's
// thread that loads and unloads plug-ins outlives each module, so every load and unload left
// two handles behind. This one keeps no record and owns no system object.
#include <cerrno>
#include <pthread.h>
#include <windows.h>

namespace {

SRWLOCK once_lock = SRWLOCK_INIT; // one for every control: the runtimes' are few and short
volatile LONG once_owner = 0;     // the thread running an initialisation; 0 when none

} // namespace

// Declared here with the name the linker gives to the wrapped symbol.
extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void));

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
    if (!once || !init) return EINVAL;
    static_assert(sizeof(pthread_once_t) == sizeof(LONG));
    volatile LONG* done = reinterpret_cast<volatile LONG*>(once);
    // 1 once the initialisation has run, as winpthreads marks it.
    if (InterlockedCompareExchange(done, 0, 0) == 1) return 0;
    // An initialisation that needs another one runs it at once: this thread holds the lock.
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    const bool nested = InterlockedCompareExchange(&once_owner, 0, 0) == self;
    if (!nested) {
        AcquireSRWLockExclusive(&once_lock);
        InterlockedExchange(&once_owner, self);
    }
    if (*done != 1) {
        init();
        InterlockedExchange(done, 1);
    }
    if (!nested) {
        InterlockedExchange(&once_owner, 0);
        ReleaseSRWLockExclusive(&once_lock);
    }
    return 0;
}
