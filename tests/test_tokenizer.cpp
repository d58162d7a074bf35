// The tokenizer: the kinds and values of tokens, under the C locale and a German one.
#include "support.h"

#include "Num.h"
#include "Tokenizer.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Feeds a table of literals to ZT_read_token and compares the kind, end and value of each token,
// once under the C locale and once under one with a decimal comma, so that the reading of numbers
// cannot come to depend on setlocale. The fixture switches the locale of the whole process and
// puts it back after each test. Further tests walk a text token by token, and hold the number
// writers against fixed texts and against printf.
struct Case {
    const char* text;
    int kind;
    // A double holds each 32-bit integer exactly, so one column serves signed values such as
    // -2147483648 and references such as 4278190080.
    double value; // integers and reals; references as their number
};

// Digits without a sign are read as unsigned and stored in 32 signed bits: 4294967295 becomes -1,
// and 99999999999 stops at that same maximum, so it is -1 too. With a sign, the value stops at the
// signed limits instead.
const Case cases[] = {
    // unsigned and signed integers
    {"0", 2, 0},
    {"512", 2, 512},
    {"007", 2, 7},
    {"4294967295", 2, -1},
    {"2147483648", 2, -2147483648.0},
    {"99999999999", 2, -1},
    {"-48", 2, -48},
    {"+5", 2, 5},
    {"-0", 2, 0},
    {"-2147483648", 2, -2147483648.0},
    {"-99999999999", 2, -2147483648.0},
    {"+99999999999", 2, 2147483647},
    // references: hexadecimal after "0x" or "0X"
    {"0xFF000000", 5, 4278190080.0},
    {"0x00A57BBD", 5, 0xA57BBD},
    {"0X1f", 5, 31},
    {"0xabcdef", 5, 0xABCDEF},
    {"0x0", 5, 0},
    // reals
    {".9", 3, 0.9f},
    {"-1.2", 3, -1.2f},
    {"5000.", 3, 5000},
    {"1e5", 3, 1e5},
    {"2.5E-3", 3, 2.5e-3f},
    {"+.5", 3, 0.5},
    {"0.5", 3, 0.5},
    {"00.25", 3, 0.25},
    {"1E+2", 3, 100},
    {"0e0", 3, 0},
    {"1.e1", 3, 10},
    {".", 3, 0},
    {"-.", 3, 0},
    {"+.", 3, 0},
    {".e5", 3, 0},
    {"-.e5", 3, 0},
    {"-0.0", 3, -0.0},
    {"1e99", 3, INFINITY},
    {"-1e99", 3, -INFINITY},
    {"1e-99", 3, 0},
    {"3.4028235e38", 3, 3.4028235e38f},
    {"16777217", 2, 16777217},
    {"0.1", 3, 0.1f},
    {"1.00000001", 3, 1.0f},
    // text
    {"mul", 4, 0},
    {"0x", 4, 0},
    {"1e", 4, 0},
    {"12ab", 4, 0},
    {"-", 4, 0},
    {"", 4, 0},
    {"-x", 4, 0},
    {"0x1g", 4, 0},
    {"1.2.3", 4, 0},
    {"e5", 4, 0},
    {"--1", 4, 0},
    {"1e5.0", 4, 0},
    {"x1", 4, 0},
    {"0x.1", 4, 0},
    {"1-", 4, 0},
    {"0b1", 4, 0},
    {"\xe4\xf6", 4, 0},
    {"5%", 4, 0},
};

void check_cases() {
    for (const Case& c : cases) {
        // The added word makes the token end at a blank. The string must live as long as the
        // token, which points into it.
        std::string command = std::string(c.text) + " next";
        ZT_Token t = ZT_read_token(command.c_str());
        SCOPED_TRACE(c.text);
        EXPECT_EQ(t.value.kind, c.kind);
        EXPECT_EQ(t.value.length, -1);
        EXPECT_EQ(t.end, command.c_str() + std::strlen(c.text));
        EXPECT_EQ(*t.end, ' ');
        switch (c.kind) {
        case 2: EXPECT_EQ(t.value.value.i, std::int32_t(std::int64_t(c.value))); break;
        // Going through double loses nothing: 0.1f widens exactly and narrows back to the same
        // float.
        case 3:
            EXPECT_EQ(t.value.value.f, float(c.value));
            // 0 and -0 compare equal, but not in what a later division or text makes of them.
            EXPECT_EQ(std::signbit(t.value.value.f), std::signbit(c.value));
            break;
        case 5: EXPECT_EQ(t.value.value.u, std::uintptr_t(c.value)); break;
        // This compares addresses: a text token refers to the characters of the command itself.
        case 4: EXPECT_EQ(t.value.value.s, command.c_str()); break;
        }
    }
}

