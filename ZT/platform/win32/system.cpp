// System services on Windows: message boxes and the module's own "DATA" resources.
#include "ZT_cfuncs.h"
#include "ZT_system.h"

#include <windows.h>

// The module that holds this code: the plug-in DLL, or the program that links the framework.
extern "C" IMAGE_DOS_HEADER __ImageBase;
extern "C" {
void* hInstance = &__ImageBase;
}

int ZT_sys_message_box(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_OK);
}

int ZT_sys_error_box(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

// The C library's rename refuses an existing target here.
bool ZT_sys_replace_file(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

ZT_Res_Status ZT_sys_find_resource(const char* type, const char* name, const unsigned char** data,
                                   std::size_t* size) {
    HMODULE module = static_cast<HMODULE>(hInstance);
    HRSRC info = FindResourceA(module, name, type);
    if (!info) return ZT_Res_Status::not_found;
    HGLOBAL handle = LoadResource(module, info);
    if (!handle) return ZT_Res_Status::cannot_load;
    const void* bytes = LockResource(handle);
    if (!bytes) return ZT_Res_Status::cannot_lock;
    *data = static_cast<const unsigned char*>(bytes);
    *size = SizeofResource(module, info);
    return ZT_Res_Status::found;
}
