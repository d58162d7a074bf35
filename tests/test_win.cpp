// The window: cell registration, hit testing, hover and capture, and painting with the
// hover and disabled looks, on the in-memory window.
#include "support.h"

#include "Wid.h"
#include "Win_Mem.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Takes int so that results of ZT_mix can be passed directly; the casts are needed because braces
// reject narrowing. The order is blue, green, red, alpha.
ZT_Pix_A32 px(int b, int g, int r, int a) {
    return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)};
}

// A widget of one colour that records what the window asks of it.
struct Spot : ZT_Wid {
    // A single pixel; blend repeats it over the whole of src, so a widget of any size can use it.
    ZT_Pic<ZT_Pix_A32> colour;
    bool knob;         // highlighted under the pointer, like a button or knob
    bool solid = true; // hit everywhere; false: transparent, never hit
    // In the order of arrival. Repaints add "draw" between the pointer calls, so tests of the
    // pointer have to skip those entries.
    std::vector<std::string> calls;

    Spot(int l, int t, int w, int h, ZT_Pix_A32 c = px(0, 0, 0, 255), bool knob_ = false)
        : knob(knob_) {
        left = l, top = t, width = w, height = h;
        colour.resize(1, 1);
        colour.pixels[0] = c;
    }
    // Logged before painting, so an empty log proves that the window never asked for a drawing.
    void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) override {
        calls.push_back("draw");
        blend(colour, target, x, y, &src);
    }
    void press(std::int32_t x, std::int32_t y) override {
        calls.push_back("press " + std::to_string(x) + " " + std::to_string(y));
    }
    void drag(std::int32_t x, std::int32_t y) override {
        calls.push_back("drag " + std::to_string(x) + " " + std::to_string(y));
    }
    void release() override { calls.push_back("release"); }
    // Ignores the point: the window compares it with the widget's rectangle itself, and this
    // answer only stands for the transparency of the image.
    bool hit(std::int32_t, std::int32_t) override { return solid; }
    bool hoverable() const override { return knob; }
};

// The in-memory window, logging every piece it copies to the screen.
struct Logged : ZT_Win_Mem {
    std::vector<ZT_Rect> copies;
    using ZT_Win_Mem::ZT_Win_Mem;
    // Records the piece and then passes it on, so the screen is still painted. One entry stands
    // for one cell, or part of a cell, that was repainted.
    void copyCell(void* t, const ZT_Rect& clip, std::int32_t sx, std::int32_t sy) override {
        copies.push_back(clip);
        ZT_Win_Mem::copyCell(t, clip, sx, sy);
    }
};

// Text makes a failed comparison readable. Right and bottom are exclusive: a widget at 10 with
// width 20 gives 10 and 30.
std::string rect_text(const ZT_Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// A window of 100 × 100 with one knob at (40, 40), 20 × 20.
struct One_Knob : testing::Test {
    // Declared before the knob and therefore destroyed after it, so the knob goes while its window
    // still exists.
    ZT_Win_Mem win{100, 100};
    Spot knob{40, 40, 20, 20, px(0, 0, 0, 255), true};
    One_Knob() { ZT_Win::attach(&win, &knob); }
};

} // namespace

TEST(Window, GridOfCellsRoundedUp) {
    // Cells are 64 by 64 and a started cell counts in full: 130 needs 3 columns, 64 exactly 1, and
    // 65 already 2. The tile and the overlay are one cell in size whatever the window measures.
    const struct {
        int w, h, cols, rows;
    } cases[] = {{130, 70, 3, 2}, {64, 64, 1, 1}, {65, 1, 2, 1}, {400, 296, 7, 5}};
    for (const auto& c : cases) {
        ZT_Win_Mem win(c.w, c.h);
        EXPECT_EQ(win.cols, c.cols) << c.w;
        EXPECT_EQ(win.rows, c.rows) << c.h;
        EXPECT_EQ(win.tile.width, 64);
        EXPECT_EQ(win.overlay.height, 64);
    }
}

