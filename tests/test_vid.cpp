// Frame strips: mapping "ZTVF" resources, the block layout, and drawing frames.
#include "support.h"

#include "Vid.h"
#include "ztformat.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Encodes small frame strips in memory, maps them with ZT_Vid and draws their frames onto an
// opaque black picture. The colour of a strip's pixel holds its own column, row and frame number,
// so a pixel fetched from the wrong block shows up in the comparison. A strip has to be mapped
// before it can be drawn, and the mapped object points into the encoded bytes, which must stay
// alive and in place. The last test feeds damaged resources to the mapping and checks the report
// of each.
ZT_Pix_A32 px(int b, int g, int r, int a) {
    return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)};
}

// Compares all four bytes, alpha included.
bool same(const ZT_Pix_A32& x, const ZT_Pix_A32& y) {
    return std::memcmp(&x, &y, 4) == 0;
}

// A strip whose pixel (x, y) of frame f is (x, y, f, 255).
struct Strip {
    int w, h, frames;
    // Once mapped, vid points into these bytes.
    Art_Bytes data;
    ZT_Vid vid;
    // Encodes but does not map, so that each test can check the result of map itself. Sizes stay
    // below 256, as a coordinate must fit one byte of a pixel.
    Strip(int w_, int h_, int frames_) : w(w_), h(h_), frames(frames_) {
        std::vector<ZT_Pix_A32> pixels;
        // The order is frame, then row, then column, the one the encoder expects.
        for (int f = 0; f < frames; ++f)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels.push_back(px(x, y, f, 255));
        data = art_encode_ztvf(w, h, frames, pixels.data());
    }
};

// The destination: opaque black, so that every drawn pixel differs from an undrawn one.
struct Target {
    ZT_Pic<ZT_Pix_A32> pic;
    Target(int w, int h) {
        pic.resize(w, h);
        for (int i = 0; i < w * h; ++i)
            pic.pixels[i] = px(0, 0, 0, 255);
    }
    const ZT_Pix_A32& at(int x, int y) const { return pic.row(y)[x]; }
};

// The expected colour passes through ZT_mix over the black of Target at alpha 255, so any rounding
// of the blend is part of the expectation.
ZT_Pix_A32 drawn(int x, int y, int f) {
    return px(ZT_mix(0, x, 255), ZT_mix(0, y, 255), ZT_mix(0, f, 255), 255);
}

} // namespace

TEST(Strip, MapReadsTheHeaderAndCountsBlocksRoundedUp) {
    Strip s(30, 6, 3);
    Report_Capture capture;
    ASSERT_TRUE(s.vid.map(s.data.data(), s.data.size()));
    EXPECT_TRUE(Report_Capture::boxes.empty());
    EXPECT_EQ(s.vid.width, 30);
    EXPECT_EQ(s.vid.height, 6);
    EXPECT_EQ(s.vid.frameCount, 3);
    // Blocks are 4 pixels wide and high: 30 / 4 = 7.5 gives 8 columns, and 6 / 4 = 1.5 gives 2
    // rows.
    EXPECT_EQ(s.vid.blocksWide(), 8); // the last block column is half used
    EXPECT_EQ(s.vid.blocksHigh(), 2);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(s.vid.blocks), s.data.data() + 20);
    // The blocks start after a header of 20 bytes and take 4 × 4 pixels × 4 bytes = 64 bytes each;
    // the index follows them directly.
    EXPECT_EQ(s.vid.index, s.data.data() + 20 + 64 * s.vid.blockCount);
    // The index has a 2-byte entry for each block position of each frame: 2 × 3 × 8 × 2 = 96
    // bytes.
    EXPECT_EQ(s.data.size(), 20u + 64u * unsigned(s.vid.blockCount) + 2u * 3u * 8u * 2u);
}

TEST(Strip, IdenticalBlocksAreStoredOnce) {
    // Two frames that differ in one pixel: one more block than a single frame has.
    std::vector<ZT_Pix_A32> pixels(2 * 16 * 8, px(5, 5, 5, 255));
    // 16 * 8 skips the first frame, and 3 * 16 + 9 is column 9 of row 3 in the second.
    pixels[16 * 8 + 3 * 16 + 9] = px(9, 9, 9, 255);
    const Art_Bytes data = art_encode_ztvf(16, 8, 2, pixels.data());
    ZT_Vid vid;
    ASSERT_TRUE(vid.map(data.data(), data.size()));
    // The 2 × 4 × 2 = 16 positions share two blocks: the plain one and the one with the changed
    // pixel.
    EXPECT_EQ(vid.blockCount, 2);
}

TEST(Strip, DrawFrameBlendsEveryPixelFromItsBlock) {
    Strip s(30, 6, 3);
    ASSERT_TRUE(s.vid.map(s.data.data(), s.data.size()));
    for (int f = 0; f < 3; ++f) {
        // Without a rectangle the frame is cut to (0, 0, width - x, height - y): 25 × 4.
        Target t(40, 10);
        drawFrame(s.vid, f, t.pic, 5, 2);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x) {
                // The target has room up to column 34, yet drawing stops before column 30 and row
                // 6, because the default cut takes the offset off the frame's size.
                const bool inside = x >= 5 && x < 30 && y >= 2 && y < 6;
                ASSERT_TRUE(same(t.at(x, y), inside ? drawn(x - 5, y - 2, f) : px(0, 0, 0, 255)))
                    << "frame " << f << " pixel " << x << "," << y;
            }
    }
}

