// What a host's plug-in scan sees of an instance: its identity, its record and every
// parameter, as the plug-in answers them after effOpen with a sample rate and block size.
#pragma once

#include "Plugin.h"

#include <string>
#include <vector>

struct Vst2_Scan {
    // What effGetParameterProperties answered; `answered` false when the plug-in gave no
    // record (the rest is then empty). Each field's flag says whether it means anything.
    struct Properties {
        bool answered = false;
        VstInt32 flags = 0; // the vst2_param_* bits
        std::string long_name, short_name, category_label;
        float step = 0, small_step = 0, large_step = 0;    // vst2_param_float_steps
        VstInt32 min_integer = 0, max_integer = 0;         // vst2_param_integer_range
        VstInt32 step_integer = 0, large_step_integer = 0; // vst2_param_integer_steps
        int display_index = 0;                             // vst2_param_display_index
        int category = 0, category_size = 0;               // vst2_param_category, 1-based
    };
    struct Parameter {
        VstInt32 index;
        std::string name, label, display;
        float value; // the host value, 0..1
        Properties properties;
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
    // Whether any parameter answered effGetParameterProperties.
    bool has_properties() const;
};

// The name of a plug-in category (effGetPlugCategory): "effect", "instrument", "analysis",
// "mastering", "spatializer", "room effect", "surround", "restoration", "offline", "shell",
// "generator"; "unknown" for 0 and for any other number.
const char* vst2_category_name(VstInt32 category);

// What a parameter record says besides its names, as short words joined by blanks:
// "switch", "int MIN..MAX", "steps STEP/SMALL/LARGE", "int-steps STEP/LARGE", "shown N";
// empty when none.
std::string vst2_property_words(const Vst2_Scan::Properties& p);

// Opens the instance, gives it `rate` and `block` and reads everything above.
Vst2_Scan vst2_scan(Vst2_Plugin& plugin, float rate = 44100.0f, VstInt32 block = 512);
