// What a host that asks for parameter properties (effGetParameterProperties) is told, through
// the built module on every build: a long name unique among the 27, a short name, the switch
// flag for the seven switches and the groups Main and Voice 1 .. 6 with their sizes; nothing
// for an index outside the table. And the same record read from a plug-in that no one here
// wrote (Debian's lsp-plugins-vst, when it is installed), which fixes the layout.
#include "plugin_fixture.h"

#include "Plugin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr int count = 27;

struct Expected {
    const char* longName;
    const char* shortName;
    bool isSwitch;
    int category; // 1 Main, 2 .. 7 Voice 1 .. 6
};

std::vector<Expected> expected() {
    std::vector<Expected> e = {{"Main switch", "Main", true, 1}};
    for (int k = 1; k <= 6; ++k)
        e.push_back({nullptr, nullptr, true, k + 1});
    e.push_back({"Main level", "M level", false, 1});
    e.push_back({"Main pan", "M pan", false, 1});
    for (const char* what : {"level", "pan", "shift"})
        for (int k = 1; k <= 6; ++k)
            e.push_back({what, what, false, k + 1});
    return e;
}

// The long and short names that `expected` leaves to be made from the voice and the kind.
std::string long_name(const Expected& e, int index) {
    if (index >= 1 && index <= 6) return "Voice " + std::to_string(index);
    if (e.category == 1) return e.longName;
    return "Voice " + std::to_string(e.category - 1) + " " + e.longName;
}
std::string short_name(const Expected& e, int index) {
    if (index >= 1 && index <= 6) return "Voice " + std::to_string(index);
    if (e.category == 1) return e.shortName;
    const std::string kind = e.shortName;
    return "V" + std::to_string(e.category - 1) +
           (kind == "level" ? " lev"
            : kind == "pan" ? " pan"
                            : " shft");
}

// A record filled with a pattern, so that a field the plug-in leaves alone shows.
VstParameterProperties patterned() {
    VstParameterProperties p;
    std::memset(&p, 0xAB, sizeof p);
    return p;
}

bool all_bytes(const void* data, std::size_t size, unsigned char value) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (b[i] != value) return false;
    return true;
}

// A text field: terminated inside the field and zero after its text.
std::string field_text(const char* field, std::size_t size) {
    std::size_t n = strnlen(field, size);
    if (n == size || !all_bytes(field + n, size - n, 0)) return "<not a clean field>";
    return std::string(field, n);
}

} // namespace

TEST(PluginProperties, EveryParameterHasItsNamesFlagsAndGroup) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start();
    ASSERT_EQ(v.effect->numParams, count);
    const std::vector<Expected> table = expected();
    ASSERT_EQ(table.size(), std::size_t(count));
    std::set<std::string> longs, shorts;
    int in_category[8] = {};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        const Expected& e = table[std::size_t(i)];
        VstParameterProperties p = patterned();
        ASSERT_EQ(v.dispatch(effGetParameterProperties, i, 0, &p), 1);
        EXPECT_EQ(field_text(p.label, sizeof p.label), long_name(e, i));
        EXPECT_EQ(field_text(p.shortLabel, sizeof p.shortLabel), short_name(e, i));
        EXPECT_EQ(p.flags, vst2_param_category | (e.isSwitch ? vst2_param_is_switch : 0));
        EXPECT_EQ(p.category, e.category);
        const std::string group =
            e.category == 1 ? "Main" : "Voice " + std::to_string(e.category - 1);
        EXPECT_EQ(field_text(p.categoryLabel, sizeof p.categoryLabel), group);
        EXPECT_EQ(p.numParametersInCategory, e.category == 1 ? 3 : 4);
        // What the flags do not claim is zero: the layer hands the effect a cleared record.
        EXPECT_TRUE(all_bytes(&p, offsetof(VstParameterProperties, label), 0));
        EXPECT_TRUE(all_bytes(&p.minInteger,
                              offsetof(VstParameterProperties, shortLabel) -
                                  offsetof(VstParameterProperties, minInteger),
                              0));
        EXPECT_EQ(p.displayIndex, 0);
        EXPECT_EQ(p.reserved, 0);
        EXPECT_TRUE(all_bytes(p.future, sizeof p.future, 0));
        longs.insert(p.label);
        shorts.insert(p.shortLabel);
        ++in_category[p.category & 7];
    }
    EXPECT_EQ(longs.size(), std::size_t(count)) << "long names repeat";
    EXPECT_EQ(shorts.size(), std::size_t(count)) << "short names repeat";
    EXPECT_EQ(in_category[1], 3);
    for (int c = 2; c <= 7; ++c)
        EXPECT_EQ(in_category[c], 4) << "category " << c;
}

