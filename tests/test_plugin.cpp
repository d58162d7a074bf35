// The built plug-in module as hosts load it (dlopen on Linux, LoadLibrary under Wine): the
// entry, the identity a host reads, programs and capabilities, and the sound and parameter
// texts through the binary against the application's headless binding, which the
// application's own tests check in depth.
#include "plugin_fixture.h"

#include "Headless.h"
#include "Scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry names the module exports on this platform.
std::vector<const char*> entry_names() {
    // The suffix picks the list, so the tests that loop over it look up five names for a .dll and
    // two otherwise. A listed name that the module doesn't export fails those tests.
    if (std::string(module_suffix) == ".dll")
        return {"VSTPluginMain", "main", "MAIN", "_VSTPluginMain", "_MAIN"};
    return {"VSTPluginMain", "main"};
}

// Every request a host without a version would get asked, counted.
int version_asks = 0, other_asks = 0;
// The callback is a plain function with no state of its own, so it counts in the two globals
// above. Its answer of 0 to the version request is what makes this host versionless.
VstIntPtr VST2_CALLBACK versionless_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                         float) {
    ++(opcode == audioMasterVersion ? version_asks : other_asks);
    return 0;
}

} // namespace

TEST(PluginEntry, TheModuleLoads) {
    ASSERT_NE(varnel_module(), nullptr) << varnel_module_error;
}

TEST(PluginEntry, AHostWithoutAVersionGetsNoEffect) {
    ASSERT_NE(varnel_module(), nullptr) << varnel_module_error;
    for (const char* name : entry_names()) {
        SCOPED_TRACE(name);
        // The entry is looked up and called directly, not through Varnel, so that the test can
        // pass its own callback, or none, and see the raw return value.
        auto entry = reinterpret_cast<Vst2_Entry>(module_symbol(varnel_module(), name));
        ASSERT_NE(entry, nullptr);
        // Both counters are cleared for each name, so the exact counts below belong to a single
        // entry call.
        version_asks = other_asks = 0;
        EXPECT_EQ(entry(&versionless_host), nullptr);
        EXPECT_EQ(version_asks, 1);
        EXPECT_EQ(other_asks, 0) << "an instance was made: it asked for its window size";
        // With no callback at all there is nobody to ask for a version; the entry must return null
        // here too, without calling through the null pointer.
        EXPECT_EQ(entry(nullptr), nullptr);
    }
}

TEST(PluginEntry, EveryExportedNameMakesAnInstanceOfItsOwn) {
    // This instance stays alive and untouched while the loop makes and destroys one more per name,
    // so a shared effect or shared parameters would show up against it.
    Varnel first;
    ASSERT_TRUE(first.effect) << varnel_module_error;
    for (const char* name : entry_names()) {
        SCOPED_TRACE(name);
        Varnel v(name);
        ASSERT_TRUE(v.effect);
        EXPECT_NE(v.effect, first.effect);
        EXPECT_EQ(v.effect->magic, vst2_magic);
        EXPECT_EQ(v.text(effGetEffectName), "Varnel");
        // The check below relies on 0.25 differing from the value parameter 7 has in a fresh
        // instance, since first is never set.
        v.set(7, 0.25f);
        EXPECT_NE(first.get(7), v.get(7));
    }
}

