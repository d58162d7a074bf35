// The widget base and the picture widget, driven by commands as the application drives
// them, on the in-memory window with the editor's own images embedded.
#include "support.h"

#include "Wid_Pic.h"
#include "Win_Mem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Widgets made by command, deleted at the end unless a test deleted them.
struct Widgets : testing::Test {
    // Kept in the order of creation, which TearDown walks backwards. A test that deletes a widget
    // by command must take it out of here first, or it would be deleted twice.
    std::vector<ZT_Object*> made;
    // A member of the fixture, so it still exists while TearDown deletes the widgets attached to
    // it.
    ZT_Win_Mem win{400, 296};

    // The command hands back the new object through p. If it fails, the expectation is recorded
    // and a null is stored and returned; deleting that null later does nothing.
    ZT_Wid_Pic* pic(const char* command) {
        void* p = nullptr;
        EXPECT_EQ(ZT_exec(command, &p), ZT_OK) << command;
        made.push_back(static_cast<ZT_Object*>(p));
        return static_cast<ZT_Wid_Pic*>(p);
    }
    // Addresses the widget by its reference in text form and answers what the command replied, so
    // a test can compare query results as strings.
    std::string say(const void* w, const std::string& rest) {
        return run_text("ZT_Wid_Pic " + ref_text(w) + " " + rest, 4096, _ZT).text;
    }
    // A failed ASSERT leaves only this helper, so the calling test runs on.
    void attach(ZT_Wid* w) { ASSERT_EQ(ZT_exec("ZT_Wid %o -win %o", w, &win), ZT_OK); }
    // Refers to the live screen; copy the pixel to compare it with a later state.
    const ZT_Pix_A32& at(int x, int y) { return win.screen.row(y)[x]; }
    // The background and the logo, attached and painted; answers the logo.
    ZT_Wid_Pic* shown_logo() {
        // The background goes first: it is then made[0], and the logo attached after it lies on
        // top.
        attach(pic("ZT_Wid_Pic -w 400 -h 296 -l 0 -t 0 -res bgnd"));
        ZT_Wid_Pic* logo = pic("ZT_Wid_Pic -l 9 -t 8 -res sitelogo");
        attach(logo);
        win.redraw({0, 0, 400, 296});
        return logo;
    }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
    }
};

} // namespace

TEST_F(Widgets, ResourceGivesTheSizeUnlessOneWasGiven) {
    Report_Capture capture;
    ZT_Wid_Pic* logo = pic("ZT_Wid_Pic -l 9 -t 8 -res sitelogo");
    EXPECT_EQ(logo->left, 9);
    EXPECT_EQ(logo->top, 8);
    EXPECT_EQ(logo->width, 160);
    EXPECT_EQ(logo->height, 30);
    // The name is in mixed case here and in lower case in the next test; both have to find the
    // picture 10 wide. The given 300 sets the widget's width and leaves the picture's own alone.
    ZT_Wid_Pic* edge = pic("ZT_Wid_Pic -w 300 -h 10 -l 0 -t 0 -res AmT");
    EXPECT_EQ(edge->width, 300);
    EXPECT_EQ(edge->height, 10);
    EXPECT_EQ(edge->picture.width, 10);
    EXPECT_TRUE(Report_Capture::boxes.empty());
}