TEST(PluginProperties, NoRecordOutsideTheTable) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start();
    for (VstInt32 index : {-1, count, count + 1, 1000, INT_MIN, INT_MAX}) {
        VstParameterProperties p = patterned();
        EXPECT_EQ(v.dispatch(effGetParameterProperties, index, 0, &p), 0) << index;
        EXPECT_TRUE(all_bytes(&p, sizeof p, 0xAB)) << "written for " << index;
    }
    EXPECT_EQ(v.dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
}

// lsp's delay compensator (comp-delay-mono): its toggles, its three-way mode and its knobs,
// read through our host side into our record.
TEST(PluginProperties, DebiansLspPluginAnswersInTheSameLayout) {
    const std::string path = "/usr/lib/vst/lsp-plugins/comp-delay-mono.so";
    // Under Wine the Linux file is there too, but it is no module that Windows loads.
    if (std::string(module_suffix) != ".so") GTEST_SKIP() << "lsp's modules are Linux ones";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
#ifdef __SANITIZE_ADDRESS__
    // lsp's module leaks what it allocates, which LeakSanitizer would count against us.
    GTEST_SKIP() << "lsp's module leaks under LeakSanitizer";
#endif
    std::string error;
    auto lsp = Vst2_Plugin::load(path, error);
    ASSERT_TRUE(lsp) << error;
    lsp->configure(44100.0f, 512);
    const VstInt32 n = lsp->effect().numParams;
    ASSERT_GT(n, 2);
    for (VstInt32 i = 0; i < n; ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        VstParameterProperties p{};
        ASSERT_EQ(lsp->dispatch(effGetParameterProperties, i, 0, &p), 1);
        // The short name is the parameter's name; the long one is a real text.
        EXPECT_EQ(field_text(p.shortLabel, sizeof p.shortLabel), lsp->text(effGetParamName, i));
        EXPECT_GT(strnlen(p.label, sizeof p.label), 0u);
        EXPECT_LT(strnlen(p.label, sizeof p.label), sizeof p.label);
        EXPECT_EQ(p.flags & ~vst2_param_is_switch, 0);
        EXPECT_LE(p.minInteger, p.maxInteger);
        if (p.flags & vst2_param_is_switch) {
            EXPECT_EQ(p.minInteger, 0);
            EXPECT_EQ(p.maxInteger, 1);
            EXPECT_EQ(p.stepFloat, 1.0f);
        }
        EXPECT_GT(p.stepFloat, 0.0f);
        EXPECT_LE(p.stepFloat, 1.0f);
    }
    VstParameterProperties bypass{}, mode{};
    ASSERT_EQ(lsp->dispatch(effGetParameterProperties, 0, 0, &bypass), 1);
    ASSERT_EQ(lsp->dispatch(effGetParameterProperties, 1, 0, &mode), 1);
    EXPECT_STREQ(bypass.label, "Bypass");
    EXPECT_EQ(bypass.flags, vst2_param_is_switch);
    EXPECT_STREQ(mode.label, "Mode");
    EXPECT_EQ(mode.flags, 0);
    EXPECT_EQ(mode.maxInteger, 2);
    EXPECT_EQ(mode.stepFloat, 0.5f);
    EXPECT_EQ(mode.smallStepFloat, 0.5f);
    EXPECT_EQ(mode.largeStepFloat, 0.5f);
    for (VstInt32 index : {-1, n}) {
        VstParameterProperties p = patterned();
        EXPECT_EQ(lsp->dispatch(effGetParameterProperties, index, 0, &p), 0) << index;
        EXPECT_TRUE(all_bytes(&p, sizeof p, 0xAB)) << index;
    }
}