TEST(PluginIdentity, TheRecordAndTheIdentityRequests) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    const AEffect& e = *v.effect;
    EXPECT_EQ(e.magic, vst2_magic);
    EXPECT_EQ(e.numPrograms, 1);
    // Valid parameter indices are therefore 0 to 26, which the loops and range checks in the later
    // tests write out as literals.
    EXPECT_EQ(e.numParams, 27);
    EXPECT_EQ(e.numInputs, 1);
    EXPECT_EQ(e.numOutputs, 2);
    // The flags are compared as a whole, so one more flag, such as the one announcing chunks,
    // fails here as surely as a missing one.
    EXPECT_EQ(e.flags, vst2_can_replacing | vst2_has_editor);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.version, 1);
    // The first letter sits in the lowest byte: 0x56, 0x72, 0x6E and 0x6C give 0x6C6E7256. Read
    // from the highest byte down, that is "lnrV", the text the scan test expects.
    EXPECT_EQ(e.uniqueID, 'V' | 'r' << 8 | 'n' << 16 | 'l' << 24);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
    EXPECT_EQ(v.text(effGetEffectName), "Varnel");
    EXPECT_EQ(v.text(effGetVendorString), "varnel.audio");
    EXPECT_EQ(v.text(effGetProductString), "varnel.audio Varnel");
    EXPECT_EQ(v.dispatch(effGetEffectName, 0, 0, nullptr), 0); // no field, no answer
    char field[64];
    EXPECT_EQ(v.dispatch(effGetVendorString, 0, 0, field), 1);
    EXPECT_EQ(v.dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(v.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(v.dispatch(effGetPlugCategory), 1);
    // While it was made, it asked for the editor's size, and for nothing else but the version.
    EXPECT_EQ(v.asked.of(audioMasterSizeWindow), 1);
    EXPECT_EQ(v.asked.width, 400);
    EXPECT_EQ(v.asked.height, 296);
}

TEST(PluginIdentity, TextsStayInsideTheHostsFields) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    // The size is the room the host's field is taken to have for that request, counting the
    // terminator; an 8-byte field holds at most seven characters.
    struct Case {
        VstInt32 opcode, index, size;
    } cases[] = {{effGetEffectName, 0, 32},         {effGetVendorString, 0, 64},
                 {effGetProductString, 0, 64},      {effGetProgramName, 0, 24},
                 {effGetProgramNameIndexed, 0, 24}, {effGetParamName, 0, 8},
                 {effGetParamLabel, 26, 8},         {effGetParamDisplay, 7, 8},
                 {effGetParamDisplay, 0, 8},        {effGetParamLabel, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        char field[128];
        // The filler makes each write visible. For a size of 8, byte 7 must have become 0 and
        // bytes 8 to 127 must still be 0x55.
        std::memset(field, 0x55, sizeof field);
        v.dispatch(c.opcode, c.index, 0, field);
        // This looks at the field's last byte, not at the end of the text, so after a short text
        // such as "Varnel" the remainder up to that byte must be zeroed as well.
        EXPECT_EQ(field[c.size - 1], 0) << "not terminated inside the field";
        for (int i = c.size; i < int(sizeof field); ++i)
            ASSERT_EQ(field[i], 0x55) << "written at " << i;
    }
}

TEST(PluginPrograms, OneProgramThatNeverChanges) {
    // The reference gets no program requests; both instances are otherwise driven alike, so a
    // difference in the final renders can come only from those requests.
    Varnel v, reference;
    ASSERT_TRUE(v.effect && reference.effect) << varnel_module_error;
    EXPECT_EQ(v.text(effGetProgramName), "Default program");
    for (VstInt32 category : {-1, 0, 1, 7})
        for (VstInt32 index : {0, 1, 5, -3}) {
            // A fresh zeroed field each time keeps the name from an earlier answer from passing
            // for this one.
            char name[24] = {};
            EXPECT_EQ(v.dispatch(effGetProgramNameIndexed, index, category, name), 1);
            EXPECT_STREQ(name, "Default program");
        }
    v.start();
    reference.start();
    std::vector<float> before(27);
    for (int i = 0; i < 27; ++i)
        before[i] = v.get(i);
    char other[] = "Another name";
    // Apart from 0 these numbers lie outside the single program; selecting them must leave program
    // 0 current and the parameters as they were.
    for (VstIntPtr program : {0, 1, -1, 40}) {
        v.dispatch(effSetProgram, 0, program);
        EXPECT_EQ(v.dispatch(effGetProgram), 0);
        v.dispatch(effSetProgramName, 0, 0, other);
        EXPECT_EQ(v.text(effGetProgramName), "Default program");
    }
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(v.get(i), before[i]) << i;
    const std::vector<float> in = test_signal(3000);
    EXPECT_EQ(v.render(in), reference.render(in));
}

TEST(PluginCapabilities, NoCapabilitiesNoMidiNoChunks) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    for (const char* can : {"receiveVstMidiEvent", "receiveVstEvents", "sendVstMidiEvent", "bypass",
                            "plugAsChannelInsert", ""}) {
        // The request takes a writable pointer, so the literal is copied first. For the empty
        // name, data() still points to a terminator.
        std::string text = can;
        EXPECT_EQ(v.dispatch(effCanDo, 0, 0, text.data()), 0) << can;
    }
    v.start();
    // Switching off and on again after the start, then rendering, gives the plug-in its usual
    // moments to ask the host for something before the counts are read.
    v.dispatch(effMainsChanged, 0, 0);
    v.dispatch(effMainsChanged, 0, 1);
    v.render(test_signal(2000));
    EXPECT_EQ(v.asked.of(audioMasterWantMidi), 0);
    // Nothing but the version and the window size, ever.
    int others = 0;
    for (int op = 0; op < 64; ++op)
        if (op != audioMasterVersion && op != audioMasterSizeWindow) others += v.asked.of(op);
    EXPECT_EQ(others, 0);

    for (VstInt32 i : {0, 7, 26})
        EXPECT_EQ(v.dispatch(effCanBeAutomated, i), 1) << i;
    // These are the nearest indices outside the valid range, one on each side.
    for (VstInt32 i : {-1, 27})
        EXPECT_EQ(v.dispatch(effCanBeAutomated, i), 0) << i;
    char properties[256] = {};
    for (VstInt32 op : {effSetBypass, effGetTailSize, effGetInputProperties, effGetOutputProperties,
                        effProcessEvents})
        EXPECT_EQ(v.dispatch(op, 0, 1, properties), 0) << op;
    // The state is kept through the parameters: a host that asks for a chunk anyway gets
    // none, and one it hands over changes nothing.
    void* data = &v;
    // The pointer starts out non-null, so finding null afterwards proves that the call wrote it.
    // Index 1 asks for the program's chunk and index 0, below, for the whole bank's.
    EXPECT_EQ(v.dispatch(effGetChunk, 1, 0, &data), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(v.dispatch(effGetChunk, 0, 0, &data), 0);
    const float level = v.get(7);
    char chunk[16] = {1, 2, 3};
    v.dispatch(effSetChunk, 1, sizeof chunk, chunk);
    EXPECT_EQ(v.get(7), level);
}

TEST(PluginProcess, TheOldAccumulatingEntryLeavesTheOutputsAlone) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start();
    // An accumulating call would add to these buffers. Different non-zero fillers reveal both
    // adding and clearing, and also a mix-up of the two channels.
    std::vector<float> in = test_signal(256), l(256, 0.125f), r(256, -2.0f);
    float* ins[] = {in.data()};
    float* outs[] = {l.data(), r.data()};
    v.effect->process(v.effect, ins, outs, 256);
    EXPECT_EQ(l, std::vector<float>(256, 0.125f));
    EXPECT_EQ(r, std::vector<float>(256, -2.0f));
}

