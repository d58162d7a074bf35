// The text widget, driven by commands as the application drives it, on the in-memory
// window. The checks hold for both renderers (FreeType on Linux, GDI on Windows): they look
// at where the ink lies and at what colours it has, not at the shapes of the glyphs.
#include "support.h"

#include "Wid_Text.h"
#include "Win_Mem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pixels = std::vector<ZT_Pix_A32>;

// The box around the opaque pixels of a picture; right and bottom exclusive.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

Ink ink_of(const ZT_Pic_A32& p) {
    Ink k;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.row(y)[x].a == 255) {
                k.left = std::min(k.left, x);
                k.top = std::min(k.top, y);
                k.right = std::max(k.right, x + 1);
                k.bottom = std::max(k.bottom, y + 1);
                ++k.count;
            }
    return k;
}

Pixels pixels_of(const ZT_Pic_A32& p) {
    if (!p.pixels) return {};
    return Pixels(p.pixels, p.pixels + std::size_t(p.width) * std::size_t(p.height));
}

// Every pixel of a rendering is transparent black or opaque.
void expect_opaque_or_clear(const ZT_Pic_A32& p) {
    for (const ZT_Pix_A32& q : pixels_of(p))
        if (q.a != 255) {
            ASSERT_EQ(q, (ZT_Pix_A32{0, 0, 0, 0}));
        }
}

// Text widgets made by command, deleted at the end.
struct Texts : testing::Test {
    std::vector<ZT_Object*> made;
    ZT_Win_Mem win{200, 100};

    template <class... A> ZT_Wid_Text* text(const char* command, A... args) {
        void* p = nullptr;
        EXPECT_EQ(ZT_exec(command, &p, args...), ZT_OK) << command;
        made.push_back(static_cast<ZT_Object*>(p));
        return static_cast<ZT_Wid_Text*>(p);
    }
    template <class... A> void set(ZT_Wid_Text* w, const char* rest, A... args) {
        const std::string command = std::string("ZT_Wid_Text %o ") + rest;
        EXPECT_EQ(ZT_exec(command.c_str(), w, args...), ZT_OK) << rest;
    }
    std::string say(const ZT_Wid_Text* w, const std::string& rest) {
        return run_text("ZT_Wid_Text " + ref_text(w) + " " + rest, 4096, _ZT).text;
    }
    // Attached and painted: the first paint renders.
    ZT_Wid_Text* shown(ZT_Wid_Text* w) {
        EXPECT_EQ(ZT_exec("ZT_Wid %o -win %o", w, &win), ZT_OK);
        win.redraw(w->rect());
        return w;
    }
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
    }
};

} // namespace

