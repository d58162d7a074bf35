// What a host or a user hands the application: parameter requests with any index and value,
// text requests, processing calls of any length, and preset files of any content. One
// instance serves every input, as one plug-in instance serves a host's whole session.
#include "Headless.h"
#include "ZT_system.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int quiet(const char*, const char*) {
    return 1;
}

ZT_Main_Headless& instance() {
    static ZT_Main_Headless* h = [] {
        ZT_set_message_hook(quiet);
        return new ZT_Main_Headless;
    }();
    return *h;
}

template <typename T> T take(const std::uint8_t*& p, const std::uint8_t* end) {
    T v{};
    if (end - p >= static_cast<std::ptrdiff_t>(sizeof v)) std::memcpy(&v, p, sizeof v);
    p += end - p >= static_cast<std::ptrdiff_t>(sizeof v) ? sizeof v : end - p;
    return v;
}

// The rest of the input as a preset file.
void load_preset(const std::uint8_t* p, const std::uint8_t* end) {
    static const std::string path = "/tmp/varnel-fuzz-" + std::to_string(getpid()) + ".zelk";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(p, 1, end - p, f);
        std::fclose(f);
        instance().application.loadPresetFile(path.c_str());
    }
}

// The rest of the input as requests: an operation byte, an index, a value.
void requests(const std::uint8_t* p, const std::uint8_t* end) {
    ZT_Main_Headless& h = instance();
    std::vector<float> in(1024), l(1024), r(1024);
    while (p < end) {
        const std::uint8_t op = take<std::uint8_t>(p, end);
        const std::int32_t index = take<std::int8_t>(p, end);
        const float value = take<float>(p, end);
        switch (op % 6) {
        case 0: h.setParameter(index, value); break;
        case 1: (void)h.getParameter(index); break;
        case 2: (void)(h.name(index) + h.label(index) + h.display(index)); break;
        case 3:
            for (float& x : in)
                x = value;
            h.process(in.data(), l.data(), r.data(), static_cast<std::uint8_t>(index) * 4);
            break;
        case 4: h.setSampleRate(static_cast<double>(value)); break;
        default: h.open(); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        load_preset(data + 1, data + size);
    else
        requests(data + 1, data + size);
    return 0;
}