TEST(PluginProcess, TheRateIsTruncatedToWholeHertz) {
    const std::vector<float> in = test_signal(6000);
    // Each call uses a new instance, so no sound state carries over, and sets the rate before
    // switching on. Without an effect it returns an empty result, since a fatal assertion can't be
    // used in a lambda that returns a value; the check on the first result catches that.
    auto at = [&](float rate, bool tell) {
        Varnel v;
        if (!v.effect) return Stereo{};
        v.dispatch(effOpen);
        if (tell) v.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        v.dispatch(effMainsChanged, 0, 1);
        return v.render(in);
    };
    const Stereo whole = at(44100.0f, true);
    ASSERT_FALSE(whole.l.empty()) << varnel_module_error;
    // Truncation gives 44100 here, while rounding would give 44101, which the last check shows to
    // sound different. The result -1 means that no sample differs.
    EXPECT_EQ(at(44100.9f, true).differs(whole), -1);
    // Before any rate, every effect has the clock 44100.
    EXPECT_EQ(at(0.0f, false).differs(whole), -1);
    // The clock is heard: one hertz more changes the voices.
    EXPECT_NE(at(44101.0f, true).differs(whole), -1);
}

namespace {

// One set of host values: parameter index and 0..1 value.
struct Setting {
    const char* what;
    std::vector<std::pair<int, float>> values;
};

// Parameters that a row leaves out keep their defaults. The fixed-bits test picks row 3 by
// position, so reordering the rows or editing that one changes its expected hash.
const Setting settings[] = {
    {"defaults", {}},
    {"bypass", {{0, 0.0f}}},
    {"unity dry, no voices", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {7, 1.0f}, {8, 0.5f}}},
    {"six voices, wide pans",
     {{5, 1}, {6, 1}, {9, 1}, {14, 0.3f}, {15, 0}, {16, 1}, {20, 0.9f}, {21, 1}, {26, 0}}},
    {"quiet and one-sided", {{7, 0.1f}, {8, 0.05f}, {10, 0.6f}, {17, 0.8f}, {23, 0.33f}}},
    {"bypass with settings", {{5, 1}, {7, 0.7f}, {0, 0.2f}}},
};

