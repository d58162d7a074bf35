// The editor's images as the build embeds them: every name with its format, size and frame
// count, and the segment markers of the level display's template.
#include "support.h"

#include "Vid.h"

#include <gtest/gtest.h>

namespace {

bool map_picture(const char* name, ZT_Pic<ZT_Pix_A32>& pic) {
    std::size_t size = 0;
    const unsigned char* data = ZT_resource_sized(name, &size);
    return pic.map(data, size);
}

} // namespace

TEST(Art, EveryImageWithItsFormatSizeAndFrames) {
    const struct {
        const char* name;
        int w, h, frames; // frames 0: a picture
    } cases[] = {
        {"bgnd", 128, 128, 0},    {"alt", 10, 10, 0},    {"amt", 10, 10, 0},
        {"art", 10, 10, 0},       {"alm", 10, 10, 0},    {"arm", 10, 10, 0},
        {"alb", 10, 10, 0},       {"amb", 10, 10, 0},    {"arb", 10, 10, 0},
        {"glt", 10, 10, 0},       {"gmt", 10, 10, 0},    {"grt", 10, 10, 0},
        {"glm", 10, 10, 0},       {"grm", 10, 10, 0},    {"glb", 10, 10, 0},
        {"gmb", 10, 10, 0},       {"grb", 10, 10, 0},    {"gmm", 128, 128, 0},
        {"sitelogo", 160, 30, 0}, {"i61x16", 61, 15, 0}, {"load", 40, 24, 2},
        {"save", 40, 24, 2},      {"but", 40, 24, 2},    {"knob", 32, 32, 100},
    };
    Report_Capture capture;
    for (const auto& c : cases) {
        std::size_t size = 0;
        const unsigned char* data = ZT_resource_sized(c.name, &size);
        ASSERT_NE(data, nullptr) << c.name;
        if (c.frames) {
            ZT_Vid vid;
            ASSERT_TRUE(vid.map(data, size)) << c.name;
            EXPECT_EQ(vid.width, c.w) << c.name;
            EXPECT_EQ(vid.height, c.h) << c.name;
            EXPECT_EQ(vid.frameCount, c.frames) << c.name;
            // Identical blocks are stored once: far fewer than the frames hold.
            EXPECT_LT(vid.blockCount, c.frames * vid.blocksWide() * vid.blocksHigh()) << c.name;
        } else {
            ZT_Pic<ZT_Pix_A32> pic;
            ASSERT_TRUE(map_picture(c.name, pic)) << c.name;
            EXPECT_EQ(pic.width, c.w) << c.name;
            EXPECT_EQ(pic.height, c.h) << c.name;
        }
    }
    EXPECT_TRUE(Report_Capture::boxes.empty());
}

TEST(Art, BackgroundsAndEdgesAreOpaque) {
    for (const char* name : {"bgnd", "gmm", "amt", "alm", "arm", "amb"}) {
        ZT_Pic<ZT_Pix_A32> pic;
        ASSERT_TRUE(map_picture(name, pic)) << name;
        for (int i = 0; i < pic.width * pic.height; ++i)
            ASSERT_GE(pic.pixels[i].a, 254) << name << " pixel " << i;
    }
}

// The meters read a segment number from the red byte and tell their segments apart by the
// rest of the pixel with red and alpha cleared: keys 0, 1, 2 for "In", "L", "R".
TEST(Art, LevelTemplateMarksThirtySegmentsForEachMeter) {
    ZT_Pic<ZT_Pix_A32> pic;
    ASSERT_TRUE(map_picture("i61x16", pic));
    int count[3][30] = {};
    int marked = 0;
    for (int i = 0; i < pic.width * pic.height; ++i) {
        const ZT_Pix_A32 p = pic.pixels[i];
        const unsigned key = unsigned(p.g) << 8 | p.b;
        if (key < 3 && p.r < 30) {
            ++count[key][p.r];
            ++marked;
        }
    }
    for (int key = 0; key < 3; ++key)
        for (int s = 0; s < 30; ++s)
            EXPECT_GT(count[key][s], 0) << "meter " << key << " segment " << s;
    EXPECT_EQ(marked, 3 * 30 * 3); // each segment a column of three pixels
}
