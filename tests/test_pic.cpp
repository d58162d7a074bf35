// Pictures: the blend, wallpaper repetition, clipping, and mapping "ZTIF" resources.
#include "support.h"

#include "Pic/Pic.h"
#include "ztformat.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// Pixels print as (blue, green, red, alpha).
static std::ostream& operator<<(std::ostream& os, const ZT_Pix_A32& p) {
    // The casts to int make the channels print as numbers; a stream would write bytes as
    // characters.
    return os << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << "," << int(p.a) << ")";
}

namespace {

ZT_Pix_A32 px(int b, int g, int r, int a) {
    // Braces refuse to narrow an int to a byte, hence the casts; a value above 255 would wrap, 256
    // giving 0.
    return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)};
}

void fill(ZT_Pic_A32& pic, ZT_Pix_A32 p) {
    // One run over width * height suffices because rows follow each other without padding.
    for (int i = 0; i < pic.width * pic.height; ++i)
        pic.pixels[i] = p;
}

// A picture whose pixel (x, y) is (x, y, 7, 255): each pixel tells where it came from.
struct Coded {
    // Coordinates are stored in single bytes, so a side longer than 256 would repeat codes.
    ZT_Pic<ZT_Pix_A32> pic;
    Coded(int w, int h) {
        pic.resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pic.row(y)[x] = px(x, y, 7, 255);
    }
};

// What a coded pixel looks like after one blend onto opaque black.
ZT_Pix_A32 coded_on_black(int x, int y) {
    // Alpha 255 is not a plain copy: the mix divides by 256 and rounds down, so 9 onto 0 gives 8
    // (9 * 255 / 256 = 8.96). Expected pixels must go through the same mix rather than be compared
    // with x and y directly.
    return px(ZT_mix(0, x, 255), ZT_mix(0, y, 255), ZT_mix(0, 7, 255), 255);
}

} // namespace

// Every channel, alpha included, becomes d + floor((s - d) * a / 256), with a the source's alpha.
// So 255 onto 0 at alpha 255 gives 254, alpha 128 onto alpha 0 gives 64, and a source alpha of 0
// leaves the destination as it was.
TEST(Blend, OnePixelResults) {
    const struct {
        ZT_Pix_A32 src, dst, want;
    } cases[] = {
        {px(255, 255, 255, 255), px(0, 0, 0, 255), px(254, 254, 254, 255)},
        {px(9, 99, 199, 0), px(10, 20, 30, 40), px(10, 20, 30, 40)},
        {px(200, 100, 50, 128), px(0, 0, 0, 0), px(100, 50, 25, 64)},
        // A darker source rounds toward minus infinity: 255 + floor(-255 * 128 / 256).
        {px(0, 0, 0, 128), px(255, 255, 255, 255), px(127, 127, 127, 191)},
        {px(255, 0, 255, 254), px(0, 255, 0, 0), px(253, 1, 253, 252)},
    };
    for (const auto& c : cases) {
        ZT_Pic<ZT_Pix_A32> src, dst;
        src.resize(1, 1);
        dst.resize(1, 1);
        src.pixels[0] = c.src;
        dst.pixels[0] = c.dst;
        // Left, top, right, bottom, with right and bottom exclusive: this is one pixel.
        const ZT_Rect r{0, 0, 1, 1};
        blend(src, dst, 0, 0, &r);
        EXPECT_EQ(dst.pixels[0], c.want) << "source " << c.src << " onto " << c.dst;
    }
}

TEST(Blend, LargerRectangleRepeatsTheSourceLikeWallpaper) {
    Coded src(10, 10);
    ZT_Pic<ZT_Pix_A32> dst;
    dst.resize(25, 10);
    fill(dst, px(0, 0, 0, 255));
    const ZT_Rect r{0, 0, 25, 10};
    blend(src.pic, dst, 0, 0, &r);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(dst.row(y)[x], coded_on_black(x % 10, y)) << x << "," << y;
}

