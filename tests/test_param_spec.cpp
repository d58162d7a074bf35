// `--param NAME=VALUE`: which parameter a text names and the value it asks for, against a
// small table like a plug-in's (short names shared by several parameters, long names), and
// against Varnel's own scales, whose values in units must land exactly on the host values
// that store them.
#include "Headless.h"
#include "param_spec.h"
#include "param_varnel.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Four parameters named as Varnel names its first ones: short names that repeat, long
// names that do not.
const std::vector<Param_Entry> entries = {
    {0, "Distort", "Main switch", true},  {1, "State", "Voice 1", true},
    {2, "Level", "Main level", false},    {3, "Pan", "Main pan", false},
    {4, "Level", "Voice 1 level", false}, {5, "Shift", "Voice 1 shift", false},
};
const Param_Scale level{true, -48.0, 0.0, {{"dB", 1.0}}};
const Param_Scale pan{true, -1.2, 1.2, {}};
const Param_Scale shift{true, 0.01, 1.0, {{"%", 0.01}}};
const std::vector<Param_Scale> scales = {{}, {}, level, pan, level, shift};

struct Ok {
    const char* text;
    int index;
    double value;
    bool own_units;
};

TEST(ParamSpec, NamesLongNamesAndIndicesPickTheParameter) {
    const Ok cases[] = {
        {"0=0.25", 0, 0.25, false},
        {"2=0.5", 2, 0.5, false},    // after an index a plain number is a host value
        {"2=-12dB", 2, -12.0, true}, // ... and a unit says what it is
        {"Main level=-12dB", 2, -12.0, true},
        {"main level=-12", 2, -12.0, true}, // after a name it is in the parameter's units
        {"  MAIN   Level = -12 db ", 2, -12.0, true},
        {"main pan=-0.5", 3, -0.5, true},
        {"main pan=+1.2", 3, 1.2, true},
        {"main l=0dB", 2, 0.0, true},   // a unique prefix
        {"main=off", 0, 0.0, false},    // the only "main" switch
        {"main=-6dB", 2, -6.0, true},   // the only "main" parameter in dB
        {"distort=on", 0, 1.0, false},  // the plug-in's own name
        {"voice 1=off", 1, 0.0, false}, // a long name matched whole wins over longer ones
        {"voice 1=1", 1, 1.0, false},   // a switch takes host values too
        {"voice 1 shift=45%", 5, 0.45, true},
        {"voice 1 shift=0.45", 5, 0.45, true},
        {"voice 1 shift=1%", 5, 0.01, true},
        {"state=on", 1, 1.0, false}, // a short name that only one parameter has
        {"shift=100%", 5, 1.0, true},
    };
    for (const Ok& c : cases) {
        Param_Request r;
        std::string error;
        ASSERT_TRUE(resolve_param(c.text, entries, scales, r, error)) << c.text << ": " << error;
        EXPECT_EQ(r.index, c.index) << c.text;
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.own_units, c.own_units) << c.text;
    }
}

struct Bad {
    const char* text;
    const char* message; // the whole message
};

