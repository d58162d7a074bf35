// The state of ZT_Lock without Windows: a pthread mutex through std::mutex, which glibc
// initialises constantly and which keeps nothing per thread (ThreadSanitizer follows it).
#pragma once

#include <mutex>

struct ZT_Lock_State {
    std::mutex mutex;
};
