// The plug-in folders of Windows hosts, and file names compared without case, as the
// system does.
#include "Search.h"

#include "module.h"

#include <cstdlib>

namespace {

// Builds the Windows search list and compares file names with A to Z folded to lower case; other
// characters must match as they are. VST_PATH comes first, then the plug-in folders under each
// Program Files root that is set, and existing_folders removes the missing and the doubled ones.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

} // namespace

std::vector<std::string> plugin_search_path() {
    std::vector<std::string> candidates = split_path_list(std::getenv("VST_PATH"), ';');
    // In a 32-bit process both variables can name the same root. Its folders are then listed twice
    // here and once in the result.
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"})
        if (const char* root = std::getenv(variable); root && *root) {
            candidates.push_back(std::string(root) + "\\VSTPlugins");
            candidates.push_back(std::string(root) + "\\Steinberg\\VSTPlugins");
        }
    for (const char* variable : {"CommonProgramFiles", "CommonProgramFiles(x86)"})
        if (const char* root = std::getenv(variable); root && *root) {
            candidates.push_back(std::string(root) + "\\VST2");
            candidates.push_back(std::string(root) + "\\Steinberg\\VST2");
        }
    return existing_folders(candidates);
}

bool plugin_file_matches(const std::string& file, const std::string& name) {
    // Only the two names are folded. The suffix is added as it is and so has to be lower case
    // already.
    const std::string f = lower(file), n = lower(name);
    return f == n || f == n + module_suffix;
}

bool has_module_suffix(const std::string& file) {
    const std::string suffix = module_suffix, f = lower(file);
    // A file named only ".dll" is not longer than the suffix and does not count.
    return f.size() > suffix.size() &&
           f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0;
}
