// The counters on Windows. The test program is linked with -Wl,--wrap for the C allocator's
// and the pthread lock functions' names (tests/CMakeLists.txt): every reference to them in
// the program's objects and the static libraries it is made of (the C++ runtime, winpthreads,
// whose pthread mutex std::mutex is here) reaches the __wrap_ functions below, which count
// and go on to the __real_ ones. operator new and delete are replaced by ones that take
// their blocks from that allocator. A plug-in DLL's own calls cannot be reached this way, and
// no system call is counted.
#include "rt_count.h"

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <windows.h>

namespace {

// A TLS slot, not thread_local: this toolchain emulates thread-local variables and allocates
// them on a thread's first access, which would come back into the allocator's wrappers.
DWORD slot = TLS_OUT_OF_INDEXES;
[[maybe_unused]] const bool slot_made = (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;

RT_Counts* current() {
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    // TlsGetValue clears the last error, which the caller of an allocation may still read.
    const DWORD error = GetLastError();
    auto* c = static_cast<RT_Counts*>(TlsGetValue(slot));
    SetLastError(error);
    return c;
}

void count(std::atomic<long> RT_Counts::*field) {
    if (RT_Counts* c = current()) (c->*field).fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void __real_free(void*);

void* __wrap_malloc(std::size_t n) {
    count(&RT_Counts::allocations);
    return __real_malloc(n);
}

void* __wrap_calloc(std::size_t n, std::size_t size) {
    count(&RT_Counts::allocations);
    return __real_calloc(n, size);
}

void* __wrap_realloc(void* p, std::size_t n) {
    count(&RT_Counts::allocations);
    return __real_realloc(p, n);
}

void __wrap_free(void* p) {
    if (p) count(&RT_Counts::frees);
    __real_free(p);
}

} // extern "C"

// A lock request by `name`: counted, then passed on with the same arguments.
#define RT_LOCK(name, params, args)                                                                \
    extern "C" int __real_##name params;                                                           \
    extern "C" int __wrap_##name params {                                                          \
        count(&RT_Counts::locks);                                                                  \
        return __real_##name args;                                                                 \
    }

RT_LOCK(pthread_mutex_lock, (pthread_mutex_t * m), (m))
RT_LOCK(pthread_mutex_trylock, (pthread_mutex_t * m), (m))
RT_LOCK(pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
RT_LOCK(pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
RT_LOCK(pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
RT_LOCK(pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
RT_LOCK(pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
RT_LOCK(pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
RT_LOCK(pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
RT_LOCK(pthread_spin_lock, (pthread_spinlock_t * l), (l))
RT_LOCK(pthread_spin_trylock, (pthread_spinlock_t * l), (l))
RT_LOCK(pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
RT_LOCK(pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t),
        (c, m, t))
RT_LOCK(pthread_barrier_wait, (pthread_barrier_t * b), (b))
RT_LOCK(sem_wait, (sem_t * s), (s))
RT_LOCK(sem_trywait, (sem_t * s), (s))
RT_LOCK(sem_timedwait, (sem_t * s, const timespec* t), (s, t))

// operator new and delete: the plain forms through the wrapped malloc and free (counted
// there), the aligned ones through the C runtime's aligned allocator, counted here.

namespace {

void* allocate(std::size_t n) {
    for (;;) {
        if (void* p = std::malloc(n ? n : 1)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocate_aligned(std::size_t n, std::align_val_t a) {
    count(&RT_Counts::allocations);
    for (;;) {
        if (void* p = _aligned_malloc(n ? n : 1, static_cast<std::size_t>(a))) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void release_aligned(void* p) {
    if (!p) return;
    count(&RT_Counts::frees);
    _aligned_free(p);
}

} // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate_aligned(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    count(&RT_Counts::allocations);
    return _aligned_malloc(n ? n : 1, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    count(&RT_Counts::allocations);
    return _aligned_malloc(n ? n : 1, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release_aligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(p);
}

RT_Measure::RT_Measure(RT_Counts& counts) {
    TlsSetValue(slot, &counts);
}

RT_Measure::~RT_Measure() {
    TlsSetValue(slot, nullptr);
}

RT_Counts* rt_measured() {
    return current();
}

bool rt_counts_reach_modules() {
    return false;
}

struct RT_Syscall_Watch::Impl {};

RT_Syscall_Watch::RT_Syscall_Watch() = default;
RT_Syscall_Watch::~RT_Syscall_Watch() = default;

bool RT_Syscall_Watch::available() {
    return false;
}

bool RT_Syscall_Watch::watchThisThread(std::string& why) {
    why = "system calls are not counted on Windows";
    return false;
}
