// The Linux editor of the built varnel.so in X11 windows of this test host, each case on an X
// server of its own (tests/rigs/with-xvfb.sh): what it shows against `varnel editor --png` of
// the same state, through MIT-SHM and without; a knob and a button worked with the server's
// pointer (XTest) and what the host hears of it; the meters while another thread processes,
// whose calls stay real-time clean; open and close over and over, while processing, two
// editors at once, unloading with the editor open, a server that goes away; no server at all;
// and the preset buttons through a stand-in for zenity.
//
// The window composes each cell starting from what the cell before left in the tile, and a
// blend rounds toward minus infinity even where it is opaque, so the lowest bit of a pixel
// remembers the order of the paints that made it. Where the pixels must equal the program's,
// the editor is driven as the program drives its window (opened, one host change or pointer
// action per tick, then composed whole: an exposure here, the program's last repaint there);
// where the histories differ (an editor closed and opened again), one step in a channel is
// allowed.
#include "x11_editor_fixture.h"

#include "win_x11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(X11Editor, TheRectangleAndTheWindowBeforeAndAfterOpen) {
    for (bool opened : {false, true}) {
        ERect* rect = nullptr;
        ASSERT_EQ(v.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, H);
        EXPECT_EQ(rect->right, W);
        if (!opened) {
            ASSERT_TRUE(open());
        }
    }
    int w = 0, h = 0;
    ASSERT_NE(editor(), 0u);
    ASSERT_TRUE(x.size(editor(), w, h));
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    v.dispatch(effEditClose);
    EXPECT_EQ(editor(), 0u);
    expectNothingLeft();
}

// The same pixels as the program draws, texts included, through either path: the defaults,
// and host changes, which show at the next idle; the comparison sees the other state. A
// fresh instance for each picture, as the program makes one.
TEST_F(X11Editor, ShowsWhatTheProgramDrawsWithAndWithoutSharedMemory) {
    const std::vector<std::pair<int, float>> changes = {{5, 1.0f}, {10, 0.2f}, {8, 0.9f}};
    const Picture defaults = program({});
    const Picture changed = program({"--param", "5=1", "--param", "10=0.2", "--param", "8=0.9"});
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "MIT-SHM" : "PutImage");
        if (!shared) setenv("ZT_X11_NO_SHM", "1", 1);
        for (bool change : {false, true}) {
            Varnel fresh;
            ASSERT_TRUE(fresh.effect);
            fresh.start();
            ASSERT_TRUE(open(fresh, frame));
            EXPECT_EQ(shared_segments_of_this_process(),
                      shared ? std::vector<std::size_t>{segment_bytes}
                             : std::vector<std::size_t>{});
            if (change) apply(fresh, changes);
            const std::vector<std::uint32_t> now = composed(fresh, frame);
            const Pixel_Difference d = compare(now, change ? changed : defaults);
            EXPECT_EQ(d.count, 0) << d.first;
            EXPECT_GT(compare(now, change ? defaults : changed).count, 100);
            fresh.dispatch(effEditClose);
            expectNothingLeft();
        }
    }
}

