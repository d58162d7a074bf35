// What the tests of the editor in X11 windows share (test_x11_editor.cpp through
// x11_editor_fixture.h, test_lv2_ui.cpp, test_live_editor.cpp): the editor's size, where a
// widget of the layout is, `varnel editor` options for pointer actions, and a fixture with a
// frame of the host's on the run's X server, the program's picture of a state and a drag
// with the server's pointer, idled by the host under test.
#pragma once

#include "cli_run.h"
#include "x11_host.h"

#include "Headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline constexpr int W = 400, H = 296;

// A built application beside the editor under test: its layout tells where a widget is.
inline ZT_Main_Headless& editor_layout() {
    static ZT_Main_Headless layout;
    return layout;
}

struct Point {
    int x, y;
};
inline ZT_Rect rect_of(int widget) {
    return editor_layout().application.widgets[widget]->rect();
}
// Where a widget of the application's layout is: its middle.
inline Point middle_of(int widget) {
    const ZT_Rect r = rect_of(widget);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// `varnel editor` options for a pointer action at p, and options joined.
inline std::vector<std::string> mouse(const char* what, Point p) {
    return {"--mouse", what, std::to_string(p.x), std::to_string(p.y)};
}
inline std::vector<std::string> operator+(std::vector<std::string> a,
                                          const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The X server of the run and a frame of the host's (made by the test's SetUp); the editor
// under test shows its window in it, and hostIdle is its host's idle.
class X11_Editor_Test : public cli_run::Folder_Test {
protected:
    X11_Host x;
    unsigned long frame = 0;

    virtual void hostIdle() = 0;

    // The editor's window in a frame: its only child.
    unsigned long editor(unsigned long in) {
        const std::vector<unsigned long> kids = x.children(in);
        return kids.size() == 1 ? kids[0] : 0;
    }
    unsigned long editor() { return editor(frame); }
    // `varnel editor --png` after the same host values and pointer actions.
    Picture program(std::vector<std::string> args) {
        static int n = 0;
        const std::string png = at("program" + std::to_string(n++) + ".png");
        args.insert(args.begin(), {"editor", "--png", png});
        const Run r = varnel(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(png);
    }
    // A press and a release of the left button at `from`, with the pointer moved to `to` in
    // between; the host's idle after each step, as a host's loop runs between a user's
    // actions.
    void drag(Point from, Point to) {
        const unsigned long e = editor();
        x.pointTo(e, from.x, from.y);
        hostIdle();
        x.button(true);
        hostIdle();
        x.pointTo(e, to.x, to.y);
        hostIdle();
        x.button(false);
        hostIdle();
    }
};