TEST(ParamSpec, MistakesAreExplainedWithTheCandidates) {
    const Bad cases[] = {
        {"level", "bad --param 'level': NAME=VALUE or INDEX=VALUE expected"},
        {"=0.5", "bad --param '=0.5': NAME=VALUE or INDEX=VALUE expected"},
        {"6=0.5", "bad --param '6=0.5': the plug-in has 6 parameters (0 to 5)"},
        {"-1=0.5", "bad --param '-1=0.5': the plug-in has 6 parameters (0 to 5)"},
        {"0=nan", "bad --param '0=nan': INDEX=VALUE expected, a number from 0 to 1"},
        {"0=1.5", "bad --param '0=1.5': the value must be 0 to 1"},
        {"2=2", "bad --param '2=2': the value must be 0 to 1 (or -48 to 0 dB after the name)"},
        {"level=-6dB",
         "bad --param 'level=-6dB': 'level' names 2 parameters: 2 Main level, 4 Voice 1 level; "
         "give more of the name"},
        {"main=0.5", "bad --param 'main=0.5': 'main' names 3 parameters: 0 Main switch, 2 Main "
                     "level, 3 Main pan; give more of the name"},
        {"gain=0.5", "bad --param 'gain=0.5': no parameter is named 'gain'; the parameters are "
                     "0 Main switch, 1 Voice 1, 2 Main level, 3 Main pan, 4 Voice 1 level, 5 "
                     "Voice 1 shift"},
        {"main level=5dB", "bad --param 'main level=5dB': Main level takes -48 to 0 dB"},
        {"main level=-49", "bad --param 'main level=-49': Main level takes -48 to 0 dB"},
        {"main level=-6%", "bad --param 'main level=-6%': Main level takes -48 to 0 dB, not '%'"},
        {"main pan=0.5dB", "bad --param 'main pan=0.5dB': Main pan takes -1.2 to 1.2, not 'dB'"},
        {"main pan=1.3", "bad --param 'main pan=1.3': Main pan takes -1.2 to 1.2"},
        {"voice 1 shift=0%",
         "bad --param 'voice 1 shift=0%': Voice 1 shift takes 0.01 to 1 or 1 to 100 %"},
        {"main level=on",
         "bad --param 'main level=on': Main level is not a switch: on and off are for switches"},
        {"main level=loud", "bad --param 'main level=loud': 'loud' is not a value"},
        {"main level=inf", "bad --param 'main level=inf': 'inf' is not a value"},
    };
    for (const Bad& c : cases) {
        Param_Request r;
        std::string error;
        EXPECT_FALSE(resolve_param(c.text, entries, scales, r, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(ParamSpec, WithoutScalesOnlyHostValuesAndSwitchesAreTaken) {
    Param_Request r;
    std::string error;
    ASSERT_TRUE(resolve_param("main level=0.25", entries, {}, r, error)) << error;
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(r.value, 0.25);
    EXPECT_FALSE(r.own_units);
    ASSERT_TRUE(resolve_param("main switch=on", entries, {}, r, error)) << error;
    EXPECT_EQ(r.value, 1.0);
    EXPECT_FALSE(resolve_param("main level=-6dB", entries, {}, r, error));
    EXPECT_EQ(error, "bad --param 'main level=-6dB': no units are known for this plug-in's "
                     "parameters: give Main level a value from 0 to 1");
    EXPECT_FALSE(resolve_param("main level=-6", entries, {}, r, error));
    EXPECT_EQ(error, "bad --param 'main level=-6': the value must be 0 to 1");
    // Without long names, the short ones.
    const std::vector<Param_Entry> shorts = {{0, "Left", "", false}, {1, "Right", "", false}};
    ASSERT_TRUE(resolve_param("r=1", shorts, {}, r, error)) << error;
    EXPECT_EQ(r.index, 1);
    EXPECT_FALSE(resolve_param("a=0.5", shorts, {}, r, error));
    EXPECT_EQ(error, "bad --param 'a=0.5': no parameter is named 'a'; the parameters are 0 Left, "
                     "1 Right");
}

// The scales come from the application's table; each value given in units must be stored
// exactly by the host value answered for it, as the plug-in's own setParameter stores it.
TEST(ParamSpec, VarnelValuesInUnitsLandOnTheirHostValues) {
    Varnel_Params varnel;
    const std::vector<Param_Entry> names = varnel.entries();
    const std::vector<Param_Scale> own = varnel.scales();
    ASSERT_EQ(names.size(), 27u);
    ASSERT_EQ(own.size(), 27u);
    EXPECT_TRUE(names[0].is_switch && names[6].is_switch && !names[7].is_switch);
    EXPECT_FALSE(own[0].known);
    // Each value lands on the host value that stores it, or when none does on the smallest
    // whose stored value lies above it (a host value one step lower stores less).
    ZT_Main_Headless check;
    auto stored = [&check](int index, float x) {
        check.setParameter(index, x);
        return check.application.params[index]->real();
    };
    struct Unit_Case {
        const char* text;
        int index;
        float wanted;
        bool exact; // whether some host value stores it
    } cases[] = {
        {"Voice 3 level=-12dB", 11, -12.0f, true}, {"main level=-48dB", 7, -48.0f, true},
        {"main level=0", 7, 0.0f, true},           {"main pan=-0.6", 8, -0.6f, true},
        {"main pan=1.2", 8, 1.2f, true},           {"voice 6 pan=-1.2", 20, -1.2f, true},
        {"voice 2 shift=1%", 22, 0.01f, true},     {"voice 6 shift=100%", 26, 1.0f, true},
        {"main pan=-0.5", 8, -0.5f, false},        {"Voice 4 level=-0.1 dB", 12, -0.1f, false},
        {"voice 2 shift=45%", 22, 0.45f, true},
    };
    for (const Unit_Case& c : cases) {
        Param_Request r;
        std::string error;
        ASSERT_TRUE(resolve_param(c.text, names, own, r, error)) << c.text << ": " << error;
        ASSERT_EQ(r.index, c.index) << c.text;
        ASSERT_TRUE(r.own_units) << c.text;
        const float x = varnel.host_value(r.index, r.value);
        const float got = stored(r.index, x);
        EXPECT_EQ(check.getParameter(r.index), x) << c.text; // it reads back as it was set
        EXPECT_EQ(got == c.wanted, c.exact) << c.text << " stores " << got;
        EXPECT_GE(got, c.wanted) << c.text;
        if (x > 0.0f) {
            EXPECT_LT(stored(r.index, std::nextafter(x, 0.0f)), c.wanted) << c.text;
        }
    }
    // The errors name the application's ranges.
    Param_Request r;
    std::string error;
    EXPECT_FALSE(resolve_param("voice 3 shift=101%", names, own, r, error));
    EXPECT_EQ(error,
              "bad --param 'voice 3 shift=101%': Voice 3 shift takes 0.01 to 1 or 1 to 100 %");
    EXPECT_FALSE(resolve_param("voice=on", names, own, r, error)); // six switches
    EXPECT_EQ(error, "bad --param 'voice=on': 'voice' names 6 parameters: 1 Voice 1, 2 Voice 2, "
                     "3 Voice 3, 4 Voice 4, 5 Voice 5, 6 Voice 6; give more of the name");
    EXPECT_FALSE(resolve_param("level=-6dB", names, own, r, error));
    EXPECT_NE(error.find("'level' names 7 parameters: 7 Main level, 9 Voice 1 level"),
              std::string::npos)
        << error;
}

TEST(ParamSpec, VarnelPresetsAreReadWithThePluginsChecks) {
    Varnel_Params varnel;
    ZT_Main_Headless saved;
    saved.setParameter(0, 0.0f);
    saved.setParameter(11, 0.75f);
    const std::string path = testing::TempDir() + "param_spec.zelk";
    ASSERT_EQ(saved.application.savePresetFile(path.c_str()), nullptr);
    std::vector<float> values;
    ASSERT_EQ(varnel.load_preset(path, values), nullptr);
    ASSERT_EQ(values.size(), 27u);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(values[std::size_t(i)], saved.getParameter(i)) << i;
    // A file of the wrong size: the application's own message, and nothing read.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_TRUE(f);
    std::fputc(0, f);
    std::fclose(f);
    values.clear();
    EXPECT_STREQ(varnel.load_preset(path, values), "Bad content in preset file.");
    EXPECT_TRUE(values.empty());
    EXPECT_STREQ(varnel.load_preset(path + ".none", values), "Cannot open this file.");
    std::remove(path.c_str());
}

} // namespace