// The main level knob pressed in its middle and dragged up, then past the window's top edge
// (the drag goes on outside), and a voice's switch clicked: the parameters change as the host
// reads them, the host hears begin, each value and end of the knob's edit and the switch's
// one value, and the window shows what the program draws after the same pointer actions.
TEST_F(X11Editor, AKnobDraggedAndAButtonPressedWithTheServersPointer) {
    ASSERT_TRUE(x.canFake()) << "the server has no XTest";
    ASSERT_TRUE(open());
    const float level = v.get(7);
    const std::string text = v.text(effGetParamDisplay, 7);
    const Point knob{67 + 16, 117 + 16}, up{83, 121}, outside{83, -40};
    drag(knob, up);
    ASSERT_TRUE(idleUntil([&] { return v.asked.of(audioMasterEndEdit) == 1; }));
    const float turned = v.get(7);
    EXPECT_GT(turned, level);
    EXPECT_NE(v.text(effGetParamDisplay, 7), text);
    drag(knob, outside);
    ASSERT_TRUE(idleUntil([&] { return v.asked.of(audioMasterEndEdit) == 2; }));
    EXPECT_GT(v.get(7), turned) << "the drag ended where the pointer left the window";
    std::vector<Automate> edits = automated();
    ASSERT_FALSE(edits.empty());
    for (const Automate& a : edits) {
        EXPECT_EQ(a.index, 7);
        EXPECT_EQ(a.begins - a.ends, 1) << "a value outside begin and end";
    }
    EXPECT_EQ(v.asked.of(audioMasterBeginEdit), 2);
    EXPECT_EQ(edits.back().value, v.get(7));

    const Point button = middle_of(ZT_Application::W_VBUTT + 2); // voice 3's switch
    const float off = v.get(3);
    drag(button, button);
    ASSERT_TRUE(idleUntil([&] { return v.get(3) != off; }));
    edits = automated();
    EXPECT_EQ(edits.back().index, 3);
    EXPECT_EQ(edits.back().value, v.get(3));
    EXPECT_EQ(v.asked.of(audioMasterBeginEdit), 2) << "a switch is no edit with a begin";

    const Picture same =
        program(mouse("press", knob) + mouse("move", up) + mouse("release", up) +
                mouse("press", knob) + mouse("move", outside) + mouse("release", outside) +
                mouse("press", button) + mouse("release", button));
    const std::vector<std::uint32_t> hovered = composed();
    const Pixel_Difference d = compare(hovered, same);
    EXPECT_EQ(d.count, 0) << d.first;
    // The pointer leaves the switch for the background: its highlight goes.
    x.pointTo(editor(), 3, 3);
    EXPECT_GT(changed_in(hovered, shown(), middle_of(ZT_Application::W_VBUTT + 2)), 50);
    v.dispatch(effEditClose);
}

// A processing thread plays the test signal while the host's thread idles the editor and
// changes a parameter now and then: the level display moves, and processReplacing allocates
// nothing, frees nothing, locks nothing and makes no system call meanwhile.
TEST_F(X11Editor, MetersMoveWhileAnotherThreadProcessesInRealTime) {
    ASSERT_TRUE(open());
    const ZT_Rect meters{205, 51, 205 + 61, 51 + 16};
    auto meter_pixels = [&] {
        std::vector<std::uint32_t> all = shown(), part;
        for (int y = meters.top; y < meters.bottom; ++y)
            for (int xx = meters.left; xx < meters.right; ++xx)
                part.push_back(all[std::size_t(y * W + xx)]);
        return part;
    };
    const std::vector<std::uint32_t> silent = meter_pixels();
    Realtime_Run run(v);
    int idles = 0, moved = 0;
    std::vector<std::uint32_t> last = silent;
    while (!run.enough() || idles < 100) {
        const std::vector<std::uint32_t> now = meter_pixels();
        moved += now != last;
        last = now;
        if (++idles % 10 == 0) v.set(9 + idles / 10 % 6, float(idles % 7) / 6.0f);
        std::this_thread::sleep_for(20ms);
        ASSERT_LT(idles, 1500) << "the processing thread did not get its blocks";
    }
    run.stop();
    std::printf("%ld blocks counted beside %d idles; the level display moved at %d of them\n",
                run.counted(), idles, moved);
    EXPECT_GT(moved, 10) << "the level display hardly moved";
    EXPECT_GT(run.peak, 0.0f);
    run.expectClean();
    v.dispatch(effEditClose);
    expectNothingLeft();
}