TEST_F(Widgets, PictureRepeatsAcrossALargerWidget) {
    ZT_Wid_Pic* edge = pic("ZT_Wid_Pic -w 300 -h 10 -l 50 -t 100 -res amt");
    ZT_Wid_Pic* back = pic("ZT_Wid_Pic -w 400 -h 296 -l 0 -t 0 -res bgnd");
    for (ZT_Wid_Pic* w : {edge, back}) {
        ZT_Pic<ZT_Pix_A32> target;
        target.resize(w->width, w->height);
        // Drawing blends with what is already in the target, so each pixel has to start equal for
        // the repeats to compare equal.
        std::fill_n(target.pixels, w->width * w->height, ZT_Pix_A32{0, 0, 0, 0});
        w->draw(target, 0, 0, {0, 0, w->width, w->height});
        // The top left copy of the picture serves as the pattern for the rest. With bgnd, 128 wide
        // in a widget of 400, column 399 has to equal column 15, so the last, partial copy is
        // checked too.
        const int pw = w->picture.width, ph = w->picture.height;
        for (int y = 0; y < w->height; ++y)
            for (int x = 0; x < w->width; ++x)
                ASSERT_EQ(target.row(y)[x], target.row(y % ph)[x % pw]) << x << "," << y;
    }
    EXPECT_EQ(edge->picture.width, 10);
    EXPECT_EQ(back->picture.width, 128);
}

TEST_F(Widgets, NumbersTruncateTowardZeroAndQueriesAnswerTheirOwnField) {
    // Cutting off the fraction gives 0 for -0.5 and -3 for -3.99, where rounding down would give
    // -1 and -4. A negative height is stored as it is.
    ZT_Wid_Pic* w = pic("ZT_Wid_Pic -l 12.9 -t -0.5 -w 7 -h -3.99");
    EXPECT_EQ(w->left, 12);
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->height, -3);
    EXPECT_EQ(say(w, "-l"), "12");
    EXPECT_EQ(say(w, "-w"), "7");
    EXPECT_EQ(say(w, "-vis -enabled"), "1 1");
    EXPECT_EQ(say(w, "-l 3e9 -l"), "2147483647"); // a real beyond the range saturates
}

TEST_F(Widgets, MissingOrWrongResourceIsReportedAndThePictureStays) {
    ZT_Wid_Pic* w = pic("ZT_Wid_Pic");
    {
        Report_Capture capture;
        EXPECT_EQ(ZT_exec("%o -res nosuchpicture", w), ZT_OK);
        ASSERT_EQ(Report_Capture::boxes.size(), 1u);
        // rfind with position 0 answers 0 only if the text starts with this string; the rest of
        // the message is left open.
        EXPECT_EQ(Report_Capture::boxes[0].text.rfind("Error: nosuchpicture\n", 0), 0u);
        EXPECT_EQ(w->picture.pixels, nullptr);
        EXPECT_EQ(w->width, 0);
    }
    EXPECT_EQ(ZT_exec("%o -res glt", w), ZT_OK);
    const ZT_Pix_A32* before = w->picture.pixels;
    ASSERT_NE(before, nullptr);
    ZT_Wid_Pic* other = pic("ZT_Wid_Pic -l 0");
    EXPECT_EQ(ZT_exec("%o -res glt", other), ZT_OK);
    // With the size cleared, the 10 by 10 expected below can come only from the failing command.
    // The pointer compared there was taken from w, so the check also needs both widgets to share
    // the pixels of glt.
    other->width = other->height = 0;
    Report_Capture capture;
    EXPECT_EQ(ZT_exec("%o -res knob", other), ZT_OK); // a frame strip, not a picture
    ASSERT_EQ(Report_Capture::boxes.size(), 1u);
    EXPECT_EQ(Report_Capture::boxes[0].text.rfind("Error: Invalid ZTIF header\n", 0), 0u);
    EXPECT_EQ(other->picture.pixels, before); // kept, and the size filled from it
    EXPECT_EQ(other->width, 10);
    EXPECT_EQ(other->height, 10);
}

TEST_F(Widgets, WinAttachesAndZeroDetaches) {
    // Columns 60 to 69 cross the cell border at 64, hence two cells.
    ZT_Wid_Pic* w = pic("ZT_Wid_Pic -w 10 -h 10 -l 60 -t 0 -res alt");
    attach(w);
    EXPECT_EQ(w->window, &win);
    EXPECT_EQ(w->cellCount, 2);
    EXPECT_EQ(say(w, "-win"), ref_text(&win));
    EXPECT_EQ(win.hitTest(65, 5), w);
    EXPECT_EQ(ZT_exec("ZT_Wid %o -win 0", w), ZT_OK);
    EXPECT_EQ(w->window, nullptr);
    EXPECT_EQ(win.hitTest(65, 5), nullptr);
    EXPECT_EQ(say(w, "-win"), "0x0");
}