TEST(Window, WidgetIsRegisteredInTheCellsItOverlapsInsideTheGrid) {
    // Gives 3 columns and 2 rows, indices 0 to 2 above 3 to 5. The grid reaches 192 by 128, beyond
    // the window itself.
    ZT_Win_Mem win(130, 70);
    // For the widget at (120, 60), column 120 lies in cell column 1 and row 60 in cell row 0; its
    // far edges are cut at the grid, leaving columns 1 and 2 in rows 0 and 1.
    const struct {
        int l, t, w, h;
        std::vector<int> cells; // indices into the grid, row by row
    } cases[] = {
        {60, 0, 10, 10, {0, 1}},
        {0, 0, 130, 70, {0, 1, 2, 3, 4, 5}},
        {120, 60, 100, 100, {1, 2, 4, 5}}, // reaching out of the grid
        {-30, -30, 40, 40, {0}},
        {-30, 10, 20, 10, {}},
        {10, 10, 0, 20, {}}, // no width
        {200, 10, 5, 5, {}},
    };
    for (const auto& c : cases) {
        Spot p(c.l, c.t, c.w, c.h);
        ZT_Win::attach(&win, &p);
        ASSERT_EQ(p.cellCount, int(c.cells.size())) << c.l << "," << c.t;
        // The order counts as well: the widget lists its cells row by row, from left to right.
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            EXPECT_EQ(p.cells[k].cell, &win.cells[c.cells[k]]) << c.l << "," << c.t;
            EXPECT_EQ(p.cells[k].cell->count, 1);
        }
        // Holds for the cases without cells too: such a widget belongs to the window although no
        // cell knows it.
        EXPECT_EQ(p.window, &win);
        // Attaching to null detaches. It has to empty the cells and the window's list, so that the
        // next case starts from a clean grid.
        ZT_Win::attach(nullptr, &p);
        EXPECT_EQ(p.window, nullptr);
        EXPECT_EQ(p.cells, nullptr);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(win.cells[k].count, 0);
        EXPECT_EQ(win.widgets.count, 0);
    }
}

TEST(Window, AttachingElsewhereMovesTheWidgetAndDestroyingDetaches) {
    Spot p(0, 0, 10, 10);
    {
        ZT_Win_Mem a(100, 100);
        // On the heap, so that it can be destroyed while the widget is still attached to it.
        auto* b = new ZT_Win_Mem(100, 100);
        ZT_Win::attach(&a, &p);
        // No detaching in between: attaching to b has to take the widget out of a by itself.
        ZT_Win::attach(b, &p);
        EXPECT_EQ(a.widgets.count, 0);
        EXPECT_EQ(a.cells[0].count, 0);
        EXPECT_EQ(b->widgets.count, 1);
        delete b;
        EXPECT_EQ(p.window, nullptr);
        EXPECT_EQ(p.cellCount, 0);
        // Attached once more so that the end of the block destroys a with the widget in it; the
        // widget outlives both windows and must not keep a pointer to either.
        ZT_Win::attach(&a, &p);
    }
    EXPECT_EQ(p.window, nullptr);
}

TEST(Window, HitTestFindsTheTopmostWidgetThatAcceptsThePoint) {
    ZT_Win_Mem win(200, 100);
    // The first covers 10 to 49 and the second 30 to 69 both ways, so (35, 35) lies in both and
    // (70, 70) is just past the second. The empty one is attached last, on top, and still must not
    // be hit at its own corner.
    Spot first(10, 10, 40, 40), second(30, 30, 40, 40), empty(0, 0, 0, 0);
    ZT_Win::attach(&win, &first);
    ZT_Win::attach(&win, &second);
    ZT_Win::attach(&win, &empty);
    EXPECT_EQ(win.hitTest(35, 35), &second);
    EXPECT_EQ(win.hitTest(15, 15), &first);
    EXPECT_EQ(win.hitTest(69, 69), &second);
    EXPECT_EQ(win.hitTest(70, 70), nullptr);
    EXPECT_EQ(win.hitTest(0, 0), nullptr);
    second.solid = false; // transparent there: the earlier one shows through
    EXPECT_EQ(win.hitTest(35, 35), &first);
    second.solid = true;
    second.visible = second.enabled = 0; // play no part in hit testing
    EXPECT_EQ(win.hitTest(35, 35), &second);
}

