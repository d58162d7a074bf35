// The library's load hook: keeps the module handle for the resource and window code,
// initialises the framework once, when the host loads the plug-in, and gives back what the
// framework took from the system when the host unloads it.
#include "ZT_cfuncs.h"
#include "win_win32.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    hInstance = module;
    if (reason == DLL_PROCESS_ATTACH) ZT_initall();
    // A host's FreeLibrary (`reserved` is null; at the end of the process it is not, and the
    // system takes everything back itself): the editor's window class would outlive the
    // module, its window procedure pointing into unmapped code.
    if (reason == DLL_PROCESS_DETACH && !reserved) ZT_Win_Win32::unregisterClass();
    return TRUE;
}
