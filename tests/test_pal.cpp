// The level display on the editor's own template: three meters of 30 segments, numbered in
// the red byte, keyed 0, 1, 2 in the blue byte, set up as the editor sets them up.
#include "support.h"

#include "Wid_Pal.h"
#include "Win_Mem.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr ZT_Pix_A32 bg{0x00, 0x00, 0x00, 0xFF};
constexpr ZT_Pix_A32 fg{0xFF, 0xE0, 0xC0, 0xFF};
constexpr ZT_Pix_A32 rg{0x00, 0x00, 0xFF, 0xFF};

// Whether the screen shows colour c: blending onto the window's transparent screen rounds
// each channel down by a step or two.
bool looks(ZT_Pix_A32 p, ZT_Pix_A32 c) {
    auto near = [](int a, int b) { return a <= b && a + 3 >= b; };
    return near(p.b, c.b) && near(p.g, c.g) && near(p.r, c.r);
}

struct Display : testing::Test {
    ZT_Win_Mem win{400, 296};
    ZT_Wid_Pal_Line lines[3];
    ZT_Wid_Pal* pal = nullptr;

    void SetUp() override {
        void* p = nullptr;
        ASSERT_EQ(ZT_exec("ZT_Wid_Pal -w 61 -h 16 -l 20 -t 30 -res i61x16", &p), ZT_OK);
        pal = static_cast<ZT_Wid_Pal*>(p);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(ZT_exec("ZT_Wid_Pal %o -ln %o -cg %i -ch r -bg 0xFF000000 -mn 0 -mx 29 "
                              "-fg 0xFFC0E0FF -rl .9 -rg 0xFFFF0000",
                              pal, &lines[k], k),
                      ZT_OK);
    }
    void TearDown() override { delete pal; }
    void show(int k, float v, bool noRepaint = false) {
        ZT_Wid_Pal::m_ln(*pal, ZT_value::ref(&lines[k]));
        pal->level(v, noRepaint);
    }
    // Every lamp pixel of segment s of meter k (rows 1 … 3 of its five, column 1 + 2s).
    void expect_segment(int k, int s, ZT_Pix_A32 want) {
        for (int y = 5 * k + 1; y <= 5 * k + 3; ++y)
            EXPECT_EQ(pal->picture.row(y)[1 + 2 * s], want) << "meter " << k << " segment " << s;
    }
    void expect_meter(int k, int lit_below, ZT_Pix_A32 at, int at_segment) {
        for (int s = 0; s < 30; ++s)
            expect_segment(k, s, s == at_segment ? at : s < lit_below ? (s >= 27 ? rg : fg) : bg);
    }
    std::vector<ZT_Pix_A32> picture() const {
        return {pal->picture.pixels, pal->picture.pixels + 61 * 15};
    }
};

} // namespace

TEST_F(Display, LevelsLightTheSegmentsBelowAndMixTheOneAtTheLevel) {
    ASSERT_EQ(pal->templ.width, 61);
    ASSERT_EQ(pal->picture.height, 15);
    const struct {
        std::vector<float> levels;
        int lit_below; // segments below this one lit
        ZT_Pix_A32 at; // the colour of the segment at the level
        int at_segment;
    } cases[] = {
        {{0.5f}, 15, bg, 15},                       // frac 0 at segment 15
        {{0.5f, 0.51f}, 15, {76, 67, 57, 255}, 15}, // 0.3 of the way to fg
        {{0.5f, 0.25f}, 7, {127, 112, 96, 255}, 7}, // half way, 8 … 15 back to bg
        {{1.0f}, 30, bg, -1},                       // 27 … 29 above the red threshold
        {{0.5f, 1.5f}, 30, bg, -1},                 // beyond the top: full
        {{1.0f, -0.5f}, 0, bg, -1},                 // below the bottom: empty
        {{0.0f}, 0, bg, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "after " << c.levels.size() << " levels ending " << c.levels.back());
        ZT_Wid_Pal_Line fresh;
        ZT_Wid_Pal::m_ln(*pal, ZT_value::ref(&fresh));
        ASSERT_EQ(ZT_exec("ZT_Wid_Pal %o -cg 1 -ch r -bg 0xFF000000 -mn 0 -mx 29 -fg 0xFFC0E0FF "
                          "-rl .9 -rg 0xFFFF0000",
                          pal),
                  ZT_OK);
        for (float v : c.levels)
            pal->level(v, true);
        expect_meter(1, c.lit_below, c.at, c.at_segment);
    }
}

TEST_F(Display, OnlyTheSegmentsBetweenTheLevelsAreRewritten) {
    show(0, 0.5f);
    show(2, 0.5f);
    const std::vector<ZT_Pix_A32> before = picture();
    show(0, 0.51f);
    const std::vector<ZT_Pix_A32> after = picture();
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 61; ++x) {
            const bool seg15 = y >= 1 && y <= 3 && x == 31;
            EXPECT_EQ(after[y * 61 + x] == before[y * 61 + x], !seg15) << x << "," << y;
        }
    // The untouched meter keeps the template's own pixels; the bezel is never a segment.
    EXPECT_EQ(pal->picture.row(7)[3], pal->templ.row(7)[3]);
    EXPECT_EQ(pal->picture.row(0)[0], pal->templ.row(0)[0]);
    expect_meter(2, 15, bg, 15);
}

