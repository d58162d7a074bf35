// Varnel's own parameters as `varnel render` and `varnel editor` take them: their scales in
// the units the plug-in shows (from the application's table), the exact host value that
// stores a value given in those units, and preset files read with the plug-in's own checks.
// All of it asks a headless instance of the application, so that the answers are the
// plug-in's own.
#pragma once

#include "param_spec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZT_Main_Headless;

class Varnel_Params {
public:
    Varnel_Params();
    ~Varnel_Params();
    Varnel_Params(const Varnel_Params&) = delete;
    Varnel_Params& operator=(const Varnel_Params&) = delete;

    // One scale per parameter in index order: levels -48 to 0 dB, pans -1.2 to 1.2 with no
    // unit, shifts 0.01 to 1 or 1 to 100 %; switches have none.
    std::vector<Param_Scale> scales() const;
    // The parameters' names, long names and switch flags, as the plug-in gives them.
    std::vector<Param_Entry> entries() const;
    // The host value of parameter `index` whose setParameter stores `value` (own units), or
    // the nearest above it when no host value stores it exactly.
    float host_value(int index, double value);
    // Reads a preset file into `host_values` (one per parameter); null, or the plug-in's
    // message when the file fails its checks.
    const char* load_preset(const std::string& path, std::vector<float>& host_values);

private:
    std::unique_ptr<ZT_Main_Headless> h_;
};
