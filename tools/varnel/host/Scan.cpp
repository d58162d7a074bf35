// The scan of a plug-in's identity and parameters.
#include "Scan.h"

#include <cstdio>

// Reads what a plug-in instance answers about itself into one record, and turns the record's raw
// numbers into words. vst2_scan configures the instance first, then collects the names, the
// versions, the AEffect fields and one entry per parameter, with properties_of fetching each
// property record. The functions that make text read only the finished record and need no live
// plug-in. A parameter without a property record keeps the defaults with `answered` false, and
// that flag is what has_properties looks for.
std::string Vst2_Scan::unique_id_text() const {
    std::string s;
    auto id = std::uint32_t(unique_id);
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = char((id >> shift) & 0xFF);
        // 0x41620043 gives "Ab.C", as its zero byte lies below 0x20. Bytes from 0x80 up become
        // dots whether char is signed or not: they are then negative or above 0x7E.
        s += c >= 0x20 && c < 0x7F ? c : '.';
    }
    return s;
}

std::string Vst2_Scan::flag_names() const {
    // The table's order is the order of the words in the text. A set bit without an entry here
    // adds nothing.
    static const struct {
        VstInt32 bit;
        const char* name;
    } names[] = {{vst2_has_editor, "editor"},        {vst2_can_replacing, "replacing"},
                 {vst2_program_chunks, "chunks"},    {vst2_is_synth, "synth"},
                 {vst2_no_sound_in_stop, "no-tail"}, {vst2_can_double_replacing, "double"}};
    std::string s;
    for (const auto& n : names)
        if (flags & n.bit) s += std::string(n.name) + " ";
    return s;
}

bool Vst2_Scan::has_properties() const {
    for (const auto& p : parameters)
        if (p.properties.answered) return true;
    return false;
}

const char* vst2_category_name(VstInt32 category) {
    // Indexed by the category number, so the order must follow the numbers and the list must reach
    // vst2_category_generator.
    static const char* const names[] = {"unknown",     "effect",      "instrument",  "analysis",
                                        "mastering",   "spatializer", "room effect", "surround",
                                        "restoration", "offline",     "shell",       "generator"};
    // The number comes from the plug-in, so both bounds are checked before it is used as an index.
    return category > 0 && category <= vst2_category_generator ? names[category] : names[0];
}

std::string vst2_property_words(const Vst2_Scan::Properties& p) {
    std::string s;
    // One buffer serves all the words: `add` copies it into `s` before the next snprintf writes
    // over it.
    char buf[96];
    // The blank goes in front of every word but the first: a switch with the range 0 to 4 gives
    // "switch int 0..4".
    auto add = [&s](const char* w) { s += s.empty() ? w : std::string(" ") + w; };
    if (p.flags & vst2_param_is_switch) add("switch");
    if (p.flags & vst2_param_integer_range)
        std::snprintf(buf, sizeof buf, "int %d..%d", int(p.min_integer), int(p.max_integer)),
            add(buf);
    if (p.flags & vst2_param_float_steps)
        std::snprintf(buf, sizeof buf, "steps %g/%g/%g", double(p.step), double(p.small_step),
                      double(p.large_step)),
            add(buf);
    if (p.flags & vst2_param_integer_steps)
        std::snprintf(buf, sizeof buf, "int-steps %d/%d", int(p.step_integer),
                      int(p.large_step_integer)),
            add(buf);
    if (p.flags & vst2_param_display_index)
        std::snprintf(buf, sizeof buf, "shown %d", p.display_index), add(buf);
    return s;
}

namespace {

// A text field of the record, up to its zero or its end (plug-ins may fill it whole).
std::string field(const char* text, std::size_t size) {
    // The size is tested before the character, so a field filled without a zero is not read past
    // its end.
    std::size_t n = 0;
    while (n < size && text[n])
        ++n;
    return {text, n};
}

// The record the plug-in answers for parameter `index`, asked with a zeroed one (plug-ins
// may write only a part of it).
Vst2_Scan::Properties properties_of(Vst2_Plugin& plugin, VstInt32 index) {
    VstParameterProperties r{};
    Vst2_Scan::Properties p;
    // Only the answer 1 counts as a record. After any other answer, whatever was written to `r` is
    // dropped.
    if (plugin.dispatch(effGetParameterProperties, index, 0, &r) != 1) return p;
    p.answered = true;
    p.flags = r.flags;
    p.long_name = field(r.label, sizeof r.label);
    p.short_name = field(r.shortLabel, sizeof r.shortLabel);
    p.step = r.stepFloat, p.small_step = r.smallStepFloat, p.large_step = r.largeStepFloat;
    p.min_integer = r.minInteger, p.max_integer = r.maxInteger;
    p.step_integer = r.stepInteger, p.large_step_integer = r.largeStepInteger;
    p.display_index = r.displayIndex;
    // Without the flag the category stays 0 and its label empty, and the printing code takes a
    // category of 0 as none.
    if (r.flags & vst2_param_category) {
        p.category = r.category;
        p.category_size = r.numParametersInCategory;
        p.category_label = field(r.categoryLabel, sizeof r.categoryLabel);
    }
    return p;
}

} // namespace

Vst2_Scan vst2_scan(Vst2_Plugin& plugin, float rate, VstInt32 block) {
    // Has to come before the reads, which are meant to show the instance with its rate and block
    // size set.
    plugin.configure(rate, block);
    const AEffect& e = plugin.effect();
    Vst2_Scan s;
    s.name = plugin.text(effGetEffectName);
    s.vendor = plugin.text(effGetVendorString);
    s.product = plugin.text(effGetProductString);
    s.vendor_version = VstInt32(plugin.dispatch(effGetVendorVersion));
    s.vst_version = VstInt32(plugin.dispatch(effGetVstVersion));
    s.category = VstInt32(plugin.dispatch(effGetPlugCategory));
    s.unique_id = e.uniqueID;
    s.flags = e.flags;
    s.inputs = e.numInputs;
    s.outputs = e.numOutputs;
    s.initial_delay = e.initialDelay;
    s.programs = e.numPrograms;
    // Entry i holds parameter i, counted from 0. The braces fill Parameter in the order of its
    // fields and ask the plug-in in that same order: name, label, display, value, properties.
    for (VstInt32 i = 0; i < e.numParams; ++i)
        s.parameters.push_back(
            {i, plugin.text(effGetParamName, i), plugin.text(effGetParamLabel, i),
             plugin.text(effGetParamDisplay, i), plugin.parameter(i), properties_of(plugin, i)});
    return s;
}
