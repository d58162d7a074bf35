// `varnel info` and `varnel render`: what a host's scan sees of a VST 2.x plug-in, and an
// offline host that runs audio through one. Both load the plug-in through its entry point,
// as a host does (host/Plugin.h).
#pragma once

#include <string>

// Each takes the words after its own name and answers the exit status: 0 done, 1 failed,
// 2 wrong arguments.
int info_main(int argc, char** argv);
int render_main(int argc, char** argv);

// The plug-in loaded when no --plugin is given: the built Varnel module beside the program,
// else one named varnel in the plug-in folders (host/Search.h), else the one in the build
// tree's plugin/ folder.
std::string default_plugin_path();

// Whole-word number parsing for the options; false when `text` is not such a number.
bool parse_int(const char* text, long& value);
// "INDEX=VALUE": a whole-word integer, '=' and a whole-word real (nan and inf included); false
// when `text` is not that. Whether the index names a parameter and the value is in range is
// the caller's to check.
bool parse_param(const char* text, long& index, double& value);
