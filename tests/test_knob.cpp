// Buttons and knobs driven by commands and by the pointer of an in-memory window, with the
// editor's own frame strips embedded.
#include "support.h"

#include "Wid_Butt.h"
#include "Wid_Knob.h"
#include "Wid_Pic.h"
#include "Win_Mem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <typeinfo>
#include <vector>

namespace {

// A value object as the application binds: records what each `changed` saw.
struct Recorder : ZT_value {
    struct Call {
        ZT_value seen;
        void* data;
    };
    std::vector<Call> calls;
    void changed(void* data) override { calls.push_back({ZT_value(value, kind, length), data}); }
};

// What com was called with.
std::vector<void*> com_calls;
void com(void* data) {
    com_calls.push_back(data);
}

struct Controls : testing::Test {
    std::vector<ZT_Object*> made;
    ZT_Win_Mem win{400, 296};
    Recorder var;
    int tag = 0; // its address is the dat

    template <class W> W* make(const std::string& command) {
        void* p = nullptr;
        EXPECT_EQ(ZT_exec(command.c_str(), &p), ZT_OK) << command;
        made.push_back(static_cast<ZT_Object*>(p));
        return static_cast<W*>(p);
    }
    ZT_Wid_Knob* knob(const std::string& rest) { return make<ZT_Wid_Knob>("ZT_Wid_Knob " + rest); }
    ZT_Wid_Butt* button(const std::string& rest) {
        return make<ZT_Wid_Butt>("ZT_Wid_Butt " + rest);
    }
    void set(void* w, const std::string& rest) {
        ASSERT_EQ(ZT_exec(("%o " + rest).c_str(), w), ZT_OK) << rest;
    }
    void bind(ZT_Wid_Control* w) { ASSERT_EQ(ZT_exec("%o -var %o -dat %o", w, &var, &tag), ZT_OK); }
    void wire_com(ZT_Wid_Control* w) {
        ASSERT_EQ(ZT_exec("%o -com %o -dat %o", w, reinterpret_cast<void*>(&com), &tag), ZT_OK);
    }
    void attach(ZT_Wid* w) { ASSERT_EQ(ZT_exec("ZT_Wid %o -win %o", w, &win), ZT_OK); }
    std::vector<ZT_Pix_A32> screen() const {
        return {win.screen.pixels, win.screen.pixels + 400 * 296};
    }
    void SetUp() override { com_calls.clear(); }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
    }
};

} // namespace

TEST_F(Controls, KnobValueChoosesTheFrameBelowAndReadsBackFromIt) {
    const struct {
        const char* range;
        const char* val;
        int frame;
        float back;
    } cases[] = {
        {"-mn -48 -mx 0", "-24", 49, -48.0f + 49.0f / 99.0f * 48.0f},
        {"-mn -48 -mx 0", "-100", 0, -48.0f},
        {"-mn -48 -mx 0", "7", 99, 0.0f},
        {"-mn -48 -mx 0", "0", 99, 0.0f},
        {"-mn .01 -mx 1", ".5", 49, 0.01f + 49.0f / 99.0f * 0.99f},
        {"-mn 5 -mx 5", "3", 0, 5.0f},                       // an empty range
        {"-mn 0 -mx 100", "50", 49, 100.0f * 49.0f / 99.0f}, // 49.5 truncates
    };
    for (const auto& c : cases) {
        ZT_Wid_Knob* k = knob(std::string("-res knob ") + c.range);
        ASSERT_EQ(k->strip.frameCount, 100);
        float shown = 0;
        ASSERT_EQ(ZT_exec((std::string("%o -val ") + c.val + " -val").c_str(), k, &shown), ZT_OK);
        EXPECT_EQ(k->frame, c.frame) << c.range << " " << c.val;
        EXPECT_FLOAT_EQ(shown, c.back) << c.range << " " << c.val;
        EXPECT_FLOAT_EQ(k->value(), c.back);
    }
}

// The application echoes every value a knob reports back to it: the knob must stay on the
// frame it showed, though the value was rounded to a float on the way.
TEST_F(Controls, AKnobsOwnValuesKeepTheirFrames) {
    for (const char* range : {"-mn -48 -mx 0", "-mn -1.2 -mx 1.2", "-mn .01 -mx 1"}) {
        ZT_Wid_Knob* k = knob(std::string("-res knob ") + range);
        for (int f = 0; f < 100; ++f) {
            const float v = k->frameValue(f);
            ASSERT_EQ(ZT_exec("%o -val %f", k, double(v)), ZT_OK);
            EXPECT_EQ(k->frame, f) << range << " " << v;
        }
    }
}

