// The plug-in folders of Linux hosts, and file names compared as they are.
#include "Search.h"

#include "module.h"

#include <cstdlib>

// Builds the search list from VST_PATH, LXVST_PATH, the home folder and the two system folders, in
// that order, and lets existing_folders drop what is missing or doubled. The two name tests below
// compare exact bytes, so case matters.
std::vector<std::string> plugin_search_path() {
    std::vector<std::string> candidates;
    for (const char* variable : {"VST_PATH", "LXVST_PATH"})
        for (std::string& f : split_path_list(std::getenv(variable), ':'))
            candidates.push_back(std::move(f));
    // An empty HOME is passed over, as it would turn into "/.vst" at the root.
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(std::string(home) + "/.vst");
    candidates.push_back("/usr/local/lib/vst");
    candidates.push_back("/usr/lib/vst");
    return existing_folders(candidates);
}

bool plugin_file_matches(const std::string& file, const std::string& name) {
    return file == name || file == name + module_suffix;
}

bool has_module_suffix(const std::string& file) {
    const std::string suffix = module_suffix;
    // Strictly longer, so a file named just ".so" is no module, and the subtraction below cannot
    // wrap.
    return file.size() > suffix.size() &&
           file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
}