TEST_F(X11Editor, OpenAndClose200TimesLeavesNothingAndKeepsTheState) {
    v.set(21, 0.5f);
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(open()) << round;
        ASSERT_NE(editor(), 0u) << round;
        v.dispatch(effEditIdle);
        v.dispatch(effEditClose);
        ASSERT_EQ(editor(), 0u) << round;
    }
    expectNothingLeft();
    // Opened once more, it shows the state as before; its paints came in another order than
    // the program's.
    ASSERT_TRUE(open());
    const Pixel_Difference d = compare(composed(), program({"--param", "21=0.5"}), 1);
    EXPECT_EQ(d.count, 0) << d.first;
    v.dispatch(effEditClose);
}

TEST_F(X11Editor, OpenAndCloseWhileProcessing) {
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        const std::vector<float> in = test_signal(64, 4);
        std::vector<float> l(64), r(64);
        float* ins[] = {const_cast<float*>(in.data())};
        float* outs[] = {l.data(), r.data()};
        while (!stop) {
            v.effect->processReplacing(v.effect, ins, outs, 64);
            ++blocks;
        }
    });
    for (int round = 0; round < 50; ++round) {
        EXPECT_TRUE(open()) << round;
        // Open for at least two blocks: one of them feeds the level display.
        for (const int seen = blocks; blocks < seen + 2;)
            v.dispatch(effEditIdle);
        v.dispatch(effEditClose);
    }
    stop = true;
    audio.join();
    expectNothingLeft();
}

// Two instances, two frames, two connections (one through MIT-SHM, one without): each editor
// shows its own instance, and one closing leaves the other as it was.
TEST_F(X11Editor, TwoEditorsOpenAtOnce) {
    Varnel other;
    ASSERT_TRUE(other.effect);
    other.start();
    const unsigned long frame2 = x.topLevel(520, 100, W, H);
    setenv("ZT_X11_NO_SHM", "1", 1);
    ASSERT_TRUE(open(other, frame2));
    unsetenv("ZT_X11_NO_SHM");
    ASSERT_TRUE(open());
    EXPECT_EQ(shared_segments_of_this_process().size(), 1u);
    apply(v, {{7, 1.0f}});
    apply(other, {{15, 0.0f}});
    Pixel_Difference d = compare(composed(), program({"--param", "7=1"}));
    EXPECT_EQ(d.count, 0) << d.first;
    const std::vector<std::uint32_t> theirs = composed(other, frame2);
    d = compare(theirs, program({"--param", "15=0"}));
    EXPECT_EQ(d.count, 0) << d.first;
    v.dispatch(effEditClose);
    EXPECT_EQ(editor(), 0u);
    EXPECT_EQ(shown(other, frame2), theirs);
    other.dispatch(effEditClose);
    x.destroy(frame2);
    expectNothingLeft();
}

// The preset buttons run the file dialog (zenity, here a stand-in on PATH that answers a
// path): Save writes the preset there, Load reads it back, and the host hears of the
// parameter that the preset changed.
TEST_F(X11Editor, PresetButtonsSaveAndLoadThroughTheFileDialog) {
    ASSERT_TRUE(x.canFake());
    const std::string preset = at("mine.zelk");
    Fake_Zenity zenity(dir, preset);
    ASSERT_TRUE(open());
    apply(v, {{9, 0.25f}});
    const Point save = middle_of(ZT_Application::W_SAVE), load = middle_of(ZT_Application::W_LOAD);
    drag(save, save);
    ASSERT_TRUE(idleUntil([&] { return fs::exists(preset); }));
    const std::string bytes = cli_run::slurp(preset);
    EXPECT_EQ(bytes.substr(0, 20), std::string("varnel.audio Varnel\0", 20));
    apply(v, {{9, 0.8f}});
    drag(load, load);
    ASSERT_TRUE(idleUntil([&] { return std::fabs(v.get(9) - 0.25f) < 1e-6f; }));
    const std::vector<Automate> edits = automated();
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().index, 9);
    EXPECT_EQ(edits.back().value, v.get(9));
    const std::vector<std::vector<std::string>> runs = zenity.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "--save"), runs[0].end());
    EXPECT_EQ(std::find(runs[1].begin(), runs[1].end(), "--save"), runs[1].end());
    // The program, clicking the same buttons with the same stand-in, ends the same.
    const Picture same =
        program(std::vector<std::string>{"--param", "9=0.25"} + mouse("press", save) +
                mouse("release", save) + std::vector<std::string>{"--param", "9=0.8"} +
                mouse("press", load) + mouse("release", load));
    EXPECT_EQ(zenity.runs().size(), 4u);
    const Pixel_Difference d = compare(composed(), same);
    EXPECT_EQ(d.count, 0) << d.first;
    v.dispatch(effEditClose);
}

