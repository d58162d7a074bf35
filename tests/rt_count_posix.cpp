// The counters on Linux. The test program defines the C allocator's and the pthread lock
// functions' names itself (and exports them, tests/CMakeLists.txt): every call by those names
// from the program, from the C++ runtime and from a plug-in module it loads (whose undefined
// names the dynamic linker looks up in the program first) reaches these, which count and go
// on to the C library's own. The allocator's are reached by its exported __libc_ names, the
// others through dlsym(RTLD_NEXT), resolved when the program starts.
//
// System calls: the watched thread installs a seccomp filter of its own (no TSYNC: no other
// thread is affected) that hands every system call but exit and sigreturn to a supervising
// thread through the filter's notification descriptor; the supervisor counts it when a
// measure runs on the watched thread, and lets the call go ahead unchanged.
#include "rt_count.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

struct RT_Syscall_Watch::Impl {
    std::atomic<int> listener{-1};           // the filter's notification descriptor
    std::atomic<bool> stop{false};           // the watched thread has ended
    std::atomic<RT_Counts*> target{nullptr}; // the measure running on the watched thread
    std::thread supervisor;

    void serve();
    void answer(int fd);
};

namespace {

// Plain pointers: reading them allocates nothing and takes no lock.
thread_local RT_Counts* current = nullptr;
thread_local RT_Syscall_Watch::Impl* watching = nullptr;

void count(std::atomic<long> RT_Counts::*field) {
    if (RT_Counts* c = current) (c->*field).fetch_add(1, std::memory_order_relaxed);
}

// The C library's definition of `name` after the program's.
template <typename F> F next(std::atomic<F>& slot, const char* name) {
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        if (!f) std::abort();
        slot.store(f, std::memory_order_release);
    }
    return f;
}

} // namespace

// A lock request by `name`: counted, then passed on with the same arguments.
#define RT_LOCK(ret, name, params, args, spec)                                                     \
    namespace {                                                                                    \
    std::atomic<ret(*) params> next_##name{nullptr};                                               \
    }                                                                                              \
    extern "C" ret name params spec {                                                              \
        count(&RT_Counts::locks);                                                                  \
        return next(next_##name, #name) args;                                                      \
    }

RT_LOCK(int, pthread_mutex_lock, (pthread_mutex_t * m), (m), noexcept)
RT_LOCK(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), noexcept)
RT_LOCK(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t), noexcept)
RT_LOCK(int, pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t),
        (m, c, t), noexcept)
RT_LOCK(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), noexcept)
RT_LOCK(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), noexcept)
RT_LOCK(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l), noexcept)
RT_LOCK(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l), noexcept)
RT_LOCK(int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t),
        noexcept)
RT_LOCK(int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t),
        noexcept)
RT_LOCK(int, pthread_rwlock_clockrdlock, (pthread_rwlock_t * l, clockid_t c, const timespec* t),
        (l, c, t), noexcept)
RT_LOCK(int, pthread_rwlock_clockwrlock, (pthread_rwlock_t * l, clockid_t c, const timespec* t),
        (l, c, t), noexcept)
RT_LOCK(int, pthread_spin_lock, (pthread_spinlock_t * l), (l), noexcept)
RT_LOCK(int, pthread_spin_trylock, (pthread_spinlock_t * l), (l), noexcept)
RT_LOCK(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), )
RT_LOCK(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t),
        (c, m, t), )
RT_LOCK(int, pthread_cond_clockwait,
        (pthread_cond_t * c, pthread_mutex_t* m, clockid_t k, const timespec* t), (c, m, k, t), )
RT_LOCK(int, pthread_barrier_wait, (pthread_barrier_t * b), (b), noexcept)
RT_LOCK(int, sem_wait, (sem_t * s), (s), )
RT_LOCK(int, sem_trywait, (sem_t * s), (s), noexcept)
RT_LOCK(int, sem_timedwait, (sem_t * s, const timespec* t), (s, t), )
RT_LOCK(int, sem_clockwait, (sem_t * s, clockid_t c, const timespec* t), (s, c, t), )

