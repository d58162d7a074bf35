// The editor of the built varnel.dll in a window of this test host, under Wine: its size
// before and after it opens, what it paints (read back from its child window and held
// against the headless drawing of the same application, built into this program), a knob
// dragged with posted mouse messages as a user drags it, close and reopen, and closing the
// effect with the editor still open.
#include "plugin_fixture.h"
#include "read_back_win32.h"

#include "Headless.h"
#include "Wid_Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr int W = 400, H = 296;

// The editor's child window in the host's window.
HWND editor_window(const Host_Window& host) {
    return GetWindow(static_cast<HWND>(host.handle()), GW_CHILD);
}

// Moves the system's pointer over a point of a window and lets its messages arrive.
void point_at(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
    Host_Window::pump();
}

LPARAM at(int x, int y) {
    return LPARAM(std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16);
}

// The pixels of the window that differ from the headless drawing by more than `tolerance`
// in a channel, outside the text widgets (whose glyphs two text engines may shade apart).
struct Difference {
    int pixels = 0;
    std::string first; // where the first one is, and its two colours
};

Difference compare(const std::vector<std::uint32_t>& shown, ZT_Main_Headless& h, int tolerance) {
    Difference d;
    ZT_Win_Mem* mem = h.openEditor();
    if (!mem) return {-1, "no headless editor"};
    std::vector<ZT_Rect> texts;
    for (ZT_Wid* w : h.application.widgets)
        if (dynamic_cast<ZT_Wid_Text*>(w)) texts.push_back(w->rect());
    auto in_text = [&](int x, int y) {
        for (const ZT_Rect& r : texts)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ZT_Pix_A32 p = mem->screen.row(y)[x];
            const std::uint32_t s = shown[std::size_t(y * W + x)];
            const int most =
                std::max({std::abs(int(s >> 16 & 0xFF) - p.r), std::abs(int(s >> 8 & 0xFF) - p.g),
                          std::abs(int(s & 0xFF) - p.b)});
            if (most <= tolerance || in_text(x, y)) continue;
            if (d.pixels++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "%d,%d: window %06X, headless %02X%02X%02X", x, y,
                              unsigned(s), p.r, p.g, p.b);
                d.first = text;
            }
        }
    return d;
}

} // namespace

TEST(PluginEditor, TheRectangleBeforeAnyOpen) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    ERect* rect = nullptr;
    ASSERT_EQ(v.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 296);
    EXPECT_EQ(rect->right, 400);
}

TEST(PluginEditor, OpenSizesTheHostsWindowAndPaintsTheEditor) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start();
    v.set(5, 1.0f); // a fifth voice on, a knob turned, the main pan moved
    v.set(10, 0.2f);
    v.set(8, 0.9f);
    Host_Window host(200, 150);
    RECT before{};
    GetWindowRect(static_cast<HWND>(host.handle()), &before);
    ASSERT_EQ(v.dispatch(effEditOpen, 0, 0, host.handle()), 1);
    Host_Window::pump();
    int w = 0, h = 0;
    host.size(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 296);
    RECT after{};
    GetWindowRect(static_cast<HWND>(host.handle()), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    HWND child = editor_window(host);
    ASSERT_NE(child, nullptr);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, W);
    EXPECT_EQ(client.bottom, H);

    ZT_Main_Headless same;
    same.setParameter(5, 1.0f);
    same.setParameter(10, 0.2f);
    same.setParameter(8, 0.9f);
    const Difference d = compare(read_back(child, W, H), same, 2);
    EXPECT_EQ(d.pixels, 0) << d.first;
    // Other settings paint other knobs: the comparison sees them.
    ZT_Main_Headless defaults;
    EXPECT_GT(compare(read_back(child, W, H), defaults, 2).pixels, 100);
    v.dispatch(effEditClose);
}

namespace {

struct {
    std::atomic<int> index{-1};
    std::atomic<float> value{-1.0f};
} last_automate;

void record_automate(Varnel&, VstInt32 index, float value) {
    last_automate.index = index;
    last_automate.value = value;
}

// An instance started as hosts start it, its editor open in a window of this host.
struct PluginEditorOpen : testing::Test {
    Varnel v;
    Host_Window host{W, H};
    HWND child = nullptr;

    void SetUp() override {
        ASSERT_TRUE(v.effect) << varnel_module_error;
        v.on_automate = record_automate;
        v.start();
        ASSERT_EQ(v.dispatch(effEditOpen, 0, 0, host.handle()), 1);
        child = editor_window(host);
        ASSERT_NE(child, nullptr);
        Host_Window::pump();
    }
};

} // namespace

