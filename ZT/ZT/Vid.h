// ZT_Vid: a read-only view of a frame strip, the successive looks of a button or knob,
// pointing straight into a "ZTVF" resource:
//
//   offset 0   magic "ZTVF"
//          4   width, height of a frame (unsigned 32-bit, little-endian, as all numbers)
//         12   block count B, frame count F
//         20   B blocks of 4 × 4 ZT_Pix_A32, 16 bytes a row, top row first
//   20 + 64 B  F × bw × bh unsigned 16-bit block numbers: frame after frame, within a frame
//              row after row of blocks, left to right
//
// with bw, bh the frame size in blocks, rounded up. Identical blocks are stored once.
#pragma once

#include "Pic/Pic.h"

#include <cstddef>
#include <cstdint>

class ZT_API ZT_Vid {
public:
    std::int32_t blockCount = 0; // distinct 4 × 4 blocks
    std::int32_t frameCount = 0;
    std::int32_t width = 0, height = 0;   // of one frame, in pixels
    const ZT_Pix_A32* blocks = nullptr;   // first block in the resource
    const unsigned char* index = nullptr; // the index table: 16-bit little-endian words

    std::int32_t blocksWide() const { return (width + 3) / 4; }
    std::int32_t blocksHigh() const { return (height + 3) / 4; }

    // Points the strip at a resource of `size` bytes. A wrong magic, data shorter than the
    // header says, or a block number beyond the block count is reported, and the strip stays
    // as it was.
    bool map(const void* data, std::size_t size);

    // The 16 pixels of block (bx, by) of frame f, as the index names it. The arguments must
    // lie within the mapped strip.
    const ZT_Pix_A32* block(std::int32_t f, std::int32_t bx, std::int32_t by) const;
};

// Blends frame f of the strip into dst with the corner of r (frame coordinates) at (x, y).
// Only the part of r inside the frame is drawn; without r, the frame from (0, 0) to
// (width - x, height - y). A frame number outside the strip draws nothing.
void drawFrame(const ZT_Vid& vid, std::int32_t f, ZT_Pic_A32& dst, std::int32_t x, std::int32_t y,
               const ZT_Rect* r = nullptr);
