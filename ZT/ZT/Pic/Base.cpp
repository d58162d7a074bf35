#include "Base.h"

#include "ZT_cfuncs.h"

#include <cstring>
#include <new>

namespace {

// The report site users see: file, line and procedure are fixed.
constexpr const char* map_file = "../../../projects/ZT/ZT/Pic/Base";
constexpr int map_line = 21;
constexpr const char* map_proc = "ZT_Pic_Base<TPix>::map";
constexpr std::size_t header_bytes = 12;

void report(const char* message) {
    ZT_error_func(map_file, map_line, map_proc, __DATE__, __TIME__, message);
}

} // namespace

std::uint32_t ZT_read_le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

template <class TPix> ZT_Pic_Base<TPix>::~ZT_Pic_Base() {
    delete[] owned;
}

template <class TPix> void ZT_Pic_Base<TPix>::resize(std::int32_t w, std::int32_t h) {
    delete[] owned;
    owned = pixels = nullptr;
    width = height = 0;
    if (w <= 0 || h <= 0 || std::size_t(w) > PTRDIFF_MAX / sizeof(TPix) / std::size_t(h)) return;
    owned = new (std::nothrow) TPix[std::size_t(w) * std::size_t(h)];
    if (!owned) return;
    pixels = owned;
    width = w;
    height = h;
}

template <class TPix> bool ZT_Pic_Base<TPix>::map(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p) return false; // the lookup has reported already
    if (size < header_bytes || std::memcmp(p, "ZTIF", 4) != 0) {
        report("Invalid ZTIF header");
        return false;
    }
    std::uint64_t w = ZT_read_le32(p + 4), h = ZT_read_le32(p + 8);
    // Each factor below 2^31 keeps the product within 64 bits.
    if (w > INT32_MAX || h > INT32_MAX || w * h * sizeof(TPix) > size - header_bytes) {
        report("Truncated ZTIF resource");
        return false;
    }
    width = std::int32_t(w);
    height = std::int32_t(h);
    // Resource bytes are read-only; the picture must not be written after a map.
    pixels =
        w && h ? reinterpret_cast<TPix*>(const_cast<unsigned char*>(p + header_bytes)) : nullptr;
    if (!pixels) width = height = 0;
    return true;
}

template class ZT_Pic_Base<ZT_Pix_A32>;
