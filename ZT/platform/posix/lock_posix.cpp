// ZT_Lock without Windows: std::mutex.
#include "ZT_lock.h"

void ZT_Lock::lock() noexcept {
    // Locking a free, valid mutex does not fail; a failure would be a broken invariant of the
    // program, which the noexcept turns into a stop.
    state.mutex.lock();
}

bool ZT_Lock::try_lock() noexcept {
    return state.mutex.try_lock();
}

void ZT_Lock::unlock() noexcept {
    state.mutex.unlock();
}
