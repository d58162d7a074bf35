// What `varnel info`, `varnel render` and `varnel editor` share.
#include "host_commands.h"

#include "Search.h"
#include "module.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Picks the plug-in to use when none is named, and parses the numbers of the options. A module
// beside the program wins over an installed one, and the build path is the last resort, returned
// without a check that it exists.
std::string default_plugin_path() {
    std::string beside = module_beside_program(std::string("varnel") + module_suffix);
    std::error_code ec;
    if (!beside.empty() && std::filesystem::is_regular_file(beside, ec)) return beside;
    std::string error, installed = find_plugin("varnel", error);
    return installed.empty() ? VARNEL_PLUGIN_BUILD_PATH : installed;
}

bool parse_int(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    // Refuses "", "12x" and numbers too large for long. `value` is written even then, so callers
    // must look at the result first.
    return *text && end != text && !*end && errno == 0;
}

bool parse_param(const char* text, long& index, double& value) {
    const char* eq = std::strchr(text, '=');
    if (!eq || !parse_int(std::string(text, eq).c_str(), index)) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(eq + 1, &end);
    // "3=" fails on the missing value and "3=0.5x" on the rest behind the number. By then `index`
    // is already set.
    return eq[1] && end != eq + 1 && !*end && errno == 0;
}