// A parent that is no window: the open fails without a word. A parent that the host destroys
// while the editor is open takes the editor's window with it: idle and close go on without a
// word, and the editor opens in another frame afterwards.
TEST_F(X11Editor, AParentThatDoesNotExistOrGoesAway) {
    const unsigned long gone = x.topLevel(0, 0, 10, 10);
    x.destroy(gone);
    const unsigned long doomed = x.topLevel(0, 0, W, H);
    {
        const Quiet quiet;
        EXPECT_FALSE(open(v, gone));
        v.dispatch(effEditIdle);
        v.dispatch(effEditClose);
        ASSERT_TRUE(open(v, doomed));
        x.destroy(doomed);
        v.set(7, 0.3f);
        v.dispatch(effEditIdle);
        v.dispatch(effEditClose);
        EXPECT_EQ(quiet.said(), "");
    }
    expectNothingLeft();
    EXPECT_TRUE(open());
    EXPECT_NE(editor(), 0u);
    v.dispatch(effEditClose);
}

// The window class on its own, as a program shows the editor in a window of its own: a
// top-level window with its name and a fixed size, the window manager's close request seen,
// and nothing left after close.
TEST_F(X11Editor, ATopLevelWindowOfItsOwn) {
    ZT_Main_Headless h; // the application, here on an X11 window instead of its own
    ZT_Win_X11 window(W, H);
    ASSERT_TRUE(window.open(0, "Varnel"));
    EXPECT_EQ(window.parent(), 0u);
    const unsigned long id = window.windowId();
    const std::vector<unsigned long> top = x.children(x.root);
    EXPECT_NE(std::find(top.begin(), top.end(), id), top.end());
    EXPECT_EQ(x.name(id), "Varnel");
    int minW, minH, maxW, maxH;
    x.sizeLimits(id, minW, minH, maxW, maxH);
    EXPECT_EQ(minW, W);
    EXPECT_EQ(minH, H);
    EXPECT_EQ(maxW, W);
    EXPECT_EQ(maxH, H);
    EXPECT_GE(window.descriptor(), 0);
    h.application.attachWindow(&window);
    window.redraw({0, 0, W, H});
    window.flush();
    window.idle();
    EXPECT_FALSE(window.closeRequested());
    x.askToClose(id);
    for (int i = 0; i < 100 && !window.closeRequested(); ++i) {
        window.idle();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(window.closeRequested());
    h.application.detachWindow();
    h.application.window = nullptr; // the window goes before the application
    h.application.dialog.owner = nullptr;
    window.close();
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.descriptor(), -1);
    expectNothingLeft();
}

namespace {

VstIntPtr VST2_CALLBACK plain_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? vst2_version : 0;
}

} // namespace

// A host unloads the module while the editor is open: after closing the effect, and without
// ever closing it (the module's unload then closes the editor's connection). Either way no
// window of the editor's stays on the server, and no descriptor or shared memory here.
TEST(X11EditorUnload, UnloadingTheModuleWithTheEditorOpen) {
    if (module_mapped(varnel_path())) GTEST_SKIP() << "the module is loaded already: run alone";
    X11_Host x;
    ASSERT_TRUE(x.display) << "no X server: run under tests/rigs/with-xvfb.sh";
    const unsigned long frame = x.topLevel(100, 100, W, H);
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "effect closed first" : "effect never closed");
#if defined(__SANITIZE_ADDRESS__)
        if (!closed) continue; // the instance a host never closes is a leak of the host's