// What changes elsewhere, a host's parameter and the meters that processing feeds, shows
// in the editor without a single effEditIdle: the window's own timer repaints it.
TEST_F(PluginEditorOpen, TheWindowsTimerShowsChangesWithoutIdle) {
    const std::vector<std::uint32_t> first = read_back(child, W, H);
    const std::vector<float> loud = test_signal(8192, 4);
    v.set(7, 1.0f);
    v.render(loud);
    for (int wait = 0; wait < 25; ++wait) { // half a second of the timer's ticks
        Sleep(20);
        Host_Window::pump();
    }
    const std::vector<std::uint32_t> later = read_back(child, W, H);
    auto changed_in = [&](int l, int t, int w, int h) {
        int n = 0;
        for (int y = t; y < t + h; ++y)
            for (int x = l; x < l + w; ++x)
                n += first[std::size_t(y * W + x)] != later[std::size_t(y * W + x)];
        return n;
    };
    EXPECT_GT(changed_in(67, 117, 32, 32), 0) << "the main level knob";
    EXPECT_GT(changed_in(205, 51, 61, 16), 0) << "the level display";
    // The same host's requests, shown by the application's own editor at its tick.
    ZT_Main_Headless same;
    same.setParameter(7, 1.0f);
    std::vector<float> l(512), r(512);
    for (std::size_t at = 0; at < loud.size(); at += 512)
        same.process(loud.data() + at, l.data(), r.data(), 512);
    same.idle();
    const Difference d = compare(later, same, 2);
    EXPECT_EQ(d.pixels, 0) << d.first;
    EXPECT_EQ(v.asked.of(audioMasterAutomate), 0) << "a host's change is not echoed";
    v.dispatch(effEditClose);
}

TEST_F(PluginEditorOpen, AKnobDraggedWithTheMouseChangesItsParameter) {
    const std::vector<std::uint32_t> first = read_back(child, W, H);
    const float level = v.get(7);
    const std::string shown = v.text(effGetParamDisplay, 7);
    // The main level knob, 32 × 32 at (67, 117): pressed in its middle, dragged up; the
    // pointer really is there, as the system's own mouse messages say.
    const int x = 67 + 16, y = 117 + 16;
    point_at(child, x, y);
    PostMessageA(child, WM_MOUSEMOVE, 0, at(x, y));
    PostMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    PostMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, at(x, y - 12));
    PostMessageA(child, WM_LBUTTONUP, 0, at(x, y - 12));
    Host_Window::pump();
    EXPECT_GT(v.get(7), level);
    EXPECT_NE(v.text(effGetParamDisplay, 7), shown);
    // The host heard of the drag as of a user's edit, with the value the parameter has now.
    EXPECT_EQ(v.asked.of(audioMasterBeginEdit), 1);
    EXPECT_GE(v.asked.of(audioMasterAutomate), 1);
    EXPECT_EQ(v.asked.of(audioMasterEndEdit), 1);
    EXPECT_EQ(last_automate.index.load(), 7);
    EXPECT_EQ(last_automate.value.load(), v.get(7));
    // The pointer moves off the knob, which loses its highlight.
    point_at(child, 3, 3);
    PostMessageA(child, WM_MOUSEMOVE, 0, at(3, 3));
    Host_Window::pump();
    const std::vector<std::uint32_t> turned = read_back(child, W, H);
    EXPECT_NE(turned, first) << "the knob was not repainted";
    // The application's own editor, given the same pointer, ends in the same state.
    ZT_Main_Headless same;
    ZT_Win_Mem* mem = same.openEditor();
    ASSERT_NE(mem, nullptr);
    mem->move(x, y);
    mem->press(x, y);
    mem->move(x, y - 12);
    mem->release();
    mem->move(3, 3);
    EXPECT_EQ(v.get(7), same.getParameter(7));
    const Difference d = compare(turned, same, 2);
    EXPECT_EQ(d.pixels, 0) << d.first;

    // Closed and opened again, it shows the same.
    v.dispatch(effEditClose);
    EXPECT_EQ(editor_window(host), nullptr);
    ASSERT_EQ(v.dispatch(effEditOpen, 0, 0, host.handle()), 1);
    Host_Window::pump();
    child = editor_window(host);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(read_back(child, W, H), turned);
    v.dispatch(effEditClose);
}

TEST(PluginEditor, ClosingTheEffectWithTheEditorOpen) {
    Host_Window host(W, H);
    HWND child = nullptr;
    {
        Varnel v;
        ASSERT_TRUE(v.effect) << varnel_module_error;
        v.start();
        ASSERT_EQ(v.dispatch(effEditOpen, 0, 0, host.handle()), 1);
        Host_Window::pump();
        child = editor_window(host);
        ASSERT_NE(child, nullptr);
        v.close();
    }
    Host_Window::pump();
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(editor_window(host), nullptr);
    // The host's window lives on and takes another instance's editor.
    Varnel next;
    ASSERT_TRUE(next.effect);
    EXPECT_EQ(next.dispatch(effEditOpen, 0, 0, host.handle()), 1);
    Host_Window::pump();
    EXPECT_NE(editor_window(host), nullptr);
    next.dispatch(effEditClose);
}