TEST_F(Display, ParametersActOnTheCurrentLineAndAnswerIt) {
    EXPECT_EQ(run_text("ZT_Wid_Pal " + ref_text(pal) + " -ch -mn -mx -rl -bg -cg", 4096, _ZT).text,
              "r 0 29 0.900000 -16777216 2"); // the last line set up
    EXPECT_EQ(run_text("ZT_Wid_Pal " + ref_text(pal) + " -cg 0xFFFF0003 -ch b -cg", 4096, _ZT).text,
              "16711680"); // byte blue and alpha cleared from the key
    EXPECT_EQ(run_text("ZT_Wid_Pal " + ref_text(pal) + " -ch x -ch gz -ch", 4096, _ZT).text, "g");
    EXPECT_EQ(run_text("ZT_Wid_Pal " + ref_text(pal) + " -mn 3.9 -mn -ln", 4096, _ZT).text,
              "3 " + ref_text(&lines[2]));
    // Without a line nothing changes and nothing is answered.
    ASSERT_EQ(ZT_exec("%o -ln 0", pal), ZT_OK);
    const std::vector<ZT_Pix_A32> before = picture();
    EXPECT_EQ(
        run_text("ZT_Wid_Pal " + ref_text(pal) + " -mn 5 -fg 7 -level .5 -ch", 4096, _ZT).text, "");
    pal->level(1.0f, false);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(lines[2].mn, 3);
}

TEST_F(Display, RepaintFollowsTheFlagExceptForTheFirstLevel) {
    ASSERT_EQ(ZT_exec("ZT_Wid %o -win %o", pal, &win), ZT_OK);
    win.redraw({0, 0, 400, 296});
    auto screen = [&](int s) { return win.screen.row(30 + 1)[20 + 1 + 2 * s]; };
    const ZT_Pix_A32 template_look = screen(5);
    show(0, 0.5f, true); // builds: the meter is cleared and shown once
    EXPECT_FALSE(looks(template_look, bg));
    EXPECT_TRUE(looks(screen(5), bg));
    show(0, 0.6f, true);
    EXPECT_TRUE(looks(screen(16), bg)); // not shown yet
    expect_segment(0, 16, fg);
    ASSERT_EQ(ZT_exec("%o -level .7", pal), ZT_OK);
    EXPECT_TRUE(looks(screen(16), fg));
    EXPECT_TRUE(looks(screen(20), fg));
}

TEST_F(Display, TransparentPixelsOfSegmentZeroStayTransparent) {
    // A template of two pixels: a clear one that reads as segment 0 of key 0, and segment 1.
    pal->templ.resize(2, 1);
    pal->picture.resize(2, 1);
    pal->templ.pixels[0] = {0, 0, 0, 0};
    pal->templ.pixels[1] = {0, 0, 1, 128};
    ZT_Wid_Pal_Line ln;
    ZT_Wid_Pal::m_ln(*pal, ZT_value::ref(&ln));
    ASSERT_EQ(ZT_exec("%o -cg 0 -ch r -bg 0xFF000000 -mn 0 -mx 1 -fg 0xFFC0E0FF -rl 2", pal),
              ZT_OK);
    pal->level(1.0f, true);
    EXPECT_EQ(pal->picture.pixels[0].a, 0);
    EXPECT_EQ(pal->picture.pixels[1], (ZT_Pix_A32{0xFF, 0xE0, 0xC0, 128}));
}

TEST_F(Display, MissingTemplateIsReportedAndLevelsChangeNothing) {
    Report_Capture capture;
    void* p = nullptr;
    ASSERT_EQ(ZT_exec("ZT_Wid_Pal -w 61 -h 16 -res nosuchtemplate", &p), ZT_OK);
    ZT_Wid_Pal* empty = static_cast<ZT_Wid_Pal*>(p);
    ASSERT_EQ(Report_Capture::boxes.size(), 1u);
    ZT_Wid_Pal_Line ln;
    ZT_Wid_Pal::m_ln(*empty, ZT_value::ref(&ln));
    ASSERT_EQ(ZT_exec("%o -mn 0 -mx 29 -level .5", empty), ZT_OK);
    EXPECT_EQ(empty->picture.pixels, nullptr);
    EXPECT_EQ(empty->width, 61);
    delete empty;
}

TEST_F(Display, FeedingFromAnotherThreadWhilePainting) {
    // The audio path's pattern: switch lines, set levels without repaint. Run under the
    // thread sanitizer this shows the accesses are free of races.
    ASSERT_EQ(ZT_exec("ZT_Wid %o -win %o", pal, &win), ZT_OK);
    for (int k = 0; k < 3; ++k)
        show(k, 0.0f, true);
    std::thread feeder([&] {
        for (int i = 0; i < 2000; ++i)
            for (int k = 0; k < 3; ++k) {
                ZT_Wid_Pal::m_ln(*pal, ZT_value::ref(&lines[k]));
                pal->level(float(i % 100) / 99.0f, true);
            }
    });
    for (int i = 0; i < 200; ++i)
        win.redraw(pal->rect());
    feeder.join();
    win.redraw(pal->rect());
    expect_meter(0, 30, bg, -1); // the last level was 1.0
    EXPECT_TRUE(looks(win.screen.row(31)[21], fg));
}
