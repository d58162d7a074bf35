// The Windows window against the in-memory one: the same widgets, painted into a real child
// window and read back from it, give the same pixels.
#include "read_back_win32.h"
#include "support.h"

#include "Wid_Pic.h"
#include "Win_Mem.h"
#include "win_win32.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace {

// A top-level window standing in for the host's.
struct Host {
    HWND hwnd = nullptr;
    // Each test makes its own Host, so from the second one on RegisterClassA fails on the
    // duplicate name. The result is ignored because the class from the first call stays registered
    // and CreateWindowExA finds it.
    Host(int w, int h) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VarnelTestHost";
        RegisterClassA(&wc);
        // The rectangle starts as the client size and grows to the window size for the style; a
        // width is right minus left because left and top can turn negative.
        RECT r{0, 0, w, h};
        AdjustWindowRect(&r, WS_POPUP, FALSE);
        hwnd = CreateWindowExA(0, "VarnelTestHost", "host", WS_POPUP | WS_VISIBLE, 0, 0,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    // A Host is declared before the window under test, so it is destroyed after it and the parent
    // outlives the child's object.
    ~Host() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

} // namespace

TEST(WindowWin32, ClassNameChildWindowAndParent) {
    Host host(200, 100);
    ASSERT_NE(host.hwnd, nullptr);
    ZT_Win_Win32 win(200, 100);
    EXPECT_EQ(win.hwnd(host.hwnd), host.hwnd);
    ASSERT_NE(win.handle, nullptr);
    char name[64] = {};
    GetClassNameA(win.handle, name, sizeof name);
    // %8.8X pads to eight digits and the cast keeps the low 32 bits: 0x400000 gives 00400000, and
    // 0x7FF612340000 gives 12340000.
    char want[64];
    std::snprintf(want, sizeof want, "ZTFRAMEx%8.8X",
                  unsigned(reinterpret_cast<std::uintptr_t>(hInstance)));
    EXPECT_STREQ(name, want);
    EXPECT_EQ(GetParent(win.handle), host.hwnd);
    EXPECT_NE(win.tile.dc, nullptr);
    EXPECT_EQ(win.hwnd(host.hwnd), host.hwnd); // the same parent: nothing happens
    EXPECT_EQ(win.hwnd(nullptr), nullptr);
    EXPECT_EQ(win.handle, nullptr);
    EXPECT_EQ(win.tile.dc, nullptr);
}

TEST(WindowWin32, PaintsTheSamePixelsAsTheMemoryWindow) {
    const int W = 400, H = 296;
    Host host(W, H);
    ASSERT_NE(host.hwnd, nullptr);
    ZT_Win_Win32 real(W, H);
    ZT_Win_Mem mem(W, H);
    real.hwnd(host.hwnd);
    // The order matters: made follows it, and made[6] below has to be the last entry. The border
    // pieces meet at the edges: 10 + 380 + 10 is the width 400, and 286 + 10 the height 296.
    const char* commands[] = {"ZT_Wid_Pic -w 400 -h 296 -l 0 -t 0 -res bgnd",
                              "ZT_Wid_Pic -l 9 -t 8 -res sitelogo",
                              "ZT_Wid_Pic -w 10 -h 10 -l 0 -t 0 -res alt",
                              "ZT_Wid_Pic -w 380 -h 10 -l 10 -t 0 -res amt",
                              "ZT_Wid_Pic -w 10 -h 276 -l 0 -t 10 -res alm",
                              "ZT_Wid_Pic -w 10 -h 10 -l 390 -t 286 -res arb",
                              "ZT_Wid_Pic -w 368 -h 238 -l 16 -t 42 -res gmm"};
    std::vector<ZT_Wid*> made;
    for (const char* c : commands) {
        void* p = nullptr;
        ASSERT_EQ(ZT_exec(c, &p), ZT_OK) << c;
        made.push_back(static_cast<ZT_Wid*>(p));
    }
    made[6]->enabled = 0; // the disabled look goes through the overlay
    // The real window gets both its paints before the widgets are attached to the memory window,
    // so each sees the same calls in the same order.
    for (ZT_Win* win : {static_cast<ZT_Win*>(&real), static_cast<ZT_Win*>(&mem)}) {
        for (ZT_Wid* w : made)
            ZT_Win::attach(win, w);
        win->redraw({0, 0, W, H});
        win->redraw({30, 30, 200, 100}); // a second paint over what the tile kept
    }
    const std::vector<std::uint32_t> shown = read_back(real.handle, W, H);
    int differ = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ZT_Pix_A32 p = mem.screen.row(y)[x];
            // Packed as 0x00RRGGBB without the alpha, the form read_back gives: 0x12, 0x34, 0x56
            // become 0x123456.
            const std::uint32_t want = std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
            // The count goes up only where the pixels differ, so every mismatch is counted but
            // just the first five are printed.
            if (shown[std::size_t(y * W + x)] != want && differ++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " window "
                              << shown[std::size_t(y * W + x)] << " memory " << want;
        }
    EXPECT_EQ(differ, 0);
    // The test owns the widgets and deletes them, newest first, while both windows still exist.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        delete *it;
}

namespace {

// A knob-like widget that records the pointer calls it gets.
struct Pointer_Probe : ZT_Wid {
    std::vector<std::string> calls;
    // The probe covers x 40 to 59 and y 30 to 49. The calls carry positions relative to its
    // corner, so a press at 45, 37 is recorded as 5 7.
    Pointer_Probe() { left = 40, top = 30, width = 20, height = 20; }
    void press(std::int32_t x, std::int32_t y) override {
        calls.push_back("press " + std::to_string(x) + " " + std::to_string(y));
    }
    void drag(std::int32_t x, std::int32_t y) override {
        calls.push_back("drag " + std::to_string(x) + " " + std::to_string(y));
    }
    void release() override { calls.push_back("release"); }
    bool hoverable() const override { return true; }
};

// Packs a point as mouse messages carry it, x in the low half and y in the high. Going through
// uint16_t stops a negative x from spreading its sign bits over y: -10, 200 gives 0x00C8FFF6.
LPARAM at(int x, int y) {
    return LPARAM(std::uint32_t(std::uint16_t(std::int16_t(x))) |
                  std::uint32_t(std::uint16_t(std::int16_t(y))) << 16);
}

} // namespace

TEST(WindowWin32, ProcedureTurnsMessagesIntoPointerCalls) {
    Host host(100, 100);
    ASSERT_NE(host.hwnd, nullptr);
    ZT_Win_Win32 win(100, 100);
    win.hwnd(host.hwnd);
    ASSERT_NE(win.handle, nullptr);
    Pointer_Probe knob;
    ZT_Win::attach(&win, &knob);

    // SendMessageA to a window of the same thread runs its procedure before returning, so the
    // state can be checked straight after each call.
    EXPECT_EQ(SendMessageA(win.handle, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessageA(win.handle, WM_MOUSEMOVE, 0, at(45, 35)), 0);
    EXPECT_EQ(win.hover, &knob);
    EXPECT_EQ(win.leaveArmed, 1);
    SendMessageA(win.handle, WM_LBUTTONDOWN, MK_LBUTTON, at(45, 37));
    EXPECT_EQ(win.captured, &knob);
    EXPECT_EQ(GetCapture(), win.handle);
    SendMessageA(win.handle, WM_MOUSEMOVE, MK_LBUTTON, at(-10, 200)); // signed halves
    // The point lies outside the knob, yet the release must reach it because it holds the capture.
    SendMessageA(win.handle, WM_LBUTTONUP, 0, at(0, 0));
    EXPECT_EQ(win.captured, nullptr);
    EXPECT_NE(GetCapture(), win.handle);
    SendMessageA(win.handle, WM_LBUTTONDOWN, MK_LBUTTON, at(45, 37));
    SendMessageA(win.handle, WM_MOUSELEAVE, 0, 0); // ends the drag like a button up
    EXPECT_EQ(win.leaveArmed, 0);
    EXPECT_EQ(win.captured, nullptr);
    // The first move, with no button down, leaves no entry. The captured one gives -10 - 40 = -50
    // and 200 - 30 = 170, unclamped.
    const std::vector<std::string> want = {"press 5 7", "drag -50 170", "release", "press 5 7",
                                           "release"};
    EXPECT_EQ(knob.calls, want);
    // The knob is declared after the window and so destroyed first; it is detached while both are
    // alive.
    ZT_Win::attach(nullptr, &knob);
}
