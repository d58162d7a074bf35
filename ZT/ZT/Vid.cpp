/*
 * Checks a block-based video resource in place and draws its frames. The data holds a 20-byte
 * header, the distinct pixel blocks, then one 16-bit block number per 4 × 4 tile of each frame.
 * map validates every number first, so block and drawFrame look tiles up unchecked. Pixels are not
 * copied: the data must outlive the drawing.
 */
#include "Vid.h"

#include "ZT_cfuncs.h"

#include <cstring>

namespace {

// The report site users see: file, line and procedure are fixed.
void report(const char* message) {
    ZT_error_func("../../../projects/ZT/ZT/Vid", 14, "ZT_Vid::map", __DATE__, __TIME__, message);
}

constexpr std::size_t header_bytes = 20;
constexpr std::size_t block_bytes = 64;      // 4 × 4 pixels
constexpr std::uint32_t max_side = 1u << 16; // keeps every count below within 64 bits

std::uint32_t read_le16(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

} // namespace

bool ZT_Vid::map(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p) return false; // the lookup has reported already
    if (size < header_bytes || std::memcmp(p, "ZTVF", 4) != 0) {
        report("Invalid ZTVF header");
        return false;
    }
    const std::uint64_t w = ZT_read_le32(p + 4), h = ZT_read_le32(p + 8);
    const std::uint64_t nb = ZT_read_le32(p + 12), nf = ZT_read_le32(p + 16);
    if (w > max_side || h > max_side || nb > 65536 || nf > max_side) {
        report("Truncated ZTVF resource");
        return false;
    }
    // Partial tiles at the right and bottom count as whole: 10 × 6 pixels take 3 × 2 = 6 entries
    // per frame.
    const std::uint64_t entries = nf * ((w + 3) / 4) * ((h + 3) / 4);
    const std::uint64_t table = header_bytes + block_bytes * nb;
    if (table + 2 * entries > size) {
        report("Truncated ZTVF resource");
        return false;
    }
    for (std::uint64_t k = 0; k < entries; ++k)
        if (read_le16(p + table + 2 * k) >= nb) {
            report("Corrupt ZTVF block index");
            return false;
        }
    // Fields change only after all checks pass, so a failed call leaves them as they were.
    width = std::int32_t(w);
    height = std::int32_t(h);
    blockCount = std::int32_t(nb);
    frameCount = std::int32_t(nf);
    blocks = reinterpret_cast<const ZT_Pix_A32*>(p + header_bytes);
    index = p + table;
    return true;
}

const ZT_Pix_A32* ZT_Vid::block(std::int32_t f, std::int32_t bx, std::int32_t by) const {
    const std::int32_t bw = blocksWide();
    // Ordered by frame, row, column: with 3 × 2 tiles, f = 1, by = 1, bx = 2 gives (1 × 2 + 1) × 3
    // + 2 = 11.
    const std::size_t entry = (std::size_t(f) * blocksHigh() + by) * bw + bx;
    return blocks + 16 * read_le16(index + 2 * entry);
}

void drawFrame(const ZT_Vid& vid, std::int32_t f, ZT_Pic_A32& dst, std::int32_t x, std::int32_t y,
               const ZT_Rect* r) {
    if (!vid.blocks || f < 0 || f >= vid.frameCount) return;
    const ZT_Rect whole{0, 0, vid.width - x, vid.height - y};
    const ZT_Rect given = r ? *r : whole;
    ZT_Rect c = ZT_intersect(given, {0, 0, vid.width, vid.height});
    if (c.empty()) return;
    // Moves the destination by what was cut off: a left edge of -3 clipped to 0 turns x = 10 into
    // 13.
    x += c.left - given.left;
    y += c.top - given.top;
    c = ZT_clip_to(dst, &x, &y, c);
    if (c.empty()) return;

    const std::int32_t dx = x - c.left, dy = y - c.top; // frame to destination
    // The bottom edge is exclusive, hence the -1: rows 5 to 9 (bottom 10) visit tile rows 1 and 2,
    // drawing 5 to 7, then 8 and 9.
    for (std::int32_t by = c.top / 4; by <= (c.bottom - 1) / 4; ++by) {
        const std::int32_t y0 = by * 4 > c.top ? by * 4 : c.top;
        const std::int32_t y1 = by * 4 + 4 < c.bottom ? by * 4 + 4 : c.bottom;
        for (std::int32_t bx = c.left / 4; bx <= (c.right - 1) / 4; ++bx) {
            const std::int32_t x0 = bx * 4 > c.left ? bx * 4 : c.left;
            const std::int32_t x1 = bx * 4 + 4 < c.right ? bx * 4 + 4 : c.right;
            const ZT_Pix_A32* block = vid.block(f, bx, by);
            for (std::int32_t py = y0; py < y1; ++py) {
                // Shifted back by bx * 4 so that the frame column px indexes both s and d.
                const ZT_Pix_A32* s = block + 4 * (py - by * 4) - bx * 4;
                ZT_Pix_A32* d = dst.row(py + dy) + dx;
                for (std::int32_t px = x0; px < x1; ++px)
                    ZT_blend_pixel(d[px], s[px]);
            }
        }
    }
}