TEST(Window, HoverOnlyOnButtonsAndKnobsAndRepaintsOldAndNew) {
    Logged win(200, 100);
    Spot knob(10, 10, 20, 20, px(0, 0, 0, 255), true),
        other(100, 10, 20, 20, px(0, 0, 0, 255), true);
    Spot picture(15, 15, 5, 5); // a picture or text above the knob
    ZT_Win::attach(&win, &knob);
    ZT_Win::attach(&win, &other);
    ZT_Win::attach(&win, &picture);
    win.move(12, 12);
    EXPECT_EQ(win.hover, &knob);
    // Nothing was hovered before, so only the new widget is repainted, and it lies within one
    // cell.
    EXPECT_EQ(win.copies.size(), 1u);
    // The picture is topmost here and not hoverable. The search does not go on to the knob below
    // it; the hover is cleared.
    win.move(16, 16);
    EXPECT_EQ(win.hover, nullptr);
    win.move(-50, 500); // limited to the window: (0, 99), over nothing
    EXPECT_EQ(win.hover, nullptr);
    win.move(110, 20);
    EXPECT_EQ(win.hover, &other);
    win.copies.clear();
    // Just past the picture, which ends at column and row 19, so the knob is topmost again.
    win.move(20, 20);
    EXPECT_EQ(win.hover, &knob);
    ASSERT_EQ(win.copies.size(), 2u); // the old one in its normal look, then the new one
    EXPECT_EQ(rect_text(win.copies[0]), "100,10,120,30");
    EXPECT_EQ(rect_text(win.copies[1]), "10,10,30,30");
    win.leave(); // the highlight stays until the next move inside
    EXPECT_EQ(win.hover, &knob);
}

TEST_F(One_Knob, PressCapturesTheHoverDragFollowsOutsideReleaseEnds) {
    win.move(45, 47);
    // The move before it is required: a press goes to the widget already hovered and does not
    // search for one.
    win.press(45, 47);
    EXPECT_EQ(win.captured, &knob);
    win.move(-10, 200); // outside the window: still relative to the widget
    win.release();
    // The capture has ended, so this move must not produce a drag, nor the second release another
    // call.
    win.move(1000, 1000);
    win.release();
    // Positions are relative to the widget's corner at (40, 40): 45 and 47 give 5 and 7, and -10
    // and 200 give -50 and 160. Unlike the hover, a drag is not limited to the window.
    const std::vector<std::string> want = {"press 5 7", "drag -50 160", "release"};
    std::vector<std::string> got;
    for (const std::string& c : knob.calls)
        if (c != "draw") got.push_back(c);
    EXPECT_EQ(got, want);
    EXPECT_EQ(win.captured, nullptr);
}

TEST_F(One_Knob, DisabledOrUnhoveredWidgetsIgnoreThePress) {
    win.press(45, 45); // nothing hovered yet
    EXPECT_EQ(win.captured, nullptr);
    // A disabled widget can still be hovered, so the press itself has to check whether it is
    // enabled.
    knob.enabled = 0;
    win.move(45, 45);
    win.press(45, 45);
    EXPECT_EQ(win.captured, nullptr);
    win.release();
    win.move(44, 44);
    win.press(44, 44);
    win.leave(); // like a release
    // Repaints are allowed; a press, a drag or a release would show up here as another entry.
    for (const std::string& c : knob.calls)
        EXPECT_EQ(c, "draw");
}

