// Writers of the two image resource formats, shared by the art generator and the tests:
// "ZTIF" (one picture, plain pixels) and "ZTVF" (a strip of frames as 4 × 4 blocks, each
// distinct block stored once). Both are little-endian; see ZT/ZT/Vid.h for the strip layout.
#pragma once

#include "Pic/Pix.h"

#include <cstdint>
#include <vector>

using Art_Bytes = std::vector<unsigned char>;

// A picture of w × h pixels, rows from the top.
Art_Bytes art_encode_ztif(std::int32_t w, std::int32_t h, const ZT_Pix_A32* pixels);

// `frames` pictures of w × h pixels each, one after the other. The parts of the border
// blocks that lie outside a frame are stored transparent. Returns nothing (an empty vector)
// when the strip needs more than 65536 distinct blocks.
Art_Bytes art_encode_ztvf(std::int32_t w, std::int32_t h, std::int32_t frames,
                          const ZT_Pix_A32* pixels);