TEST_F(Controls, RangeChangesKeepTheValueAsNearAsTheFramesAllow) {
    // As the editor creates its level knobs: from 0 … 100 at frame 0, mn first.
    ZT_Wid_Knob* k = knob("-w 32 -h 32 -res knob -mn -48");
    EXPECT_EQ(k->frame, 32); // 0 on -48 … 100: 99 × 48 / 148 = 32.1
    set(k, "-mx 0");
    EXPECT_EQ(k->frame, 98); // just below the value before
    EXPECT_LT(k->value(), -48.0f + 32.0f / 99.0f * 148.0f);
    EXPECT_EQ(run_text("ZT_Wid_Knob " + ref_text(k) + " -mn -mx", 4096, _ZT).text,
              "-48.000000 0.000000");
}

TEST_F(Controls, KnobWithoutAStripName) {
    ZT_Wid_Knob* plain = knob("-mn -1 -mx 1 -val .5");
    EXPECT_EQ(plain->frame, 0);
    EXPECT_FLOAT_EQ(plain->value(), -1.0f);

    Report_Capture capture;
    ZT_Wid_Knob* missing = knob("-w 32 -h 32 -res nosuchstrip -val 70");
    ASSERT_EQ(Report_Capture::boxes.size(), 1u);
    EXPECT_EQ(Report_Capture::boxes[0].text.rfind("Error: nosuchstrip\n", 0), 0u);
    EXPECT_EQ(run_text("ZT_Wid_Knob " + ref_text(missing) + " -res", 4096, _ZT).text,
              "nosuchstrip");
    EXPECT_EQ(missing->frame, 0);
    EXPECT_FALSE(missing->hit(16, 16));
    attach(missing);
    wire_com(missing);
    set(missing, "-val 20");
    EXPECT_TRUE(com_calls.empty()); // nothing to repaint, so no com
}

TEST_F(Controls, DraggingMovesOneFramePerPixelAndStopsAtTheEnds) {
    // Each case: from frame 50, pointer moves relative to the press point, then the frame.
    const struct {
        std::vector<std::pair<int, int>> moves;
        std::vector<int> frames;
    } cases[] = {
        {{{30, 10}}, {70}},                       // right raises, down lowers
        {{{-5, -5}}, {50}},                       // left and up cancel
        {{{0, -20}, {0, -20}}, {70, 70}},         // the same point again: same frame
        {{{60, 0}, {59, 0}}, {99, 98}},           // past the top, back by one
        {{{0, 70}, {0, 71}, {0, 70}}, {0, 0, 1}}, // past the bottom, further, back
    };
    ZT_Wid_Knob* k = knob("-w 32 -h 32 -l 100 -t 100 -res knob -mn 0 -mx 99");
    attach(k);
    for (const auto& c : cases) {
        set(k, "-val 50");
        ASSERT_EQ(k->frame, 50);
        win.move(116, 116);
        win.press(116, 116);
        ASSERT_EQ(win.captured, k);
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            win.move(116 + c.moves[i].first, 116 + c.moves[i].second);
            EXPECT_EQ(k->frame, c.frames[i]) << i;
        }
        win.release();
    }
}

TEST_F(Controls, KnobDragReportsThroughTheValueObjectOrRepaintsAndCallsCom) {
    ZT_Wid_Knob* k = knob("-w 32 -h 32 -l 100 -t 100 -res knob -mn -48 -mx 0 -val -24");
    attach(k);
    wire_com(k);
    win.redraw({0, 0, 400, 296});
    com_calls.clear();
    var.length = 12;
    bind(k);
    const std::vector<ZT_Pix_A32> before = screen();
    win.move(116, 116);
    win.press(116, 116);
    win.move(126, 116);
    win.move(126, 116); // every move reports, changed or not
    ASSERT_EQ(var.calls.size(), 2u);
    for (const auto& call : var.calls) {
        EXPECT_EQ(call.seen.kind, ZT_value::REAL);
        EXPECT_EQ(call.seen.length, -1);
        EXPECT_FLOAT_EQ(call.seen.value.f, -48.0f + 59.0f / 99.0f * 48.0f);
        EXPECT_EQ(call.data, &tag);
    }
    EXPECT_EQ(typeid(*static_cast<ZT_value*>(&var)), typeid(Recorder)); // the class stays
    EXPECT_TRUE(com_calls.empty());
    win.release();

    // Without a value object the knob repaints itself and calls com.
    ASSERT_EQ(ZT_exec("%o -var 0", k), ZT_OK);
    win.press(116, 116);
    win.move(120, 116);
    win.release();
    EXPECT_EQ(k->frame, 63);
    EXPECT_EQ(com_calls, std::vector<void*>{&tag});
    EXPECT_NE(screen(), before);
}

