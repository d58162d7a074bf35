#include "param_varnel.h"

#include "Headless.h"
#include "Wid_Knob.h"

#include <bit>

namespace {

using App = ZT_Application;

bool in_group(int i, int first) {
    return i >= first && i < first + App::voiceCount;
}

// The long name the plug-in gives a parameter ("Main level", "Voice 3 pan", "Voice 5"), from
// the application's own table of its parameters' properties.
std::string long_name(int i) {
    ZT_Application::ParamProperties props{};
    return ZT_Application::paramProperties(i, props) ? props.longName : "";
}

} // namespace

Varnel_Params::Varnel_Params() : h_(std::make_unique<ZT_Main_Headless>()) {}

Varnel_Params::~Varnel_Params() = default;

std::vector<Param_Scale> Varnel_Params::scales() const {
    std::vector<Param_Scale> out(App::paramCount);
    for (int i = 0; i < App::paramCount; ++i) {
        const App::Param& p = *h_->application.params[i];
        if (p.paramKind != App::Param::REAL_KIND || !p.widget) continue;
        // The range is the knob's, which the host values span.
        const auto& knob = *static_cast<const ZT_Wid_Knob*>(p.widget);
        Param_Scale& s = out[std::size_t(i)];
        s.known = true, s.min = knob.mn, s.max = knob.mx;
        if (i == App::P_MLEVEL || in_group(i, App::P_VLEVEL)) s.units = {{"dB", 1.0}};
        // The editor shows a shift in per cent of its range's top.
        if (in_group(i, App::P_VSHIFT)) s.units = {{"%", 0.01}};
    }
    return out;
}

std::vector<Param_Entry> Varnel_Params::entries() const {
    std::vector<Param_Entry> out;
    for (int i = 0; i < App::paramCount; ++i)
        out.push_back({i, h_->name(i), long_name(i),
                       h_->application.params[i]->paramKind == App::Param::SWITCH});
    return out;
}

float Varnel_Params::host_value(int index, double value) {
    // The application's own answer to a host asking after that word: the smallest host value
    // whose change stores at least it.
    const App& a = h_->application;
    return a.hostValue(*a.params[index], std::bit_cast<std::int32_t>(static_cast<float>(value)));
}

const char* Varnel_Params::load_preset(const std::string& path, std::vector<float>& host_values) {
    if (const char* message = h_->application.loadPresetFile(path.c_str())) return message;
    host_values.clear();
    for (int i = 0; i < App::paramCount; ++i)
        host_values.push_back(h_->getParameter(i));
    return nullptr;
}