TEST_F(One_Knob, LeaveEndsADragLikeARelease) {
    win.move(45, 45);
    win.press(45, 45);
    win.leave();
    EXPECT_EQ(win.captured, nullptr);
    EXPECT_EQ(knob.calls.back(), "release");
}

TEST(Paint, CellsFromTheLowerRowUpLeftToRightEachClipped) {
    Logged win(200, 200);
    Spot back(0, 0, 200, 200);
    ZT_Win::attach(&win, &back);
    // The borders at 64 cut the rectangle both ways. The lower pieces are 16 high and come first,
    // the upper ones 4 high.
    win.redraw({50, 60, 70, 80}); // across four cells
    std::vector<std::string> got;
    for (const ZT_Rect& r : win.copies)
        got.push_back(rect_text(r));
    EXPECT_EQ(got, (std::vector<std::string>{"50,64,64,80", "64,64,70,80", "50,60,64,64",
                                             "64,60,70,64"}));
    win.copies.clear();
    // Row 190 lies in cell row 2, which ends at 192, so that row contributes strips 2 high. Two
    // rows of four columns make 8 pieces, and the fifth starts the upper row.
    win.redraw({-100, 190, 1000, 900}); // limited to the grid: rows 3 and 2, four columns
    ASSERT_EQ(win.copies.size(), 8u);
    EXPECT_EQ(rect_text(win.copies[0]), "0,192,64,256"); // the grid reaches 256
    EXPECT_EQ(rect_text(win.copies[3]), "192,192,256,256");
    EXPECT_EQ(rect_text(win.copies[4]), "0,190,64,192");
}

TEST(Paint, LaterWidgetsLieOnTopAndInvisibleOnesAreNotDrawn) {
    ZT_Win_Mem win(100, 100);
    Spot back(0, 0, 100, 100, px(10, 20, 30, 255)), front(20, 20, 10, 10, px(200, 0, 0, 255)),
        hidden(40, 40, 10, 10, px(0, 200, 0, 255));
    hidden.visible = 0;
    for (Spot* p : {&back, &front, &hidden})
        ZT_Win::attach(&win, p);
    win.redraw({0, 0, 100, 100});
    const auto at = [&](int x, int y) { return win.screen.row(y)[x]; };
    // Blending at alpha 255 does not reproduce the colour exactly, and the alpha lands as 254, so
    // the expected pixel is worked out with ZT_mix from an empty tile.
    const ZT_Pix_A32 bg = px(ZT_mix(0, 10, 255), ZT_mix(0, 20, 255), ZT_mix(0, 30, 255), 254);
    EXPECT_EQ(at(5, 5), bg);
    EXPECT_EQ(at(45, 45), bg);
    // The front widget is mixed over the background's result, not over an empty tile.
    EXPECT_EQ(at(25, 25), px(ZT_mix(bg.b, 200, 255), ZT_mix(bg.g, 0, 255), ZT_mix(bg.r, 0, 255),
                             ZT_mix(254, 255, 255)));
    // The hidden widget was not asked to draw at all, rather than being painted over.
    EXPECT_TRUE(hidden.calls.empty());
}

