// The state of ZT_Lock on Windows: a slim reader/writer lock (SRWLOCK), one pointer-sized
// word that is zero while the lock is free. It needs no initialisation and no release, and
// unlike winpthreads' mutex (which std::mutex is here) it makes no record of the threads
// that wait on it. Declared as the bare word, so that this header needs no <windows.h>;
// lock_win32.cpp checks the layout.
#pragma once

struct ZT_Lock_State {
    void* word = nullptr;
};