// Sets a German locale (a decimal comma) for the life of the fixture.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Systems name the locale differently; the first name accepted wins.
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE", "German"})
            if (std::setlocale(LC_ALL, name)) break;
        // Asking for the decimal point also covers the case that no name was accepted, since it is
        // then still a point.
        if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
#ifdef _WIN32
            GTEST_SKIP() << "no German locale in this Windows runtime";
#else
            FAIL() << "de_DE.UTF-8 is not installed";
#endif
        }
    }
    void TearDown() override {
        // The locale is global, so without this later tests would run with a comma.
        std::setlocale(LC_ALL, "C");
    }
};

} // namespace

TEST(Tokenizer, KindsAndValues) {
    check_cases();
}

TEST_F(GermanLocale, KindsAndValuesIgnoreTheLocale) {
    check_cases();
}

TEST_F(GermanLocale, RealsAreWrittenWithAPoint) {
    char buf[ZT_NUM_TEXT_MAX];
    const struct {
        float v;
        const char* text;
    } cases[] = {{0.9f, "0.900000"},
                 {-1.5f, "-1.500000"},
                 {0.0f, "0.000000"},
                 {5000.0f, "5000.000000"},
                 {1e-7f, "0.000000"},
                 {16777216.0f, "16777216.000000"},
                 {std::numeric_limits<float>::infinity(), "inf"}};
    // The writer returns the position after its last character and the caller sets the ending
    // zero. Six decimals are written, so 1e-7 becomes 0.000000.
    for (const auto& c : cases) {
        *ZT_write_real(buf, c.v) = 0;
        EXPECT_STREQ(buf, c.text);
    }
    // The text results of the interpreter use the same writer.
    Text_Run r = run_text("Probe -r .25 -r -delete");
    ASSERT_EQ(r.code, ZT_OK);
    // Drops the first word of the answer. Without a blank, npos + 1 is 0 and the whole text is
    // compared.
    EXPECT_EQ(r.text.substr(r.text.find(' ') + 1), "0.250000");
}

TEST(Tokenizer, EndsAtBlankOrEndOfText) {
    const char* text = "ab cd";
    ZT_Token a = ZT_read_token(text);
    EXPECT_EQ(a.begin, text);
    EXPECT_EQ(a.end, text + 2);
    EXPECT_FALSE(a.last());
    // The caller steps over the one blank itself; a token's end stands on it.
    ZT_Token b = ZT_read_token(a.end + 1);
    EXPECT_EQ(b.end, text + 5);
    EXPECT_TRUE(b.last());
    // A doubled blank reads as an empty text token; tabs are not separators.
    ZT_Token empty = ZT_read_token(" x");
    EXPECT_EQ(empty.value.kind, 4);
    EXPECT_EQ(empty.end, empty.begin);
    EXPECT_EQ(ZT_read_token("1\t2").value.kind, 4);
}

TEST(Numbers, WritersMatchPrintfInTheCLocale) {
    char buf[ZT_NUM_TEXT_MAX];
    // The smallest value is written as a difference because 2147483648 does not fit an int.
    for (std::int32_t v : {0, 1, -1, 2147483647, -2147483647 - 1, 512}) {
        *ZT_write_int(buf, v) = 0;
        char expect[32];
        std::snprintf(expect, sizeof expect, "%d", v);
        EXPECT_STREQ(buf, expect);
    }
    for (std::uintptr_t v : {std::uintptr_t(0), std::uintptr_t(0x1234), std::uintptr_t(0xFF000000u),
                             std::numeric_limits<std::uintptr_t>::max()}) {
        *ZT_write_hex(buf, v) = 0;
        char expect[32];
        // The width of uintptr_t depends on the platform, so the value is widened to match the
        // format.
        std::snprintf(expect, sizeof expect, "%llX", (unsigned long long)v);
        EXPECT_STREQ(buf, expect);
    }
    for (float v : {0.5f, -0.1f, 3.4028235e38f, 1.17549435e-38f, 123456.789f, -0.0f}) {
        *ZT_write_real(buf, v) = 0;
        char expect[400];
        std::snprintf(expect, sizeof expect, "%f", double(v));
        EXPECT_STREQ(buf, expect);
    }
}
