// The host's message loop on Windows: the waiting messages of the calling thread, a few at a
// time.
#include "rt_host_loop.h"

#include <windows.h>

void rt_handle_messages(int most) {
    MSG msg;
    for (int i = 0; i < most && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