TEST(Paint, HoverAndDisabledLooksThroughTheOverlay) {
    // Each row gives a widget's colour, its state and the overlay pixel expected inside it. Under
    // the pointer the alpha is raised by half if it stays within 255: 170 becomes 255. Otherwise
    // the colour is raised and limited to 255: 99 becomes 148, 199 becomes 255. A disabled widget
    // keeps its colour while its alpha drops from 254 to 101, hovered or not.
    const struct {
        const char* what;
        ZT_Pix_A32 image;
        bool hovered, enabled;
        ZT_Pix_A32 overlay;
    } cases[] = {
        // Opaque colour 200 lands as 199 with alpha 254; 254 × 1.5 > 255: colour × 1.5.
        {"hover, opaque", px(200, 200, 200, 255), true, true, px(255, 255, 255, 254)},
        {"hover, colour below full", px(100, 40, 0, 255), true, true, px(148, 58, 0, 254)},
        // Alpha 209 lands as 170: raised by half, the colour kept.
        {"hover, alpha 170", px(100, 100, 100, 209), true, true, px(81, 81, 81, 255)},
        {"hover, alpha 172", px(100, 100, 100, 210), true, true, px(123, 123, 123, 172)},
        {"disabled", px(200, 200, 200, 255), false, false, px(199, 199, 199, 101)},
        {"disabled under the pointer", px(200, 200, 200, 255), true, false, px(199, 199, 199, 101)},
    };
    for (const auto& c : cases) {
        ZT_Win_Mem win(64, 64);
        Spot back(0, 0, 64, 64), w(8, 8, 4, 4, c.image, true);
        w.enabled = c.enabled;
        ZT_Win::attach(&win, &back); // leaves (0, 0, 0, 254) in the tile, whatever was there
        ZT_Win::attach(&win, &w);
        if (c.hovered) win.move(9, 9);
        EXPECT_EQ(win.hover, c.hovered ? &w : nullptr) << c.what;
        win.redraw({0, 0, 64, 64});
        EXPECT_EQ(win.overlay.row(9)[9], c.overlay) << c.what;
        // The widget starts at 8, so this pixel is its nearest neighbour and shows that the look
        // does not spill over the edge.
        EXPECT_EQ(win.overlay.row(7)[7], px(0, 0, 0, 0)) << c.what; // outside the widget
        const ZT_Pix_A32 o = c.overlay;
        // The finished overlay is mixed onto the tile with its own alpha, over the black of alpha
        // 254 that the background left there.
        EXPECT_EQ(win.screen.row(9)[9], px(ZT_mix(0, o.b, o.a), ZT_mix(0, o.g, o.a),
                                           ZT_mix(0, o.r, o.a), ZT_mix(254, o.a, o.a)))
            << c.what;
    }
}

TEST(Paint, TheTileKeepsWhatNoWidgetCoversAndDeletedWidgetsStayOnScreen) {
    ZT_Win_Mem win(128, 64);
    // Covers the left of the two cells only; the right one has no widget to paint over what the
    // tile holds from the cell before.
    auto* w = new Spot(0, 0, 64, 64, px(50, 50, 50, 255));
    ZT_Win::attach(&win, w);
    win.redraw({0, 0, 128, 64});
    EXPECT_EQ(win.screen.row(10)[100], win.screen.row(10)[10]); // the left cell, again
    // Destroying the widget takes it out of the window but repaints nothing, so the pixel read
    // afterwards still has its colour.
    delete w;
    EXPECT_EQ(win.hitTest(10, 10), nullptr);
    const ZT_Pix_A32 before = win.screen.row(10)[10];
    EXPECT_EQ(before.b, ZT_mix(0, 50, 255));
    EXPECT_EQ(win.widgets.count, 0);
}

TEST(Paint, DroppedWhenThePaintLockStaysTaken) {
    Logged win(64, 64);
    Spot back(0, 0, 64, 64, px(90, 90, 90, 255));
    ZT_Win::attach(&win, &back);
    std::promise<void> started;
    std::thread holder([&] {
        std::lock_guard<std::timed_mutex> hold(win.paintLock);
        // Signalled with the lock already held; otherwise the redraw could get the lock first and
        // paint.
        started.set_value();
        // Has to outlast the time redraw waits for the lock, or the paint would succeed and the
        // test fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    });
    started.get_future().wait(); // until the holder has the paint lock
    win.redraw({0, 0, 64, 64});
    holder.join();
    EXPECT_TRUE(win.copies.empty());
    EXPECT_EQ(win.screen.row(0)[0], px(0, 0, 0, 0));
    // The dropped paint is not made up for later: this second call paints the cell, and exactly
    // one copy is counted.
    win.redraw({0, 0, 64, 64});
    EXPECT_EQ(win.copies.size(), 1u);
}
