// Finding plug-ins by name in the plug-in folders, and listing the modules in folders.
#include "Search.h"

#include "module.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Walks folders on disk, either to turn a plug-in name into a module's path or to list the modules
// there. find_plugin hands paths straight back and otherwise tries find_under on each folder of
// plugin_search_path, which builds its list with split_path_list and existing_folders. How names
// and suffixes compare is left to plugin_file_matches and has_module_suffix. The walks report
// errors through codes: a folder that cannot be opened gives no matches, and a failing step ends
// that walk with what it has found so far.
bool has_separator(const std::string& s) {
    return s.find_first_of("/\\") != std::string::npos;
}

// The matches for `name` under `folder`, the shallowest first, then by path.
std::string find_under(const std::string& folder, const std::string& name) {
    std::error_code ec;
    std::string best;
    // Deeper than any real tree, so the first match is taken.
    int best_depth = 1 << 30;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        // Entries deeper than the best match cannot win and are skipped before the disk is asked.
        // Those at the same depth go on, as the path decides between them.
        if (it.depth() > best_depth || !plugin_file_matches(p.filename().string(), name)) continue;
        // A code of its own, so that a failed check of one file does not end the walk through
        // `ec`.
        std::error_code file_ec;
        if (!fs::is_regular_file(p, file_ec)) continue;
        // With b/x.so found first, a/x.so replaces it by path order, and x.so in the folder itself
        // beats both by depth.
        if (it.depth() < best_depth || p.string() < best)
            best = p.string(), best_depth = it.depth();
    }
    return best;
}

} // namespace

std::vector<std::string> existing_folders(const std::vector<std::string>& candidates) {
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const std::string& f : candidates) {
        std::error_code ec;
        if (f.empty() || !fs::is_directory(f, ec)) continue;
        // Links and different spellings of one folder share this key, while the list keeps the
        // first spelling given. If no key can be made, the spelling itself serves.
        const std::string key = fs::weakly_canonical(f, ec).string();
        if (seen.insert(ec ? f : key).second) folders.push_back(f);
    }
    return folders;
}

std::vector<std::string> split_path_list(const char* list, char separator) {
    std::vector<std::string> parts;
    if (!list) return parts;
    std::string part;
    for (const char* c = list;; ++c) {
        // The closing zero ends a part as a separator does, so the last one is not lost: ":/a::/b"
        // cut at ':' gives "/a" and "/b".
        if (*c == separator || !*c) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (!*c) break;
        } else {
            part += *c;
        }
    }
    return parts;
}

std::string find_plugin(const std::string& name_or_path, std::string& error) {
    std::error_code ec;
    if (name_or_path.empty()) return error = "an empty plug-in name", std::string();
    // A bare name that exists in the current folder is taken before any plug-in folder is
    // searched.
    if (has_separator(name_or_path) || fs::exists(name_or_path, ec)) return name_or_path;
    const std::vector<std::string> folders = plugin_search_path();
    // The order of the folders counts before depth: a deep match in the first one beats a shallow
    // match in the second.
    for (const std::string& folder : folders) {
        std::string found = find_under(folder, name_or_path);
        if (!found.empty()) return found;
    }
    std::string where;
    for (const std::string& f : folders)
        where += (where.empty() ? "" : ", ") + f;
    error = "no plug-in named '" + name_or_path + "' in " +
            (where.empty() ? "any plug-in folder (none exists; set VST_PATH)" : where);
    return {};
}

std::vector<std::string> plugin_files(const std::vector<std::string>& folders) {
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        std::vector<std::string> here;
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code file_ec;
            if (has_module_suffix(it->path().filename().string()) &&
                fs::is_regular_file(it->path(), file_ec))
                here.push_back(it->path().string());
        }
        // Directory iteration has no set order. Sorting each folder's files by themselves keeps
        // the folders in the order given.
        std::sort(here.begin(), here.end());
        for (std::string& f : here) {
            std::error_code canon_ec;
            const std::string key = fs::weakly_canonical(f, canon_ec).string();
            // `seen` spans all the folders, so a folder given together with its parent does not
            // list its files twice.
            if (seen.insert(canon_ec ? f : key).second) files.push_back(std::move(f));
        }
    }
    return files;
}
