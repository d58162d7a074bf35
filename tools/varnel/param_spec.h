// What one `--param` of `varnel render` or `varnel editor` asks for: "INDEX=VALUE" or
// "NAME=VALUE", the parameter picked by its index, its name or its long name, and the value
// as a host value (0..1), as on/off for a switch, or in the parameter's own units where the
// program knows them (Varnel's). Pure functions: the caller gives the parameters as the host
// learned them and the scales it knows.
//
// Names: the text before '=' is an index when it is an integer, else the start of a name or a
// long name, without regard to case or to runs of spaces. A name matched whole wins over
// longer ones ("voice 5" is Voice 5, not Voice 5 level); several matches are narrowed to the
// parameters that take a value of the form given ("main=off": the only switch whose name
// starts with "main"); any other ambiguity, and a name that matches nothing, is an error that
// lists the candidates.
//
// Values: "on" and "off" for switches; a number with a unit (-12dB, 45%) in the units that the
// parameter's scale lists; a plain number after a name is in the parameter's own units when
// its scale is known (-12 for a level in dB, -0.5 for a pan), else, and always after an
// index, a host value from 0 to 1.
#pragma once

#include <string>
#include <vector>

// A parameter as the host learned it: its index, its name (effGetParamName), its long name
// (effGetParameterProperties' label; empty when the plug-in gave none) and whether the
// plug-in calls it a switch.
struct Param_Entry {
    int index = 0;
    std::string name, long_name;
    bool is_switch = false;
};

// The values a parameter takes in its own units, when the program knows them: the range as
// the plug-in shows it, and the units a number may carry, each with the factor that brings a
// value in that unit into the parameter's own ("%" 0.01 for a fraction). Unknown scales
// (known false) take host values only.
struct Param_Scale {
    struct Unit {
        std::string suffix;
        double factor = 1.0;
    };
    bool known = false;
    double min = 0.0, max = 1.0;
    std::vector<Unit> units;
};

// What a --param asks: the parameter's index and the value, either a host value 0..1 or
// (own_units) a value of the parameter's own scale within its range, which the caller turns
// into the host value that stores it.
struct Param_Request {
    int index = 0;
    double value = 0.0;
    bool own_units = false;
};

// Resolves `text` against the parameters (`scales` holds one scale per entry, in the same
// order, or is empty when no scale is known). False with the message in `error` (without the
// command's prefix) when the text is not of the form, names no parameter or several, or its
// value does not fit the parameter.
bool resolve_param(const std::string& text, const std::vector<Param_Entry>& entries,
                   const std::vector<Param_Scale>& scales, Param_Request& request,
                   std::string& error);