#endif
        const std::vector<unsigned long> tree = x.tree();
        const long handles = process_census().handles;
        std::string error;
        Module_Handle module = module_open(varnel_path(), error);
        ASSERT_TRUE(module) << error;
        auto entry = reinterpret_cast<Vst2_Entry>(module_symbol(module, "VSTPluginMain"));
        AEffect* e = entry ? entry(&plain_host) : nullptr;
        ASSERT_TRUE(e);
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(frame), 0.0f), 1);
        for (int i = 0; i < 3; ++i)
            e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(x.children(frame).size(), 1u);
        if (closed) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        module_close(module);
        EXPECT_FALSE(module_mapped(varnel_path()));
        EXPECT_EQ(x.tree(), tree);
        EXPECT_EQ(process_census().handles, handles);
        EXPECT_TRUE(shared_segments_of_this_process().empty());
    }
}

// Without a server to show it on (none named, none there, one that refuses) the editor does
// not open, says nothing, and the effect sounds as one whose editor was never asked for.
TEST(X11EditorNoServer, OpenAnswersZeroAndTheEffectWorksOn) {
    const Refusing_Server refusing;
    ASSERT_FALSE(refusing.display().empty());
    const std::string nobody = unserved_display();
    ASSERT_FALSE(nobody.empty());
    const std::vector<float> in = test_signal(20000, 3);
    Varnel fresh;
    ASSERT_TRUE(fresh.effect) << varnel_module_error;
    fresh.start();
    const Stereo want = fresh.render(in);
    // libxcb itself prints the reason a server gives for refusing a client (Xlib does the
    // same); nothing else may appear.
    const struct {
        const char* what;
        std::string display, said;
    } cases[] = {{"DISPLAY unset", "", ""},
                 {"nobody serves it", nobody, ""},
                 {"the server refuses", refusing.display(), "refused\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Display_Setting display(c.display);
        Varnel v;
        ASSERT_TRUE(v.effect);
        v.start();
        const Quiet quiet;
        // Any id: no server holds it.
        EXPECT_EQ(v.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x2a00007)), 0);
        v.dispatch(effEditIdle);
        v.dispatch(effEditClose);
        EXPECT_EQ(quiet.said(), c.said);
        EXPECT_EQ(v.render(in).differs(want), -1);
    }
    EXPECT_GE(refusing.refused(), 1) << "the editor never asked the refusing server";
}

// The server ends while the editor is open, as when a desktop session ends under a host that
// lives on: idle, processing, close and a new open go on without a crash or an exit (Xlib's
// own handler would end the host), and nothing of the connection is left.
TEST(X11EditorServer, AServerThatGoesAwayEndsNothing) {
    const long handles = process_census().handles;
    {
        Private_Server server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        const Display_Setting display(server.display());
        const unsigned long frame = server.frame(W, H);
        ASSERT_NE(frame, 0u);
        Varnel v;
        ASSERT_TRUE(v.effect);
        v.start();
        ASSERT_EQ(v.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(frame)), 1);
        v.dispatch(effEditIdle);
        server.stop();
        const Quiet quiet;
        for (int i = 0; i < 5; ++i) {
            v.set(7, 0.2f * float(i));
            v.dispatch(effEditIdle);
        }
        EXPECT_TRUE(v.render(test_signal(4096)).bounded(4.0f));
        v.dispatch(effEditClose);
        EXPECT_EQ(v.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(frame)), 0);
        EXPECT_EQ(quiet.said(), "");
        EXPECT_TRUE(shared_segments_of_this_process().empty());
    }
    EXPECT_EQ(process_census().handles, handles);
}
