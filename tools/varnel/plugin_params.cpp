/*
 * Collects the host values to set on a loaded plug-in: the preset's first, then one for each
 * parameter text. The plug-in's unique id decides whether the Varnel helper exists; without it a
 * preset is refused and no scales are known. Entries and scales are both built in index order, as
 * resolve_param needs them to line up.
 */
#include "plugin_params.h"

#include "Application.h"
#include "param_varnel.h"

#include <cstring>
#include <memory>

namespace {

// The parameters as the plug-in names them; a Varnel plug-in that gives no long names gets
// those its application has.
std::vector<Param_Entry> plugin_entries(Vst2_Plugin& plugin, const Varnel_Params* varnel) {
    std::vector<Param_Entry> out;
    const std::vector<Param_Entry> own = varnel ? varnel->entries() : std::vector<Param_Entry>();
    for (VstInt32 i = 0; i < plugin.effect().numParams; ++i) {
        Param_Entry e{int(i), plugin.text(effGetParamName, i), "", false};
        VstParameterProperties p{};
        if (plugin.dispatch(effGetParameterProperties, i, 0, &p) == 1) {
            // strnlen bounds the read when the label fills its array without an ending zero.
            e.long_name.assign(p.label, strnlen(p.label, sizeof p.label));
            e.is_switch = (p.flags & vst2_param_is_switch) != 0;
        }
        // `own` is empty without the Varnel helper, so the size test skips this. The switch flag
        // is replaced together with the name.
        if (std::size_t(i) < own.size() && e.long_name.empty()) {
            e.long_name = own[std::size_t(i)].long_name;
            e.is_switch = own[std::size_t(i)].is_switch;
        }
        out.push_back(e);
    }
    return out;
}

} // namespace

int plugin_settings(Vst2_Plugin& plugin, const std::string& preset,
                    const std::vector<std::string>& params, std::vector<Plugin_Setting>& out,
                    std::string& error) {
    std::unique_ptr<Varnel_Params> varnel;
    if (plugin.effect().uniqueID == ZT_uniqueId) varnel = std::make_unique<Varnel_Params>();
    if (!preset.empty()) {
        if (!varnel)
            return error = "--preset reads Varnel's presets only, and " + plugin.path() +
                           " is another plug-in",
                   2;
        std::vector<float> values;
        if (const char* message = varnel->load_preset(preset, values))
            return error = preset + ": " + message, 1;
        for (std::size_t i = 0; i < values.size(); ++i)
            out.push_back({VstInt32(i), values[i]});
    }
    // With no texts to resolve, the plug-in is not asked for its parameters' names.
    if (params.empty()) return 0;
    const std::vector<Param_Entry> entries = plugin_entries(plugin, varnel.get());
    const std::vector<Param_Scale> scales = varnel ? varnel->scales() : std::vector<Param_Scale>();
    for (const std::string& text : params) {
        Param_Request r;
        if (!resolve_param(text, entries, scales, r, error)) return 2;
        // own_units is set only for a known scale, which needs the Varnel helper, so the pointer
        // is not null there. A repeated parameter is kept twice, the later value last.
        const float x = r.own_units ? varnel->host_value(r.index, r.value) : float(r.value);
        out.push_back({VstInt32(r.index), x});
    }
    return 0;
}
