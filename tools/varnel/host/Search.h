// Finding plug-in modules as hosts do: by path, or by name in the folders where VST 2.x
// plug-ins are installed. The folders and how file names compare differ per platform
// (posix/search.cpp, win32/search.cpp); the rest is the same everywhere (Search.cpp).
#pragma once

#include <string>
#include <vector>

// The folders searched, in order: those in VST_PATH, then LXVST_PATH (separated by ':', on
// Windows ';'), then the usual ones: ~/.vst, /usr/local/lib/vst, /usr/lib/vst; on Windows
// %ProgramFiles%\VSTPlugins, %ProgramFiles%\Steinberg\VSTPlugins, %CommonProgramFiles%\VST2,
// %CommonProgramFiles%\Steinberg\VST2 (and the same under the 32-bit Program Files folders).
// Folders that do not exist are left out; none appears twice.
std::vector<std::string> plugin_search_path();

// Whether a file named `file` is the module called `name`: `name` itself or `name` with the
// module suffix (".so", ".dll"); case-insensitive on Windows.
bool plugin_file_matches(const std::string& file, const std::string& name);
// Whether `file` ends with the module suffix (case-insensitive on Windows).
bool has_module_suffix(const std::string& file);

// The module that `name_or_path` names. A path (anything with a folder separator, or a file
// that exists as given) is answered as it is, for the loader to judge. A name is looked for
// in each folder of plugin_search_path() in turn, that folder and its subfolders, the
// shallowest match first. Empty with the reason in `error` when no folder holds it.
std::string find_plugin(const std::string& name_or_path, std::string& error);

// Every module file (by its suffix) under the folders, recursively, in a stable order:
// folder by folder, each sorted by path. A path seen twice is listed once.
std::vector<std::string> plugin_files(const std::vector<std::string>& folders);

// For the platform files: the folders of `candidates` that exist, each once, in order; and a
// list such as VST_PATH cut at `separator` (empty parts left out; none for null).
std::vector<std::string> existing_folders(const std::vector<std::string>& candidates);
std::vector<std::string> split_path_list(const char* list, char separator);
