// The scan of a plug-in's identity and parameters.
#include "Scan.h"

std::string Vst2_Scan::unique_id_text() const {
    std::string s;
    auto id = std::uint32_t(unique_id);
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = char((id >> shift) & 0xFF);
        s += c >= 0x20 && c < 0x7F ? c : '.';
    }
    return s;
}

std::string Vst2_Scan::flag_names() const {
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

Vst2_Scan vst2_scan(Vst2_Plugin& plugin, float rate, VstInt32 block) {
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
    for (VstInt32 i = 0; i < e.numParams; ++i)
        s.parameters.push_back({i, plugin.text(effGetParamName, i),
                                plugin.text(effGetParamLabel, i),
                                plugin.text(effGetParamDisplay, i), plugin.parameter(i)});
    return s;
}