TEST_F(Controls, ButtonPressWithAValueObjectAsksAndWaitsForVal) {
    ZT_Wid_Butt* b = button("-w 40 -h 24 -l 50 -t 50 -res but");
    attach(b);
    wire_com(b);
    bind(b);
    var.length = 7;
    win.move(70, 62);
    win.press(70, 62);
    win.release();
    ASSERT_EQ(var.calls.size(), 1u);
    EXPECT_EQ(var.calls[0].seen.kind, ZT_value::INT);
    EXPECT_EQ(var.calls[0].seen.value.i, 1);
    EXPECT_EQ(var.calls[0].seen.length, 7); // left as it was
    EXPECT_EQ(var.calls[0].data, &tag);
    EXPECT_EQ(b->state, 0); // off until the application answers
    EXPECT_TRUE(com_calls.empty());

    set(b, "-val 1");
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(b->frame, 1);
    EXPECT_EQ(com_calls.size(), 1u);
    win.press(70, 62);
    win.release();
    ASSERT_EQ(var.calls.size(), 2u);
    EXPECT_EQ(var.calls[1].seen.value.i, 0);
    EXPECT_EQ(b->state, 1);
}

TEST_F(Controls, ButtonPressWithoutAValueObjectTogglesRepaintsAndCallsCom) {
    ZT_Wid_Butt* b = button("-w 40 -h 24 -l 50 -t 50 -res but");
    attach(b);
    wire_com(b);
    win.redraw({0, 0, 400, 296});
    const std::vector<ZT_Pix_A32> off = screen();
    win.move(70, 62);
    win.press(70, 62);
    win.release();
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(com_calls, std::vector<void*>{&tag});
    EXPECT_NE(screen(), off);
    win.press(70, 62);
    win.release();
    EXPECT_EQ(b->state, 0);
    EXPECT_EQ(com_calls.size(), 2u);
}

TEST_F(Controls, ButtonValTakesNumbersOnlyAndRepaintsOnlyOnAChange) {
    ZT_Wid_Butt* b = button("-w 40 -h 24 -l 50 -t 50 -res but");
    attach(b);
    wire_com(b);
    win.redraw({0, 0, 400, 296});
    const struct {
        const char* val;
        int state;
        std::size_t coms;
    } cases[] = {
        {"0", 0, 0},   {".5", 1, 1},  {"1", 1, 1}, // the same state: no com
        {"abc", 1, 1}, {"0x0", 1, 1}, {"0.0", 0, 2}, {"-3", 1, 3},
    };
    for (const auto& c : cases) {
        set(b, std::string("-val ") + c.val);
        EXPECT_EQ(b->state, c.state) << c.val;
        EXPECT_EQ(com_calls.size(), c.coms) << c.val;
    }
    EXPECT_EQ(run_text("ZT_Wid_Butt " + ref_text(b) + " -val", 4096, _ZT).text, "1.000000");
    // No strip: the state still follows.
    ZT_Wid_Butt* bare = button("-val 1");
    EXPECT_EQ(bare->state, 1);
}

TEST_F(Controls, TransparentCornersAreNoHitAndNoHover) {
    ZT_Wid_Pic* back = make<ZT_Wid_Pic>("ZT_Wid_Pic -w 400 -h 296 -l 0 -t 0 -res bgnd");
    ZT_Wid_Butt* b = button("-w 40 -h 24 -l 50 -t 50 -res but");
    ZT_Wid_Knob* k = knob("-w 40 -h 40 -l 150 -t 50 -res knob");
    for (ZT_Wid* w : {static_cast<ZT_Wid*>(back), static_cast<ZT_Wid*>(b), static_cast<ZT_Wid*>(k)})
        attach(w);
    const struct {
        int x, y;
        ZT_Wid* hit;
    } cases[] = {
        {50, 50, back},  {89, 73, back},  {70, 62, b},  // button corners and middle
        {150, 50, back}, {181, 81, back}, {166, 66, k}, // knob corners and middle
        {185, 66, back},                                // inside the widget, beyond the strip
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        win.move(c.x, c.y);
        EXPECT_EQ(win.hover, c.hit == back ? nullptr : c.hit) << c.x << "," << c.y;
        win.press(c.x, c.y);
        win.release();
    }
    EXPECT_EQ(b->state, 1); // pressed once, in the middle
}
