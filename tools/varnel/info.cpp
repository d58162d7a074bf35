// `varnel info`: what a host's plug-in scan sees, as text or as one JSON object.
#include "Scan.h"
#include "host_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char info_usage[] = "usage: varnel info [--plugin PATH] [--json]\n";

// Whether `s` is well-formed UTF-8.
bool is_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || s.size() - i <= std::size_t(more)) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + std::size_t(k)]) >> 6) != 2) return false;
        i += std::size_t(more) + 1;
    }
    return true;
}

// A JSON string. Texts that are not UTF-8 are taken as Latin-1, as old plug-ins write them.
std::string json_text(const std::string& s) {
    const bool utf8 = is_utf8(s);
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        char esc[8];
        if (c == '"' || c == '\\')
            out += '\\', out += ch;
        else if (c < 0x20 || (c >= 0x80 && !utf8))
            std::snprintf(esc, sizeof esc, "\\u%04x", c), out += esc;
        else
            out += ch;
    }
    return out + "\"";
}

// A JSON number for a parameter value; null for what JSON cannot write.
std::string json_number(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

void print_json(const Vst2_Scan& s) {
    std::printf("{\"name\": %s, \"vendor\": %s, \"product\": %s, ", json_text(s.name).c_str(),
                json_text(s.vendor).c_str(), json_text(s.product).c_str());
    std::printf("\"vendor_version\": %d, \"vst_version\": %d, \"category\": %d, ",
                int(s.vendor_version), int(s.vst_version), int(s.category));
    std::printf("\"unique_id\": %d, \"unique_id_text\": %s, \"flags\": %d, ", int(s.unique_id),
                json_text(s.unique_id_text()).c_str(), int(s.flags));
    std::printf("\"inputs\": %d, \"outputs\": %d, \"initial_delay\": %d, \"programs\": %d, ",
                int(s.inputs), int(s.outputs), int(s.initial_delay), int(s.programs));
    std::printf("\"parameters\": [");
    for (const auto& p : s.parameters)
        std::printf(
            "%s{\"index\": %d, \"name\": %s, \"label\": %s, \"display\": %s, \"value\": %s}",
            p.index ? ", " : "", int(p.index), json_text(p.name).c_str(),
            json_text(p.label).c_str(), json_text(p.display).c_str(), json_number(p.value).c_str());
    std::printf("]}\n");
}

void print_text(const Vst2_Scan& s, const std::string& path) {
    std::printf("plug-in:        %s\n", path.c_str());
    std::printf("name:           %s\nvendor:         %s\nproduct:        %s\n", s.name.c_str(),
                s.vendor.c_str(), s.product.c_str());
    std::printf("vendor version: %d\nVST version:    %d\n", int(s.vendor_version),
                int(s.vst_version));
    std::printf("category:       %d%s\n", int(s.category), s.category == 1 ? " (effect)" : "");
    std::printf("unique ID:      %d '%s'\n", int(s.unique_id), s.unique_id_text().c_str());
    std::string names = s.flag_names();
    if (!names.empty()) names.pop_back();
    std::printf("flags:          0x%08x %s\n", unsigned(s.flags), names.c_str());
    std::printf("inputs:         %d\noutputs:        %d\ninitial delay:  %d\nprograms:       %d\n",
                int(s.inputs), int(s.outputs), int(s.initial_delay), int(s.programs));
    std::printf("parameters:     %zu\n", s.parameters.size());
    if (s.parameters.empty()) return;
    std::printf("  %5s  %-20s %-10s %-16s %s\n", "index", "name", "label", "display", "value");
    for (const auto& p : s.parameters)
        std::printf("  %5d  %-20s %-10s %-16s %.6f\n", int(p.index), p.name.c_str(),
                    p.label.c_str(), p.display.c_str(), double(p.value));
}

} // namespace

int info_main(int argc, char** argv) {
    std::string path;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--plugin") && i + 1 < argc)
            path = argv[++i];
        else if (!std::strcmp(argv[i], "--plugin")) {
            std::fprintf(stderr, "varnel info: --plugin needs a path\n%s", info_usage);
            return 2;
        } else {
            std::fprintf(stderr, "varnel info: unknown argument '%s'\n%s", argv[i], info_usage);
            return 2;
        }
    }
    if (path.empty()) path = default_plugin_path();
    std::string error;
    auto plugin = Vst2_Plugin::load(path, error);
    if (!plugin) {
        std::fprintf(stderr, "varnel info: %s\n", error.c_str());
        return 1;
    }
    Vst2_Scan s = vst2_scan(*plugin);
    if (json)
        print_json(s);
    else
        print_text(s, path);
    return 0;
}
