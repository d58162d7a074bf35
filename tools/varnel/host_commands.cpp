// What `varnel info` and `varnel render` share.
#include "host_commands.h"

#include "module.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

std::string default_plugin_path() {
    std::string beside = module_beside_program(std::string("varnel") + module_suffix);
    std::error_code ec;
    if (!beside.empty() && std::filesystem::is_regular_file(beside, ec)) return beside;
    return VARNEL_PLUGIN_BUILD_PATH;
}

bool parse_int(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text && end != text && !*end && errno == 0;
}

bool parse_float(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return *text && end != text && !*end && errno == 0 && std::isfinite(value);
}
