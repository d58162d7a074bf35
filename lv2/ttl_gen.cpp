// Writes the bundle's data from the application's own parameter table: manifest.ttl, the
// plug-in's description varnel.ttl (ports, names, units, ranges, defaults) and the factory
// preset default.ttl. Run by the build, so that the table stays the only source.
//   varnel_lv2_ttl OUTDIR VERSION [--ui]
// --ui adds the X11 UI (varnel_ui.so, described by varnel_ui.ttl) to the manifest and the
// plug-in's description.
#include "ports.h"

#include "Application.h"
#include "Wid_Knob.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using App = ZT_Application;
using namespace varnel_lv2;

// Every document starts with this same block, which must declare each prefix the bodies use: an
// undeclared one makes the whole file unreadable as Turtle, while an unused one does no harm.
constexpr char prefixes[] = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                            "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                            "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                            "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// A float as the shortest decimal that reads back as the same float, always with a point
// (a Turtle decimal, not an integer).
std::string decimal(float v) {
    char text[32];
    // to_chars ignores the locale, so the point never turns into a comma, and fixed rules out an
    // exponent. It writes no terminating zero, hence the string is cut at r.ptr. 0.5 gives "0.5"
    // as it is; -60 gives "-60" and gets ".0" added.
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    std::string s(text, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// True for the master level and for the run of voiceCount consecutive indices from P_VLEVEL on;
// control_port gives just these ports the unit dB.
bool is_level(int i) {
    return i == App::P_MLEVEL || (i >= App::P_VLEVEL && i < App::P_VLEVEL + App::voiceCount);
}

// One control input port: its index, symbol, long name, range, default and unit.
void control_port(std::ostream& out, const App& app, int i) {
    // The default and range come from the built application, the name from the static table. The
    // index must be below paramCount, since neither lookup is checked here.
    const App::Param& p = *app.params[i];
    App::ParamProperties props{};
    App::paramProperties(i, props);
    out << "    lv2:port [\n        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << portOfParam(i) << " ;\n"
        << "        lv2:symbol \"" << paramSymbol(i) << "\" ;\n"
        << "        lv2:name \"" << props.longName << "\" ;\n";
    // A switch has no knob to ask for a range, so 0 and 1 are written out. Its default is its
    // present state, which is the default because nothing has changed the application since build.
    if (p.paramKind == App::Param::SWITCH) {
        out << "        lv2:portProperty lv2:toggled , lv2:integer ;\n"
            << "        lv2:default " << (p.isOn() ? 1 : 0) << " ;\n"
            << "        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n";
    } else {
        // The cast is unchecked: every parameter that is not a switch must have a ZT_Wid_Knob as
        // its widget, and build must have made it. The value and both limits are in the knob's
        // unit, not the host's normalised one.
        const auto& knob = *static_cast<const ZT_Wid_Knob*>(p.widget);
        out << "        lv2:default " << decimal(p.real()) << " ;\n"
            << "        lv2:minimum " << decimal(knob.mn) << " ;\n"
            << "        lv2:maximum " << decimal(knob.mx) << " ;\n";
        if (is_level(i)) out << "        units:unit units:db ;\n";
    }
    // The block ends without punctuation, here and in the other port writers, because only the
    // caller knows whether ";" for another port or the final "." follows.
    out << "    ] ";
}

void meter_port(std::ostream& out, int m) {
    // The order is that of the meter numbers: m = 1 is "Left level" at index METER_FIRST + 1. A
    // new meter needs its name here too, or its entry would be a null pointer.
    static const char* const names[meterCount] = {"Input level", "Left level", "Right level"};
    out << "    lv2:port [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << METER_FIRST + m << " ;\n"
        << "        lv2:symbol \"" << meterSymbol(m) << "\" ;\n"
        << "        lv2:name \"" << names[m] << "\" ;\n"
        << "        rdfs:comment \"The level display's line: 0 is -60 dBFS or below, 1 is 0 "
           "dBFS or above, linear in dB between.\" ;\n"
        << "        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n"
        << "    ] ";
}

// The index has to be the constant that the DSP module's connect_port compares with, as the host
// connects buffers by that number.
void audio_port(std::ostream& out, bool input, int index, const char* symbol, const char* name) {
    out << "    lv2:port [\n        a lv2:" << (input ? "InputPort" : "OutputPort")
        << " , lv2:AudioPort ;\n        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << symbol << "\" ;\n        lv2:name \"" << name << "\" ;\n"
        << "    ] ";
}

// "0.1.0" as LV2's minor and micro versions (the major version is the URI's).
void versions(std::ostream& out, const std::string& version) {
    // Parts that sscanf cannot read keep their zero. The major number is folded into the minor
    // one, so "1.2.3" gives 1002 and 3, and "0.1.0" gives 1 and 0; the order of versions holds
    // while minor stays below 1000.
    int major = 0, minor = 0, micro = 0;
    std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &micro);
    out << "    lv2:minorVersion " << major * 1000 + minor << " ;\n"
        << "    lv2:microVersion " << micro << " ;\n";
}

// Builds one long statement about a single subject, so everything up to the last port is joined by
// ";" and only the end has ".". The application must already be built, as control_port reads its
// parameters and knobs.
std::string plugin_ttl(const App& app, const std::string& version, bool withUi) {
    std::ostringstream out;
    out << prefixes << "<" << pluginUri << ">\n"
        << "    a lv2:Plugin , lv2:ChorusPlugin , doap:Project ;\n"
        << "    doap:name \"" << ZT_effectName << "\" ;\n"
        << "    doap:license <http://opensource.org/licenses/MIT> ;\n"
        << "    doap:maintainer [\n        foaf:name \"" << ZT_vendorString << "\" ;\n"
        << "        foaf:homepage <https://" << ZT_vendorString << "/> ;\n    ] ;\n";
    versions(out, version);
    // This tells hosts that run may be called from a real-time thread, so it holds only while run
    // neither locks nor allocates.
    out << "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    if (withUi) out << "    ui:ui <" << uiUri << "> ;\n";
    audio_port(out, true, AUDIO_IN, "in", "In");
    out << ";\n";
    audio_port(out, false, AUDIO_OUT_L, "out_left", "Left out");
    out << ";\n";
    audio_port(out, false, AUDIO_OUT_R, "out_right", "Right out");
    // The separator goes before each port, which continues the statement from the audio ports and
    // leaves none dangling before the final ".".
    for (int i = 0; i < App::paramCount; ++i) {
        out << ";\n";
        control_port(out, app, i);
    }
    for (int m = 0; m < meterCount; ++m) {
        out << ";\n";
        meter_port(out, m);
    }
    out << ".\n";
    return out.str();
}

std::string manifest_ttl(bool withUi) {
    std::ostringstream out;
    // The file names are relative to the manifest, so the bundle can be moved. main writes
    // varnel.ttl and default.ttl under these same names; a rename has to be made in both places.
    out << prefixes << "<" << pluginUri << ">\n    a lv2:Plugin ;\n"
        << "    lv2:binary <varnel.so> ;\n    rdfs:seeAlso <varnel.ttl> .\n\n"
        << "<" << presetUri << ">\n    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << pluginUri << "> ;\n    rdfs:seeAlso <default.ttl> .\n";
    if (withUi)
        out << "\n<" << uiUri << ">\n    a ui:X11UI ;\n    ui:binary <varnel_ui.so> ;\n"
            << "    rdfs:seeAlso <varnel_ui.ttl> .\n";
    return out.str();
}

// The factory preset: every control port at its default.
std::string preset_ttl(const App& app) {
    std::ostringstream out;
    out << prefixes << "<" << presetUri << ">\n    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << pluginUri << "> ;\n"
        << "    rdfs:label \"Default\" ";
    for (int i = 0; i < App::paramCount; ++i) {
        const App::Param& p = *app.params[i];
        // A preset finds its ports by symbol, so this must be the symbol control_port writes. The
        // values are in the port's unit as well, with a switch as 1.0 or 0.0.
        out << ";\n    lv2:port [\n        lv2:symbol \"" << paramSymbol(i) << "\" ;\n"
            << "        pset:value "
            << (p.paramKind == App::Param::SWITCH ? (p.isOn() ? "1.0" : "0.0") : decimal(p.real()))
            << " ;\n    ] ";
    }
    out << ".\n";
    return out.str();
}

bool write(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as "\n" on every platform.
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Closing before the test flushes the buffer, so a full disk shows up too. A failed open also
    // leaves the stream in error, so one test covers opening, writing and closing.
    file.close();
    if (!file) std::cerr << "varnel_lv2_ttl: cannot write " << path << "\n";
    return bool(file);
}

} // namespace

int main(int argc, char** argv) {
    // argc counts the program's name: 3 is the plain call and 4 is allowed only with --ui. argv[3]
    // is read only when argc is 4.
    if (argc < 3 || (argc == 4 && std::strcmp(argv[3], "--ui") != 0) || argc > 4) {
        std::cerr << "usage: varnel_lv2_ttl OUTDIR VERSION [--ui]\n";
        return 2;
    }
    const std::string dir = argv[1];
    const bool withUi = argc == 4;
    App app;
    // Must come before the texts are made: the parameters' defaults and the knobs' limits are read
    // from the built application.
    app.build();
    // The first failure stops the rest, and files already written stay. destroy runs either way;
    // the exit code is 1 for a failed write, against 2 for wrong arguments.
    const bool ok = write(dir + "/manifest.ttl", manifest_ttl(withUi)) &&
                    write(dir + "/varnel.ttl", plugin_ttl(app, argv[2], withUi)) &&
                    write(dir + "/default.ttl", preset_ttl(app));
    app.destroy();
    return ok ? 0 : 1;
}