TEST(Strip, RectangleIsCutToTheFrameAndTheDestination) {
    Strip s(30, 6, 2);
    ASSERT_TRUE(s.vid.map(s.data.data(), s.data.size()));
    const struct {
        ZT_Rect r;
        int x, y;
    } cases[] = {
        {{3, 1, 11, 5}, 0, 0},   // inside, across block edges
        {{-4, -2, 40, 9}, 4, 2}, // larger than the frame on every side
        {{26, 0, 30, 6}, 10, 3}, // the half-used last column
        {{0, 0, 30, 6}, -7, -1}, // partly left of and above the destination
        {{20, 2, 30, 6}, 36, 7}, // partly right of and below it
    };
    for (const auto& c : cases) {
        Target t(40, 10);
        drawFrame(s.vid, 1, t.pic, c.x, c.y, &c.r);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x) {
                // The rectangle's left top corner lands on (x, y), even if it lies outside the
                // frame. With left -4 and x 4, target column 8 gives 8 - 4 - 4 = 0, so the frame's
                // first column appears at 8, not at 4.
                const int fx = x - c.x + c.r.left, fy = y - c.y + c.r.top;
                const bool inside = fx >= 0 && fx < 30 && fy >= 0 && fy < 6 && fx >= c.r.left &&
                                    fx < c.r.right && fy >= c.r.top && fy < c.r.bottom;
                ASSERT_TRUE(same(t.at(x, y), inside ? drawn(fx, fy, 1) : px(0, 0, 0, 255)))
                    << "rect " << c.r.left << "," << c.r.top << " at " << c.x << "," << c.y
                    << " pixel " << x << "," << y;
            }
    }
}

TEST(Strip, FrameOutsideTheStripOrEmptyStripDrawsNothing) {
    Strip s(8, 8, 2);
    ASSERT_TRUE(s.vid.map(s.data.data(), s.data.size()));
    ZT_Vid empty;
    // Valid frames are 0 and 1, so -1 and 2 are the nearest on either side. The unmapped strip has
    // no frames, which puts even frame 0 out of range.
    for (auto [vid, f] : {std::pair{&s.vid, -1}, {&s.vid, 2}, {&empty, 0}}) {
        Target t(8, 8);
        drawFrame(*vid, f, t.pic, 0, 0);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(same(t.pic.pixels[i], px(0, 0, 0, 255))) << "frame " << f;
    }
}

TEST(Strip, BadResourcesAreReportedAndChangeNothing) {
    Strip s(8, 4, 2);
    Art_Bytes picture = s.data;
    std::memcpy(picture.data(), "ZTIF", 4);
    Art_Bytes bad_index = s.data;
    // The index is last in the resource, so this byte belongs to its final entry and raises it to
    // at least 255, while the strip has 4 blocks.
    bad_index.at(bad_index.size() - 2) = 0xFF; // a block number past the block count
    Art_Bytes many_frames = s.data;
    // The third byte of the little-endian frame count adds 65536 to the 2 frames, so the index
    // would have to be far longer than the data.
    many_frames.at(18) = 0x01; // 65538 frames
    const struct {
        const char* what;
        const Art_Bytes* data;
        std::size_t size;
        const char* message;
    } cases[] = {
        {"picture", &picture, picture.size(), "Invalid ZTVF header"},
        {"shorter than its header", &s.data, 19, "Invalid ZTVF header"},
        {"index table cut", &s.data, s.data.size() - 1, "Truncated ZTVF resource"},
        {"blocks cut", &s.data, 20 + 32, "Truncated ZTVF resource"},
        {"too many frames", &many_frames, many_frames.size(), "Truncated ZTVF resource"},
        {"block number out of range", &bad_index, bad_index.size(), "Corrupt ZTVF block index"},
    };
    // The size is passed apart from the data, so a cut resource needs no copy of its own.
    for (const auto& c : cases) {
        ZT_Vid vid;
        Report_Capture capture;
        EXPECT_FALSE(vid.map(c.data->data(), c.size)) << c.what;
        EXPECT_EQ(vid.blocks, nullptr) << c.what;
        EXPECT_EQ(vid.frameCount, 0) << c.what;
        ASSERT_EQ(Report_Capture::boxes.size(), 1u) << c.what;
        // rfind at position 0 tests for a prefix: the report may go on after these lines.
        EXPECT_EQ(Report_Capture::boxes[0].text.rfind(
                      std::string("Error: ") + c.message +
                          "\nFile: ../../../projects/ZT/ZT/Vid\nLine: 14\nProc: ZT_Vid::map\n",
                      0),
                  0u)
            << Report_Capture::boxes[0].text;
    }
}
