// The static mutexes of the C and C++ runtimes linked into the 32-bit module go with it.
// winpthreads allocates a statically initialised mutex's state at its first lock, and only
// pthread_mutex_destroy frees it, which the runtimes never call for their own (the unwinder's
// frame registry, emutls, the exception pool, the guard of statics): each load and unload
// left that state behind. The linker sends the runtimes' locks through here
// (-Wl,--wrap=pthread_mutex_lock, plugin/CMakeLists.txt), which notes every such mutex; the
// 32-bit unwinder registers the module's frame tables under its own mutex as the module loads
// and deregisters them as the very last step of its unload, after every destructor, so that
// is where the noted mutexes are destroyed. 64-bit modules unwind through the system's tables
// and lock none of these on their ordinary paths.
#include <pthread.h>
#include <windows.h>

extern "C" {
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex);
void* __real___deregister_frame_info(const void* begin);
void* __wrap___deregister_frame_info(const void* begin);
}

namespace {

// The runtimes have a handful; one more than fits is only not destroyed.
constexpr int capacity = 32;
SRWLOCK noted_lock = SRWLOCK_INIT;
pthread_mutex_t* noted[capacity];
int noted_count = 0;

bool statically_initialised(pthread_mutex_t value) {
    return value == PTHREAD_MUTEX_INITIALIZER || value == PTHREAD_RECURSIVE_MUTEX_INITIALIZER ||
           value == PTHREAD_ERRORCHECK_MUTEX_INITIALIZER;
}

void note(pthread_mutex_t* mutex) {
    AcquireSRWLockExclusive(&noted_lock);
    bool known = false;
    for (int i = 0; i < noted_count && !known; ++i)
        known = noted[i] == mutex;
    if (!known && noted_count < capacity) noted[noted_count++] = mutex;
    ReleaseSRWLockExclusive(&noted_lock);
}

} // namespace

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
    // The word is read once more by winpthreads, which initialises it under its own lock; a
    // mutex noted twice by two first lockers is kept once.
    if (mutex && statically_initialised(*static_cast<volatile pthread_mutex_t*>(mutex)))
        note(mutex);
    return __real_pthread_mutex_lock(mutex);
}

void* __wrap___deregister_frame_info(const void* begin) {
    void* object = __real___deregister_frame_info(begin);
    // Nothing of the module runs after this; a destroyed mutex that were locked again would
    // only be initialised anew.
    AcquireSRWLockExclusive(&noted_lock);
    for (int i = 0; i < noted_count; ++i)
        pthread_mutex_destroy(noted[i]);
    noted_count = 0;
    ReleaseSRWLockExclusive(&noted_lock);
    return object;
}
