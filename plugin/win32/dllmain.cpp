// The library's load hook: keeps the module handle for the resource and window code and
// initialises the framework once, when the host loads the plug-in.
#include "ZT_cfuncs.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    hInstance = module;
    if (reason == DLL_PROCESS_ATTACH) ZT_initall();
    return TRUE;
}
