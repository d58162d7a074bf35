/*
 * Writes a rectangle of pixels to a PNG file through libpng. art_write_png checks the arguments,
 * opens the file and creates the two libpng structs, write_rows makes the calls that may jump out
 * on error, and the structs are destroyed on either outcome.
 */
#include "png_file.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace {

struct File {
    FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

// The libpng calls; a failure inside them returns here through longjmp, so nothing that
// changes after setjmp is read afterwards.
bool write_rows(png_structp png, png_infop info, FILE* f, int w, int h, const ZT_Pix_A32* pixels,
                int stride) {
    // Built before setjmp, so a jump back does not skip its destructor; the return below releases
    // it.
    std::vector<unsigned char> row(std::size_t(w) * 4);
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const ZT_Pix_A32* p = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            // Channels are copied by name because PNG wants red first, whatever order the pixel
            // struct has in memory.
            row[std::size_t(4 * x)] = p[x].r;
            row[std::size_t(4 * x + 1)] = p[x].g;
            row[std::size_t(4 * x + 2)] = p[x].b;
            row[std::size_t(4 * x + 3)] = p[x].a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool art_write_png(const std::string& path, int w, int h, const ZT_Pix_A32* pixels, int stride,
                   std::string* error) {
    if (w <= 0 || h <= 0 || !pixels) {
        *error = "nothing to write: the picture is empty";
        return false;
    }
    File file{std::fopen(path.c_str(), "wb")};
    if (!file.f) {
        *error = "cannot open " + path + " for writing";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If either struct could not be created, info is null and write_rows is not entered.
    bool ok = info && write_rows(png, info, file.f, w, h, pixels, stride);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) *error = "cannot write PNG data to " + path;
    // Buffered bytes may reach the disk only here, so a full disk can show up this late; the
    // result of fclose in ~File is not looked at.
    if (ok && std::fflush(file.f) != 0) {
        *error = "cannot write " + path;
        ok = false;
    }
    return ok;
}
