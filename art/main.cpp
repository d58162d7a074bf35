// varnel-art OUTDIR: draws every image of the editor and writes, for each, the resource
// (NAME.ztif or NAME.ztvf) and a PNG preview (NAME.png; frame strips side by side, the
// knob as a contact sheet of 10 × 10 frames). Exits with status 1 on any failure.
#include "images.h"
#include "png_file.h"
#include "ztformat.h"

#include <cstdio>
#include <fstream>

namespace {

bool write_file(const std::string& path, const Art_Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

// The frames of a strip laid out `per_row` to a row.
std::vector<ZT_Pix_A32> sheet(const Art_Image& img, int per_row, int* w, int* h) {
    const int rows = (img.frames + per_row - 1) / per_row;
    *w = img.width * per_row;
    *h = img.height * rows;
    std::vector<ZT_Pix_A32> out(std::size_t(*w) * std::size_t(*h), ZT_Pix_A32{0, 0, 0, 0});
    for (int f = 0; f < img.frames; ++f)
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                out[std::size_t((f / per_row * img.height + y) * *w + f % per_row * img.width +
                                x)] = img.pixels[std::size_t((f * img.height + y) * img.width + x)];
    return out;
}

bool write_image(const std::string& dir, const Art_Image& img) {
    const Art_Bytes bytes =
        img.strip ? art_encode_ztvf(img.width, img.height, img.frames, img.pixels.data())
                  : art_encode_ztif(img.width, img.height, img.pixels.data());
    const std::string base = dir + "/" + img.name;
    if (bytes.empty() || !write_file(base + (img.strip ? ".ztvf" : ".ztif"), bytes)) {
        std::fprintf(stderr, "varnel-art: cannot write %s\n", img.name.c_str());
        return false;
    }
    int w = 0, h = 0;
    const std::vector<ZT_Pix_A32> preview = sheet(img, img.frames > 10 ? 10 : img.frames, &w, &h);
    std::string error;
    if (!art_write_png(base + ".png", w, h, preview.data(), w, &error)) {
        std::fprintf(stderr, "varnel-art: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel-art OUTDIR\n");
        return 2;
    }
    for (const Art_Image& img : art_images())
        if (!write_image(argv[1], img)) return 1;
    return 0;
}