TEST(Blend, RectangleCornerPlacedAtXYAndNegativeCoordinatesWrap) {
    Coded src(10, 6);
    ZT_Pic<ZT_Pix_A32> dst;
    dst.resize(20, 20);
    fill(dst, px(0, 0, 0, 255));
    const ZT_Rect r{-3, 4, 5, 9}; // 8 × 5, starting at source column 7, row 4
    blend(src.pic, dst, 2, 3, &r);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The corner lands at (2, 3) and the rectangle is 8 × 5, so columns 2 to 9 and rows 3
            // to 7 change.
            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 8;
            // % keeps the sign of a negative number, so the column gets 10 added: x = 2 gives -3,
            // then 7. The row needs no such step, as y + 1 is positive; y = 3 to 7 read rows 4, 5,
            // 0, 1, 2.
            const int sx = ((x - 2 - 3) % 10 + 10) % 10, sy = (y - 3 + 4) % 6;
            ASSERT_EQ(dst.row(y)[x], inside ? coded_on_black(sx, sy) : px(0, 0, 0, 255))
                << x << "," << y;
        }
}

TEST(Blend, WhatLandsOutsideTheDestinationIsLeftOut) {
    Coded src(8, 8);
    // In turn: cut at the left and top, cut at the right and bottom, wholly to the left, only
    // pixel (6, 0) left, and wholly beyond the far corner.
    const struct { int x, y; } places[] = {{-5, -2}, {3, 4}, {-20, 0}, {6, -7}, {100, 100}};
    for (const auto& at : places) {
        ZT_Pic<ZT_Pix_A32> dst;
        dst.resize(7, 6);
        fill(dst, px(0, 0, 0, 255));
        // Reaches source column and row 8, one past the 8 × 8 source, so clipping is tested
        // together with the wrap to 0.
        const ZT_Rect r{1, 1, 9, 9};
        blend(src.pic, dst, at.x, at.y, &r);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                // Runs the placement backwards, from destination pixel to source position. It may
                // be negative outside the rectangle, but the remainder is taken only when inside
                // holds.
                const int sx = x - at.x + 1, sy = y - at.y + 1;
                const bool inside = sx >= 1 && sx < 9 && sy >= 1 && sy < 9;
                ASSERT_EQ(dst.row(y)[x], inside ? coded_on_black(sx % 8, sy % 8) : px(0, 0, 0, 255))
                    << "at " << at.x << "," << at.y << " pixel " << x << "," << y;
            }
    }
}

TEST(Blend, NothingWithoutRectangleOrSourcePixels) {
    Coded src(4, 4);
    // Never resized, so its pixel pointer is null.
    ZT_Pic<ZT_Pix_A32> empty, dst;
    dst.resize(4, 4);
    fill(dst, px(1, 2, 3, 4));
    const ZT_Rect r{0, 0, 4, 4}, inverted{3, 3, 1, 1};
    blend(src.pic, dst, 0, 0, nullptr);
    blend(empty, dst, 0, 0, &r);
    blend(src.pic, dst, 0, 0, &inverted);
    // With no destination pixels there is no result to compare; the call only has to return.
    blend(src.pic, empty, 0, 0, &r);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(dst.pixels[i], px(1, 2, 3, 4));
}

TEST(Picture, ResizeGivesRowsOfExactlyWidthPixels) {
    ZT_Pic<ZT_Pix_A32> pic;
    EXPECT_EQ(pic.pixels, nullptr);
    pic.resize(64, 64);
    ASSERT_NE(pic.pixels, nullptr);
    EXPECT_EQ(pic.width, 64);
    EXPECT_EQ(pic.height, 64);
    EXPECT_EQ(pic.row(3), pic.pixels + 3 * 64);
    // One side of zero or less empties the whole picture: 0 × 5 does not keep a height of 5.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}}) {
        pic.resize(w, h);
        EXPECT_EQ(pic.pixels, nullptr) << w << "x" << h;
        EXPECT_EQ(pic.width, 0);
        EXPECT_EQ(pic.height, 0);
    }
}

