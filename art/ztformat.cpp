/*
 * Packs pixels into two byte layouts, each a four-character tag, little-endian 32-bit header
 * fields and data. The plain one stores the pixels as they are; the strip one cuts every frame
 * into 4 × 4 blocks, stores each distinct block once and then lists a block number for each
 * position, frame after frame.
 */
#include "ztformat.h"

#include <array>
#include <cstring>
#include <map>

namespace {

using Block = std::array<unsigned char, 64>; // 4 rows of 4 pixels

void put32(Art_Bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(std::uint8_t(v >> (8 * k)));
}

Art_Bytes start(const char* magic) {
    return Art_Bytes(magic, magic + 4);
}

Block cut_block(std::int32_t w, std::int32_t h, const ZT_Pix_A32* frame, std::int32_t bx,
                std::int32_t by) {
    // Zero-filled, so positions past the right or bottom edge compare equal. At w = 10 there are 3
    // blocks across, and the last has 2 real columns.
    Block b{};
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x) {
            const std::int32_t px = bx * 4 + x, py = by * 4 + y;
            if (px < w && py < h)
                std::memcpy(&b[std::size_t(16 * y + 4 * x)], &frame[py * w + px], 4);
        }
    return b;
}

} // namespace

Art_Bytes art_encode_ztif(std::int32_t w, std::int32_t h, const ZT_Pix_A32* pixels) {
    Art_Bytes out = start("ZTIF");
    put32(out, std::uint32_t(w));
    put32(out, std::uint32_t(h));
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    out.insert(out.end(), bytes, bytes + std::size_t(w) * std::size_t(h) * 4);
    return out;
}

Art_Bytes art_encode_ztvf(std::int32_t w, std::int32_t h, std::int32_t frames,
                          const ZT_Pix_A32* pixels) {
    const std::int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    std::map<Block, std::uint32_t> numbers;
    std::vector<const Block*> order; // blocks by number
    std::vector<std::uint32_t> index;
    for (std::int32_t f = 0; f < frames; ++f) {
        const ZT_Pix_A32* frame = pixels + std::size_t(f) * std::size_t(w) * std::size_t(h);
        for (std::int32_t by = 0; by < bh; ++by)
            for (std::int32_t bx = 0; bx < bw; ++bx) {
                // The number offered is the next free one; if the block is already known, emplace
                // keeps the old entry and its number is used.
                auto [it, added] =
                    numbers.emplace(cut_block(w, h, frame, bx, by), std::uint32_t(order.size()));
                // Pointers to the keys stay valid because a std::map does not move its nodes on
                // insertion.
                if (added) order.push_back(&it->first);
                index.push_back(it->second);
            }
    }
    // Numbers are written as two bytes, so 65535 is the highest that fits; an empty result tells
    // the caller of failure.
    if (order.size() > 65536) return {};
    Art_Bytes out = start("ZTVF");
    put32(out, std::uint32_t(w));
    put32(out, std::uint32_t(h));
    put32(out, std::uint32_t(order.size()));
    put32(out, std::uint32_t(frames));
    for (const Block* b : order)
        out.insert(out.end(), b->begin(), b->end());
    for (std::uint32_t n : index) {
        out.push_back(std::uint8_t(n));
        out.push_back(std::uint8_t(n >> 8));
    }
    return out;
}
