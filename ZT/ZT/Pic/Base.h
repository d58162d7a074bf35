// ZT_Pic_Base: a rectangle of pixels, row by row from the top, each row exactly width pixels
// long. Its pixels either point into an image resource ("map", never freed, never written)
// or into storage of its own ("resize"). The platform variants (ZT_Pic_Mem, ZT_Pic_Win32)
// replace where resized storage comes from; ZT_Pic (Pic.h) is the class the window and the
// widgets hold.
#pragma once

#include "Pix.h"
#include "ZT_api.h"

#include <cstddef>
#include <cstdint>

template <class TPix> class ZT_API ZT_Pic_Base {
public:
    std::int32_t width = 0;  // pixels per row
    std::int32_t height = 0; // rows
    TPix* pixels = nullptr;  // width × height pixels; null when empty

    ZT_Pic_Base() = default;
    ZT_Pic_Base(const ZT_Pic_Base&) = delete;
    ZT_Pic_Base& operator=(const ZT_Pic_Base&) = delete;
    virtual ~ZT_Pic_Base();

    // New storage of width × height pixels (contents undefined); empty when either is not
    // positive or the storage cannot be had.
    virtual void resize(std::int32_t w, std::int32_t h);

    // Points the picture at a "ZTIF" resource of `size` bytes: magic "ZTIF", width and height
    // (unsigned 32-bit, little-endian), then the pixels. A wrong magic or data shorter than
    // the header says is reported, and the picture stays as it was.
    bool map(const void* data, std::size_t size);

    TPix* row(std::int32_t y) const { return pixels + std::ptrdiff_t(y) * width; }

private:
    TPix* owned = nullptr; // storage from resize, freed here
};

// The header of the two image formats: magic and a list of little-endian 32-bit words.
std::uint32_t ZT_read_le32(const unsigned char* p);