TEST_F(Widgets, VisibleTakesEffectAtTheNextRepaintEnabledAtOnce) {
    ZT_Wid_Pic* logo = shown_logo();
    std::vector<ZT_Pix_A32> shown(win.screen.pixels, win.screen.pixels + 400 * 296);
    auto same_as = [&](const std::vector<ZT_Pix_A32>& v) {
        return std::equal(v.begin(), v.end(), win.screen.pixels);
    };
    // Hiding leaves the screen as it was; the logo disappears only with the explicit redraw after
    // it.
    EXPECT_EQ(ZT_exec("%o -vis 0", logo), ZT_OK);
    EXPECT_TRUE(same_as(shown));
    win.redraw(logo->rect());
    EXPECT_FALSE(same_as(shown));
    std::vector<ZT_Pix_A32> hidden(win.screen.pixels, win.screen.pixels + 400 * 296);
    // The options act from left to right, so the widget is visible again by the time -enabled
    // repaints it.
    EXPECT_EQ(ZT_exec("%o -vis 1 -enabled 0", logo), ZT_OK); // repainted at once, faded
    EXPECT_FALSE(same_as(hidden));
    EXPECT_FALSE(same_as(shown));
    std::vector<ZT_Pix_A32> faded(win.screen.pixels, win.screen.pixels + 400 * 296);
    EXPECT_EQ(ZT_exec("%o -enabled 1", logo), ZT_OK);
    EXPECT_FALSE(same_as(faded));
}

TEST_F(Widgets, DeleteRemovesTheWidgetButTheScreenKeepsItsImage) {
    ZT_Wid_Pic* logo = shown_logo();
    ZT_Wid* back = static_cast<ZT_Wid*>(made[0]);
    const ZT_Pix_A32 before = at(50, 20);
    // The logo was made last; it leaves the list before the command deletes it.
    made.pop_back();
    EXPECT_EQ(ZT_exec("%o -delete", logo), ZT_OK);
    EXPECT_EQ(win.hitTest(50, 20), back);
    EXPECT_EQ(win.widgets.count, 1);
    EXPECT_EQ(at(50, 20), before);
}

TEST_F(Widgets, MovingAfterAttachingDrawsOnlyInTheCellsRegistered) {
    ZT_Wid_Pic* w = pic("ZT_Wid_Pic -w 10 -h 10 -l 0 -t 0 -res alt");
    attach(w);
    EXPECT_EQ(ZT_exec("%o -l 60", w), ZT_OK);
    EXPECT_EQ(win.hitTest(62, 5), w);       // still in cell (0, 0)
    EXPECT_EQ(win.hitTest(66, 5), nullptr); // cell (1, 0) never had it
    // Column 66 is column 2 within its cell, which the widget does not reach in the left cell
    // either. Near column 126 the tile, which is not cleared between cells, could show the left
    // cell's image again.
    win.redraw({0, 0, 128, 64});
    EXPECT_NE(at(62, 5).a, 0);
    EXPECT_EQ(at(66, 5).a, 0);
}

TEST_F(Widgets, ResourceNameOutlivesTheCommandThatGaveIt) {
    ZT_Wid_Pic* w = nullptr;
    {
        std::string command = "ZT_Wid_Pic -res bgnd -l 3";
        w = pic(command.c_str());
        // Overwrites the characters before the string is destroyed, so a widget that had kept a
        // pointer into the command would not answer bgnd by luck.
        command.assign(command.size(), 'x');
    }
    EXPECT_EQ(say(w, "-res"), "bgnd");
}
