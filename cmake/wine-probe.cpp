// A probe of the Windows test runner (Wine through cmake/wine-run.sh): each Windows build runs
// it before trusting the test programs' results.
//
//   wine-probe bits N    prints the pointer width; exits 0 when it is N
//   wine-probe exit N    exits with status N
//   wine-probe crash     writes through a null pointer
//   wine-probe window    opens a window, draws into it and reads the pixel back
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int open_window() {
    HWND w = CreateWindowExA(0, "STATIC", "wine-probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160,
                             120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w) {
        std::printf("CreateWindowEx failed: %lu\n", GetLastError());
        return 1;
    }
    const COLORREF colour = RGB(0x12, 0x9a, 0xe4);
    HDC dc = GetDC(w);
    const COLORREF set = SetPixel(dc, 5, 5, colour);
    const COLORREF got = GetPixel(dc, 5, 5);
    ReleaseDC(w, dc);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    DestroyWindow(w);
    std::printf("pixel set 0x%06lx, read 0x%06lx, %s\n", static_cast<unsigned long>(set),
                static_cast<unsigned long>(got), got == colour ? "equal" : "different");
    return got == colour ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int bits = static_cast<int>(sizeof(void*) * 8);
    std::printf("pointer bits: %d\n", bits);
    std::fflush(stdout);
    if (argc == 3 && !std::strcmp(argv[1], "bits")) return bits == std::atoi(argv[2]) ? 0 : 1;
    if (argc == 3 && !std::strcmp(argv[1], "exit")) return std::atoi(argv[2]);
    if (argc == 2 && !std::strcmp(argv[1], "crash")) {
        volatile int* p = nullptr;
        *p = 1;
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "window")) return open_window();
    std::fprintf(stderr, "usage: wine-probe bits N | exit N | crash | window\n");
    return 2;
}
