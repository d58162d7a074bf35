// What `--preset` and `--param` of `varnel render` ask of a loaded plug-in: the host values to
// set, in the order to set them (the preset's values first, then each --param in the order
// given). The parameters are named as the plug-in names them (effGetParamName, and the long
// names and switch flags of effGetParameterProperties); Varnel's plug-in also takes values
// in its parameters' units, and presets.
#pragma once

#include "Plugin.h"

#include <string>
#include <vector>

struct Plugin_Setting {
    VstInt32 index;
    float value; // a host value, 0..1
};

// 0 with the settings, or the exit status with the message (without the command's prefix):
// 2 for a --param that the plug-in cannot take or a preset for another plug-in, 1 for a
// preset file that fails the plug-in's checks ("FILE: message").
int plugin_settings(Vst2_Plugin& plugin, const std::string& preset,
                    const std::vector<std::string>& params, std::vector<Plugin_Setting>& out,
                    std::string& error);