// The same input through the application's headless binding, in calls of 512 frames.
Stereo headless_render(ZT_Main_Headless& h, const std::vector<float>& in) {
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (std::size_t at = 0; at < in.size(); at += 512) {
        // The last call takes what is left: 5000 frames make nine calls of 512 and one of 392.
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(512, in.size() - at));
        h.process(in.data() + at, out.l.data() + at, out.r.data() + at, n);
    }
    return out;
}

} // namespace

TEST(PluginProcess, SoundAndParametersAreTheApplications) {
    const std::vector<float> in = test_signal(5000, 7);
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        // Both sides are made anew for each setting, because they must have the same history for
        // an exact comparison of their sound.
        Varnel v;
        ASSERT_TRUE(v.effect) << varnel_module_error;
        ZT_Main_Headless h;
        v.start();
        for (auto [index, value] : s.values) {
            v.set(index, value);
            h.setParameter(index, value);
        }
        for (int i = 0; i < 27; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(v.get(i), h.getParameter(i));
            EXPECT_EQ(v.text(effGetParamName, i), h.name(i));
            EXPECT_EQ(v.text(effGetParamLabel, i), h.label(i));
            EXPECT_EQ(v.text(effGetParamDisplay, i), h.display(i));
        }
        v.settle();
        // The counterpart of settle on the headless side: 1024 silent frames in two calls, whose
        // output is dropped. Changing one side's run-in without the other would let their states
        // drift apart before the compared render.
        headless_render(h, std::vector<float>(1024, 0.0f));
        const Stereo want = headless_render(h, in);
        const Stereo got = v.render(in);
        EXPECT_EQ(got.differs(want), -1);
        // Two silent outputs would also be equal, so some sample has to exceed 0.01.
        EXPECT_FALSE(got.bounded(0.01f)) << "silence";
    }
}

// The host's own loader opens and closes the module, as a plug-in scan does (run alone, as
// CTest runs it on Linux, that unloads the module: under LeakSanitizer nothing may stay).
TEST(PluginProcess, TheHostsScanSeesTheParameterTable) {
    std::string error;
    auto p = Vst2_Plugin::load(varnel_path(), error);
    ASSERT_TRUE(p) << error;
    const Vst2_Scan s = vst2_scan(*p);
    // A fresh application holds the defaults, so the value checks below also show that scanning
    // leaves the parameters unchanged.
    ZT_Main_Headless h;
    EXPECT_EQ(s.name, "Varnel");
    EXPECT_EQ(s.unique_id_text(), "lnrV");
    // This must stop the test on failure, because elements 7 and 26 are read directly below.
    ASSERT_EQ(s.parameters.size(), 27u);
    for (const Vst2_Scan::Parameter& q : s.parameters) {
        SCOPED_TRACE(q.index);
        EXPECT_EQ(q.name, h.name(q.index));
        EXPECT_EQ(q.label, h.label(q.index));
        EXPECT_EQ(q.display, h.display(q.index));
        EXPECT_EQ(q.value, h.getParameter(q.index));
    }
    // Literal texts anchor the table: the loop above would still pass if the plug-in and the
    // application changed together.
    EXPECT_EQ(s.parameters[7].display, "-6.0000");
    EXPECT_EQ(s.parameters[26].label, "of freq");
}

// A fixed render whose bits every build (Linux, both Windows builds) must reproduce.
TEST(PluginProcess, TheSameBitsOnEveryBuild) {
    Varnel v;
    ASSERT_TRUE(v.effect) << varnel_module_error;
    v.start(48000.0f, 300);
    for (auto [index, value] : settings[3].values)
        v.set(index, value);
    // Row 3 leaves parameters 8 and 12 alone, so these two add to it and override nothing.
    v.set(8, 0.375f);
    v.set(12, 0.625f);
    const std::vector<float> in = test_signal(20000, 99);
    const Stereo out = v.render(in, {300, 17, 512, 1000});
    EXPECT_FALSE(out.bounded(0.01f)) << "silence";
    // The input is hashed by itself, as both channels, to tell a generator that differs between
    // builds from processing that does. If this fails, the output hash below says nothing about
    // the plug-in.
    EXPECT_EQ(Stereo({in, in}).hash(), 16281233988650619941u) << "input";
    // The number stands for this exact rate, settings, input and arithmetic; a deliberate change
    // to any of them needs a new one, which all builds must then agree on.
    EXPECT_EQ(out.hash(), 14735330429661923767u) << "output";
}
