// The parameters as hosts that ask for their properties show them: long names that tell
// the seven switches, levels and pans apart, and the groups they belong to.
#include "Application.h"

namespace {

constexpr int voices = ZT_Application::voiceCount;

// The groups: Main, then one per voice.
constexpr const char* group_names[voices + 1] = {"Main",    "Voice 1", "Voice 2", "Voice 3",
                                                 "Voice 4", "Voice 5", "Voice 6"};
constexpr int main_size = 3;  // switch, level, pan
constexpr int voice_size = 4; // switch, level, pan, shift

struct Names {
    const char* longName;
    const char* shortName;
};

// By parameter index.
constexpr Names names[ZT_Application::paramCount] = {
    {"Main switch", "Main"},      {"Voice 1", "Voice 1"},       {"Voice 2", "Voice 2"},
    {"Voice 3", "Voice 3"},       {"Voice 4", "Voice 4"},       {"Voice 5", "Voice 5"},
    {"Voice 6", "Voice 6"},       {"Main level", "M level"},    {"Main pan", "M pan"},
    {"Voice 1 level", "V1 lev"},  {"Voice 2 level", "V2 lev"},  {"Voice 3 level", "V3 lev"},
    {"Voice 4 level", "V4 lev"},  {"Voice 5 level", "V5 lev"},  {"Voice 6 level", "V6 lev"},
    {"Voice 1 pan", "V1 pan"},    {"Voice 2 pan", "V2 pan"},    {"Voice 3 pan", "V3 pan"},
    {"Voice 4 pan", "V4 pan"},    {"Voice 5 pan", "V5 pan"},    {"Voice 6 pan", "V6 pan"},
    {"Voice 1 shift", "V1 shft"}, {"Voice 2 shift", "V2 shft"}, {"Voice 3 shift", "V3 shft"},
    {"Voice 4 shift", "V4 shft"}, {"Voice 5 shift", "V5 shft"}, {"Voice 6 shift", "V6 shft"},
};

// The voice that parameter `index` belongs to (1 .. voices), or 0 for the main ones.
int group_of(std::int32_t index) {
    using A = ZT_Application;
    if (index == A::P_MAIN || index == A::P_MLEVEL || index == A::P_MPAN) return 0;
    for (int first : {A::P_VSWITCH, A::P_VLEVEL, A::P_VPAN, A::P_VSHIFT})
        if (index >= first && index < first + voices) return index - first + 1;
    return 0;
}

} // namespace

bool ZT_Application::paramProperties(std::int32_t index, ParamProperties& out) {
    if (index < 0 || index >= paramCount) return false;
    const int group = group_of(index);
    out.longName = names[index].longName;
    out.shortName = names[index].shortName;
    out.isSwitch = index == P_MAIN || (index >= P_VSWITCH && index < P_VSWITCH + voiceCount);
    out.group = group;
    out.groupName = group_names[group];
    out.groupSize = group ? voice_size : main_size;
    return true;
}