TEST_F(Texts, ParametersAnswerTheirSettingsWithTheirKinds) {
    EXPECT_STREQ(_ZT[28].name, "ZT_Wid_Text");
    EXPECT_EQ(_ZT[29].name, nullptr);
    ZT_Wid_Text* w = text("ZT_Wid_Text");
    struct Case {
        const char* name;
        std::int32_t kind;
        const char* fresh; // the default, as text
        const char* given; // a setting given by command
        const char* answer;
    } cases[] = {
        {"text", ZT_value::TEXT, "test string", "Varnel", "Varnel"},
        {"color", ZT_value::INT, "16777215", "0x00A57BBD", "10845117"},
        {"font", ZT_value::TEXT, "", "Arial", "Arial"},
        {"size", ZT_value::INT, "0", "12.7", "12"},
        {"horz", ZT_value::INT, "0", "-1", "-1"},
        {"bold", ZT_value::INT, "0", "7", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZT_Handler h = ZT_find_param(ZT_Wid_Text::params, c.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h(*w, ZT_EMPTY).kind, c.kind);
        EXPECT_EQ(say(w, std::string("-") + c.name), c.fresh);
        // Given in a command text that is gone before the query.
        std::string command =
            "ZT_Wid_Text " + ref_text(w) + " -" + c.name + " " + c.given + " -l 1";
        EXPECT_EQ(run_text(command, 4096, _ZT).code, ZT_OK);
        command.assign(command.size(), 'x');
        EXPECT_EQ(say(w, std::string("-") + c.name), c.answer);
        EXPECT_EQ(h(*w, ZT_EMPTY).kind, c.kind);
    }
    // The widget base's parameters apply, the picture widget's do not.
    EXPECT_NE(ZT_find_param(ZT_Wid_Text::params, "win"), nullptr);
    EXPECT_EQ(ZT_find_param(ZT_Wid_Text::params, "res"), nullptr);
    // A value that is no text leaves the text alone.
    set(w, "-text %i", 5);
    EXPECT_EQ(say(w, "-text"), "Varnel");
}

TEST_F(Texts, ColourIsTheBrightestInkAndEveryPixelIsOpaqueOrClear) {
    ZT_Wid_Text* w = shown(text("ZT_Wid_Text -w 130 -h 20 -color 0x00A57BBD -text HIH"));
    expect_opaque_or_clear(w->picture);
    ZT_Pix_A32 brightest{0, 0, 0, 0};
    for (const ZT_Pix_A32& p : pixels_of(w->picture)) {
        if (p.a != 255) continue;
        EXPECT_LE(p.r, 0xBD);
        EXPECT_LE(p.g, 0x7B);
        EXPECT_LE(p.b, 0xA5);
        if (p.r + p.g + p.b > brightest.r + brightest.g + brightest.b) brightest = p;
    }
    EXPECT_EQ(brightest, (ZT_Pix_A32{0xA5, 0x7B, 0xBD, 255}));
    // The window shows it where the widget lies.
    const Ink k = ink_of(w->picture);
    ASSERT_GT(k.count, 0);
    bool seen = false;
    for (int x = k.left; x < k.right; ++x)
        seen = seen || win.screen.row((k.top + k.bottom) / 2)[x].a != 0;
    EXPECT_TRUE(seen);
}

TEST_F(Texts, TextInBlackLeavesTheWidgetTransparent) {
    ZT_Wid_Text* w = shown(text("ZT_Wid_Text -w 52 -h 14 -color 0 -text HIH"));
    ASSERT_EQ(w->picture.width, 52);
    for (const ZT_Pix_A32& p : pixels_of(w->picture))
        ASSERT_EQ(p, (ZT_Pix_A32{0, 0, 0, 0}));
}

TEST_F(Texts, AlignmentPlacesTheInkAndCentresItVertically) {
    struct Case {
        int w, h, horz;
        const char* text;
    } cases[] = {
        {52, 14, 0, "-6.0"},    {52, 14, -1, "-6.0"},   {52, 14, 1, "-6.0"},
        {52, 14, 0, "0.38"},    {130, 20, 0, "Varnel"}, {130, 20, -5, "Varnel"},
        {130, 20, 3, "Varnel"}, {80, 16, 0, "Varnel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " horz " + std::to_string(c.horz) + " in " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        ZT_Wid_Text* w =
            shown(text("ZT_Wid_Text -w %i -h %i -horz %i -text %s", c.w, c.h, c.horz, c.text));
        expect_opaque_or_clear(w->picture);
        const Ink k = ink_of(w->picture);
        ASSERT_GT(k.count, 0);
        // Tall enough to read, not cut at the top or bottom, and centred within 2 pixels
        // (the sums are twice the centres).
        EXPECT_GE(k.bottom - k.top, 6);
        EXPECT_GT(k.top, 0);
        EXPECT_LT(k.bottom, c.h);
        EXPECT_NEAR(k.top + k.bottom, c.h, 4);
        if (c.horz == 0) {
            EXPECT_GT(k.left, 0);
            EXPECT_LT(k.right, c.w);
            EXPECT_NEAR(k.left + k.right, c.w, 4);
        }
        if (c.horz < 0) {
            EXPECT_LE(k.left, 2);
        }
        if (c.horz > 0) {
            EXPECT_GE(k.right, c.w - 2);
        }
        w->visible = 0; // widgets of the later cases lie on top of it
    }
}

TEST_F(Texts, ALongTextIsClippedByTheWidget) {
    ZT_Wid_Text* w = shown(text("ZT_Wid_Text -w 20 -h 10 -text %s", "WWWWWWWWWWWWWWWWWWWW"));
    expect_opaque_or_clear(w->picture);
    const Ink k = ink_of(w->picture);
    EXPECT_EQ(k.left, 0);
    EXPECT_EQ(k.right, 20);
}

TEST_F(Texts, ANewPointerRendersAtThePaintTheSamePointerOnlyAtUpdate) {
    char one[64] = "1", eights[64] = "88888";
    ZT_Wid_Text* w = shown(text("ZT_Wid_Text -w 52 -h 14 -text %s", one));
    const Pixels showing_one = pixels_of(w->picture);
    set(w, "-text %s", eights);
    EXPECT_EQ(pixels_of(w->picture), showing_one); // nothing rendered by "text" itself
    win.redraw(w->rect());
    const Pixels showing_eights = pixels_of(w->picture);
    EXPECT_NE(showing_eights, showing_one);
    // The owner writes into the same buffer and passes it again: the paint keeps the old
    // rendering, the query answers the new characters, invalidate renders them.
    std::strcpy(eights, "1");
    set(w, "-text %s", eights);
    win.redraw(w->rect());
    EXPECT_EQ(pixels_of(w->picture), showing_eights);
    EXPECT_EQ(say(w, "-text"), "1");
    w->invalidate();
    EXPECT_EQ(pixels_of(w->picture), showing_one);
}

TEST_F(Texts, AWordOfACommandIsShownAfterTheCommandIsGone) {
    ZT_Wid_Text* from_arg = shown(text("ZT_Wid_Text -w 80 -h 16 -text %s", "Varnel"));
    ZT_Wid_Text* from_word = nullptr;
    {
        std::string command = "ZT_Wid_Text -text Varnel -w 80 -h 16";
        from_word = text(command.c_str());
        command.assign(command.size(), 'x');
    }
    shown(from_word);
    EXPECT_GT(ink_of(from_word->picture).count, 0);
    EXPECT_EQ(pixels_of(from_word->picture), pixels_of(from_arg->picture));
}

TEST_F(Texts, FontIsBuiltOnlyWhenItsSettingsChange) {
    ZT_Wid_Text* w = text("ZT_Wid_Text -w 130 -h 20");
    static const char arial[] = "Arial";
    struct Step {
        const char* rest;
        int builds;
    } steps[] = {
        {"-font %s", 0},     // no size yet: no font
        {"-bold 1", 0},      //
        {"-size 12", 1},     //
        {"-bold 1", 1},      // the same flag again
        {"-bold 5", 1},      // still bold
        {"-size 12", 1},     //
        {"-font %s", 1},     // the same name at the same pointer
        {"-bold 0", 2},      //
        {"-font Tahoma", 3}, //
        {"-size 0", 3},      // size 0 builds nothing; the last font stays
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rest);
        if (std::strstr(s.rest, "%s"))
            set(w, s.rest, arial);
        else
            set(w, s.rest);
        EXPECT_EQ(w->fontBuilds, s.builds);
    }
}

TEST_F(Texts, FontWithoutSizeDrawsInTheDefaultFontAndBoldIsHeavier) {
    ZT_Wid_Text* plain = shown(text("ZT_Wid_Text -w 130 -h 20 -text Varnel"));
    ZT_Wid_Text* named = shown(text("ZT_Wid_Text -w 130 -h 20 -font Arial -text Varnel"));
    EXPECT_EQ(named->fontBuilds, 0);
    EXPECT_EQ(pixels_of(named->picture), pixels_of(plain->picture));
    ZT_Wid_Text* sized = shown(text("ZT_Wid_Text -w 130 -h 20 -font Arial -size 14 -text Varnel"));
    ZT_Wid_Text* bold =
        shown(text("ZT_Wid_Text -w 130 -h 20 -font Arial -size 14 -bold 1 -text Varnel"));
    expect_opaque_or_clear(bold->picture);
    EXPECT_EQ(sized->fontBuilds, 1);
    EXPECT_NE(pixels_of(sized->picture), pixels_of(plain->picture));
    EXPECT_GT(ink_of(bold->picture).count, ink_of(sized->picture).count);
}

TEST_F(Texts, NothingIsRenderedWhileDetached) {
    ZT_Wid_Text* w = text("ZT_Wid_Text -w 52 -h 14 -text HIH");
    w->invalidate();
    set(w, "-vis 1");
    EXPECT_EQ(w->picture.pixels, nullptr);
    EXPECT_EQ(w->lastText, nullptr);
    shown(w);
    EXPECT_GT(ink_of(w->picture).count, 0);
    // Detached again, a new text waits for the next attachment.
    const Pixels before = pixels_of(w->picture);
    set(w, "-win 0 -text %s", "888");
    w->invalidate();
    EXPECT_EQ(pixels_of(w->picture), before);
}

// Instances are built on different threads: each thread here makes, renders and deletes
// widgets of its own, through the handlers (commands are serialised by their callers).
TEST_F(Texts, WidgetsOnSeveralThreadsRenderAlike) {
    const char* const settings = "ZT_Wid_Text -w 80 -h 16 -font Sans -size 12 -bold 1 -text Varnel";
    const Pixels want = pixels_of(shown(text(settings))->picture);
    ASSERT_FALSE(want.empty());
    auto render = [](Pixels& got) {
        ZT_Win_Mem own(80, 16);
        for (int i = 0; i < 20; ++i) {
            auto* w = new ZT_Wid_Text;
            w->width = 80;
            w->height = 16;
            ZT_Wid_Text_Base::m_font(*w, ZT_value::text("Sans"));
            ZT_Wid_Text_Base::m_size(*w, ZT_value::integer(12));
            ZT_Wid_Text_Base::m_bold(*w, ZT_value::integer(1));
            ZT_Wid_Text_Base::m_text(*w, ZT_value::text("Varnel"));
            ZT_Win::attach(&own, w);
            own.redraw(w->rect());
            got = pixels_of(w->picture);
            delete w;
        }
    };
    Pixels a, b;
    std::thread ta(render, std::ref(a)), tb(render, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}
