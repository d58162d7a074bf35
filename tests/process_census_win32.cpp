// The census on Windows: the process's handles, its threads in a Toolhelp snapshot, the busy
// blocks of every heap of the process (where msvcrt's allocations live), and the lowest free
// TLS index; threads through CreateThread.
#include "process_census.h"

#include <cstdio>
#include <vector>
#include <windows.h>

#include <tlhelp32.h>

const bool census_counts_own_frees = true;

namespace {

// One row of the system's handle list (SystemHandleInformation), as every version lays it out.
struct System_Handle {
    ULONG process;
    UCHAR type;
    UCHAR flags;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
};
struct System_Handles {
    ULONG count;
    System_Handle rows[1];
};
using Query_System = LONG(WINAPI*)(ULONG info_class, void* info, ULONG size, ULONG* needed);

// This process's rows in the system's handle list; -1 when it cannot be read.
long handles_in_system_list() {
    auto query = reinterpret_cast<Query_System>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    constexpr ULONG system_handle_information = 16;
    constexpr LONG info_length_mismatch = LONG(0xC0000004);
    std::vector<unsigned char> buffer(1 << 16);
    LONG status;
    while ((status = query(system_handle_information, buffer.data(), ULONG(buffer.size()),
                           nullptr)) == info_length_mismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const System_Handles*>(buffer.data());
    long n = 0;
    for (ULONG i = 0; i < list->count; ++i)
        if (list->rows[i].process == GetCurrentProcessId()) ++n;
    return n;
}

long handle_count() {
    DWORD n = 0;
    // Wine 8 answers 0 here (it keeps no such count); a process always has some handles.
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0) return long(n);
    return handles_in_system_list();
}

long thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    long n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snapshot);
    return n;
}

long long busy_bytes(HANDLE heap) {
    long long bytes = 0;
    if (!HeapLock(heap)) return 0;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    HeapUnlock(heap);
    return bytes;
}

} // namespace

Process_Census process_census() {
    Process_Census c;
    c.handles = handle_count();
    c.threads = thread_count();
    HANDLE heaps[256];
    const DWORD n = GetProcessHeaps(256, heaps);
    c.heaps = long(n);
    for (DWORD i = 0; i < n && i < 256; ++i)
        c.bytes += busy_bytes(heaps[i]);
    const DWORD index = TlsAlloc();
    c.tlsIndex = index == TLS_OUT_OF_INDEXES ? -1 : long(index);
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    return c;
}

bool module_mapped(const std::string& path) {
    HMODULE module = nullptr;
    // No reference is taken: the answer only says whether the module is there.
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(),
                              &module) != 0;
}

std::string left_by_module(const void* address) {
    // The name the framework gives its window class (ZT/platform/win32/win_win32.cpp).
    char name[32];
    std::snprintf(name, sizeof name, "ZTFRAMEx%8.8X",
                  unsigned(reinterpret_cast<UINT_PTR>(address)));
    WNDCLASSA wc{};
    if (GetClassInfoA(static_cast<HINSTANCE>(const_cast<void*>(address)), name, &wc))
        return std::string("the window class ") + name;
    return {};
}

namespace {

struct Thread_Work {
    void (*work)(void*);
    void* context;
};

DWORD WINAPI thread_main(void* argument) {
    const auto* w = static_cast<const Thread_Work*>(argument);
    w->work(w->context);
    return 0;
}

} // namespace

void run_on_new_thread(void (*work)(void* context), void* context) {
    Thread_Work w{work, context};
    HANDLE thread = CreateThread(nullptr, 0, thread_main, &w, 0, nullptr);
    if (!thread) return;
    // Sent messages (the other thread's window calls into this thread's) are handled inside
    // the wait as well as by the loop.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(thread);
}
