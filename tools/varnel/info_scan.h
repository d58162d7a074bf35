// `varnel info --scan`: every VST 2.x plug-in under some folders, each probed in a child
// process of this program (`varnel info --probe PATH`, not shown in the usage), so that one
// that crashes or hangs in its entry is reported and the listing goes on.
#pragma once

#include <string>
#include <vector>

// Lists the plug-ins under `folders` (the plug-in search path when empty), as text or JSON,
// each probe given `seconds`. Answers the exit status: 0 when the folders could be read,
// whatever the plug-ins did; 1 when a folder is not one.
int info_scan(const std::vector<std::string>& folders, bool json, double seconds);

// The child's side: loads the plug-in at `path`, opens it and prints one line of its
// identity for the parent; on failure "varnel info: REASON" and status 1.
int info_probe(const std::string& path);
