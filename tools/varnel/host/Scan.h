// What a host's plug-in scan sees of an instance: its identity, its record and every
// parameter, as the plug-in answers them after effOpen with a sample rate and block size.
#pragma once

#include "Plugin.h"

#include <string>
#include <vector>

struct Vst2_Scan {
    struct Parameter {
        VstInt32 index;
        std::string name, label, display;
        float value; // the host value, 0..1
    };
    std::string name, vendor, product;
    VstInt32 vendor_version = 0, vst_version = 0, category = 0;
    VstInt32 unique_id = 0;
    VstInt32 flags = 0;
    VstInt32 inputs = 0, outputs = 0, initial_delay = 0, programs = 0;
    std::vector<Parameter> parameters;

    // The unique ID's four characters, the most significant byte first; bytes that are not
    // printable show as '.'.
    std::string unique_id_text() const;
    // The names of the set flags, each followed by a blank ("editor replacing ").
    std::string flag_names() const;
};

// Opens the instance, gives it `rate` and `block` and reads everything above.
Vst2_Scan vst2_scan(Vst2_Plugin& plugin, float rate = 44100.0f, VstInt32 block = 512);
