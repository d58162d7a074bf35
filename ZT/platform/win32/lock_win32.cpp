// ZT_Lock on Windows: SRWLOCK taken exclusively.
#include "ZT_lock.h"

#include <windows.h>

// The cast in srw relies on both types having the same size and alignment.
static_assert(sizeof(SRWLOCK) == sizeof(ZT_Lock_State) &&
              alignof(SRWLOCK) == alignof(ZT_Lock_State));

namespace {

PSRWLOCK srw(ZT_Lock_State& state) {
    return reinterpret_cast<PSRWLOCK>(&state.word);
}

} // namespace

// Not recursive: a thread that already holds the lock would wait for itself forever.
void ZT_Lock::lock() noexcept {
    AcquireSRWLockExclusive(srw(state));
}

bool ZT_Lock::try_lock() noexcept {
    return TryAcquireSRWLockExclusive(srw(state)) != 0;
}

void ZT_Lock::unlock() noexcept {
    ReleaseSRWLockExclusive(srw(state));
}