TEST(Picture, MapPointsIntoTheResource) {
    std::vector<ZT_Pix_A32> pixels(10 * 10);
    for (int i = 0; i < 100; ++i)
        pixels[std::size_t(i)] = px(i, 0, 0, 255);
    const Art_Bytes data = art_encode_ztif(10, 10, pixels.data());
    // 12 bytes of header and 10 * 10 pixels of 4 bytes.
    ASSERT_EQ(data.size(), 412u);
    ZT_Pic<ZT_Pix_A32> pic;
    Report_Capture capture;
    ASSERT_TRUE(pic.map(data.data(), data.size()));
    EXPECT_TRUE(Report_Capture::boxes.empty());
    EXPECT_EQ(pic.width, 10);
    EXPECT_EQ(pic.height, 10);
    // The picture points into the resource instead of copying it, so data must outlive pic.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(pic.pixels), data.data() + 12);
    EXPECT_EQ(pic.row(2)[3], px(23, 0, 0, 255));
}

TEST(Picture, BadResourcesAreReportedAndChangeNothing) {
    std::vector<ZT_Pix_A32> pixels(6, px(1, 1, 1, 255));
    const Art_Bytes good = art_encode_ztif(3, 2, pixels.data());
    Art_Bytes strip = good;
    std::memcpy(strip.data(), "ZTVF", 4);
    // The height is stored low byte first in bytes 8 to 11. With 3 pixels of 4 bytes per row,
    // header and pixels need 12 + 12 * (2^31 - 1) = 6 * 2^32 bytes, which is 0 in 32 bits: a size
    // check in 32-bit arithmetic would let this pass.
    Art_Bytes huge = good; // claims 2^31 - 1 rows
    huge[8] = huge[9] = huge[10] = 0xFF;
    huge[11] = 0x7F;
    const struct {
        const char* what;
        Art_Bytes data;
        // Kept apart from data so that a case can claim fewer bytes than the buffer holds.
        std::size_t size;
        const char* message;
    } cases[] = {
        {"frame strip", strip, strip.size(), "Invalid ZTIF header"},
        {"shorter than its header", good, 7, "Invalid ZTIF header"},
        {"one byte short", good, good.size() - 1, "Truncated ZTIF resource"},
        {"huge height", huge, huge.size(), "Truncated ZTIF resource"},
    };
    for (const auto& c : cases) {
        ZT_Pic<ZT_Pix_A32> pic;
        pic.resize(5, 4);
        ZT_Pix_A32* before = pic.pixels;
        // Made anew in each pass; the count of exactly one box below relies on starting from an
        // empty list.
        Report_Capture capture;
        EXPECT_FALSE(pic.map(c.data.data(), c.size)) << c.what;
        // A refused resource must leave the earlier pixels in place, so the checks have to come
        // before the picture is changed.
        EXPECT_EQ(pic.pixels, before) << c.what;
        EXPECT_EQ(pic.width, 5);
        EXPECT_EQ(pic.height, 4);
        ASSERT_EQ(Report_Capture::boxes.size(), 1u) << c.what;
        // rfind from position 0 matches only at the start, so the report may go on after these
        // lines, but their wording, path and line number are fixed.
        EXPECT_EQ(Report_Capture::boxes[0].text.rfind(
                      std::string("Error: ") + c.message +
                          "\nFile: ../../../projects/ZT/ZT/Pic/Base\nLine: 21\n"
                          "Proc: ZT_Pic_Base<TPix>::map\n",
                      0),
                  0u)
            << Report_Capture::boxes[0].text;
    }
}

TEST(Picture, MapOfNoDataReportsNothingMore) {
    ZT_Pic<ZT_Pix_A32> pic;
    Report_Capture capture;
    // Null data fails silently, unlike a resource that is present but too short, which is reported
    // as an invalid header.
    EXPECT_FALSE(pic.map(nullptr, 0));
    EXPECT_TRUE(Report_Capture::boxes.empty());
}