namespace {

std::atomic<int (*)(void**, std::size_t, std::size_t)> next_posix_memalign{nullptr};
std::atomic<void* (*)(std::size_t, std::size_t)> next_aligned_alloc{nullptr};

// Resolved before main, so that no measured call is the first to ask dlsym.
__attribute__((constructor)) void resolve_next() {
    next(next_posix_memalign, "posix_memalign");
    next(next_aligned_alloc, "aligned_alloc");
    next(next_pthread_mutex_lock, "pthread_mutex_lock");
    next(next_pthread_mutex_trylock, "pthread_mutex_trylock");
    next(next_pthread_mutex_timedlock, "pthread_mutex_timedlock");
    next(next_pthread_mutex_clocklock, "pthread_mutex_clocklock");
    next(next_pthread_rwlock_rdlock, "pthread_rwlock_rdlock");
    next(next_pthread_rwlock_wrlock, "pthread_rwlock_wrlock");
    next(next_pthread_rwlock_tryrdlock, "pthread_rwlock_tryrdlock");
    next(next_pthread_rwlock_trywrlock, "pthread_rwlock_trywrlock");
    next(next_pthread_rwlock_timedrdlock, "pthread_rwlock_timedrdlock");
    next(next_pthread_rwlock_timedwrlock, "pthread_rwlock_timedwrlock");
    next(next_pthread_rwlock_clockrdlock, "pthread_rwlock_clockrdlock");
    next(next_pthread_rwlock_clockwrlock, "pthread_rwlock_clockwrlock");
    next(next_pthread_spin_lock, "pthread_spin_lock");
    next(next_pthread_spin_trylock, "pthread_spin_trylock");
    next(next_pthread_cond_wait, "pthread_cond_wait");
    next(next_pthread_cond_timedwait, "pthread_cond_timedwait");
    next(next_pthread_cond_clockwait, "pthread_cond_clockwait");
    next(next_pthread_barrier_wait, "pthread_barrier_wait");
    next(next_sem_wait, "sem_wait");
    next(next_sem_trywait, "sem_trywait");
    next(next_sem_timedwait, "sem_timedwait");
    next(next_sem_clockwait, "sem_clockwait");
}

} // namespace

extern "C" {

void* malloc(std::size_t n) noexcept {
    count(&RT_Counts::allocations);
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
    count(&RT_Counts::allocations);
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n) noexcept {
    count(&RT_Counts::allocations);
    return __libc_realloc(p, n);
}

void* memalign(std::size_t alignment, std::size_t n) noexcept {
    count(&RT_Counts::allocations);
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept {
    count(&RT_Counts::allocations);
    return next(next_aligned_alloc, "aligned_alloc")(alignment, n);
}

int posix_memalign(void** p, std::size_t alignment, std::size_t n) noexcept {
    count(&RT_Counts::allocations);
    return next(next_posix_memalign, "posix_memalign")(p, alignment, n);
}

void free(void* p) noexcept {
    if (p) count(&RT_Counts::frees);
    __libc_free(p);
}

} // extern "C"

RT_Measure::RT_Measure(RT_Counts& counts) {
    current = &counts;
    if (watching) watching->target.store(&counts, std::memory_order_seq_cst);
}

RT_Measure::~RT_Measure() {
    if (watching) watching->target.store(nullptr, std::memory_order_seq_cst);
    current = nullptr;
}

RT_Counts* rt_measured() {
    return current;
}

bool rt_counts_reach_modules() {
    return true;
}

// The supervisor.

void RT_Syscall_Watch::Impl::serve() {
    while (!stop.load()) {
        const int fd = listener.load();
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        if (p.revents & POLLIN) answer(fd);
        // The watched thread has ended: nothing more can come.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            close(listener.exchange(-1));
            break;
        }
    }
}

void RT_Syscall_Watch::Impl::answer(int fd) {
    seccomp_notif request;
    std::memset(&request, 0, sizeof request);
    // The call may have been withdrawn meanwhile (a signal): nothing to answer then.
    if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return;
    if (RT_Counts* c = target.load(std::memory_order_seq_cst)) {
        long none = -1;
        c->firstSyscall.compare_exchange_strong(none, request.data.nr);
        c->syscalls.fetch_add(1, std::memory_order_relaxed);
    }
    seccomp_notif_resp response;
    std::memset(&response, 0, sizeof response);
    response.id = request.id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE; // the call goes ahead as made
    ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
}

RT_Syscall_Watch::RT_Syscall_Watch() : impl(std::make_unique<Impl>()) {
    // Started before the watched thread installs its filter, so that it is not filtered.
    impl->supervisor = std::thread([this] { impl->serve(); });
}

RT_Syscall_Watch::~RT_Syscall_Watch() {
    impl->stop = true;
    impl->supervisor.join();
    const int fd = impl->listener.exchange(-1);
    if (fd >= 0) close(fd);
}

bool RT_Syscall_Watch::available() {
    return true;
}

bool RT_Syscall_Watch::watchThisThread(std::string& why) {
    // Ending the thread must never wait for the supervisor; sigreturn comes with signals.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Needed without CAP_SYS_ADMIN; it holds for this thread (and threads it makes) only.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
        return false;
    }
    const long fd =
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (fd < 0) {
        why = std::string("seccomp filter with a listener: ") + std::strerror(errno);
        return false;
    }
    // From here every system call of this thread waits for the supervisor, which finds the
    // descriptor by polling (a wake-up would itself be a system call that waits for it).
    impl->listener.store(static_cast<int>(fd));
    watching = impl.get();
    return true;
}
