// ZT_Lock: the framework's plain exclusive lock, for the few places that serialise work
// between threads (builds of the one current sound pipe, a shared library's state). It keeps
// no record of the threads that take it and owns no system object, so a module may be
// unloaded at any time, with the lock free, without leaving anything behind; and it is
// constant-initialised, so a static one needs no guard of the C++ runtime. Not recursive.
// Usable with std::lock_guard and std::unique_lock. Each platform gives its state
// (lock_platform.h) and the three operations (lock_<platform>.cpp).
#pragma once

#include "ZT_api.h"
#include "lock_platform.h"

class ZT_API ZT_Lock {
public:
    constexpr ZT_Lock() = default;
    ZT_Lock(const ZT_Lock&) = delete;
    ZT_Lock& operator=(const ZT_Lock&) = delete;

    // Waits until the lock is free and takes it.
    void lock() noexcept;
    // Takes the lock if it is free; answers whether it did.
    bool try_lock() noexcept;
    // Frees the lock, which this thread holds.
    void unlock() noexcept;

private:
    ZT_Lock_State state;
};
