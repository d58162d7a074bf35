// The application through its headless host binding: the graph's processing, the parameter
// table as a host sees it, the switches, the editor's controls and the meter feed.
#include "app_host_record.h"

#include "Buffer.h"
#include "Effect.h"
#include "Effects/Arith.h"
#include "Effects/Shift.h"
#include "Headless.h"
#include "Interp.h"
#include "Soundpipe.h"
#include "Wid.h"
#include "Wid_Butt.h"
#include "Wid_Knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using App = ZT_Application;

struct Stereo {
    std::vector<float> l, r;
};

// One mono input feeds both sides. The outputs are sized to the input first, because process()
// writes through bare pointers and cannot grow them.
Stereo run(ZT_Main_Headless& h, const std::vector<float>& in) {
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    h.process(in.data(), out.l.data(), out.r.data(), static_cast<std::int32_t>(in.size()));
    return out;
}

// The phase comes from the index each time, not from a running sum, so no rounding error builds up
// over a long signal.
std::vector<float> sine(std::size_t n, double freq, double amp, double rate = 44100) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amp * std::sin(2 * 3.141592653589793 * freq * i / rate));
    return v;
}

float quantised(float x) {
    return static_cast<float>(static_cast<std::int32_t>(x * 268435456.0f)) * 0x1p-28f;
}

// Runs blocks until every switch has settled (a switch crossfades over one block).
void settle(ZT_Main_Headless& h) {
    run(h, std::vector<float>(512, 0.0f));
    run(h, std::vector<float>(512, 0.0f));
}

} // namespace

TEST(AppProcess, ZeroFramesLeavesTheOutputsAlone) {
    ZT_Main_Headless h;
    // Marker values that neither silence nor the input of 0.5 would produce, so that a write to
    // either output shows.
    float l = 7.0f, r = 8.0f, in = 0.5f;
    h.process(&in, &l, &r, 0);
    EXPECT_EQ(l, 7.0f);
    EXPECT_EQ(r, 8.0f);
}

TEST(AppProcess, LongCallsRunInChunksOf512) {
    ZT_Main_Headless h;
    run(h, std::vector<float>(1300, 0.25f));
    EXPECT_EQ(h.application.pipe->bl.load(), 276); // 512, 512, then the rest
}

TEST(AppProcess, BypassGivesTheClampedQuantisedInputOnBothSides) {
    ZT_Main_Headless h;
    h.setParameter(App::P_MAIN, 0.0f);
    settle(h);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is expected at the low end of the clamp, -1, and not as silence. The other values keep
    // their sign and are cut to -1..1.
    const std::vector<float> in = {1.5f, -3.0f, nan, 0.3f, -0.123456f, 1.0f, -1.0f, 0.0f};
    const std::vector<float> want = {1.0f, -1.0f, -1.0f, quantised(0.3f), quantised(-0.123456f),
                                     1.0f, -1.0f, 0.0f};
    // Repeated, so that every case also lands in the middle of a vector of samples.
    std::vector<float> many, wanted;
    // Starting at element 0, 1 or 2 gives runs of 8, 7 and 6 values, so each round of three moves
    // the cases by 21 samples, an odd number, against the vector width. The total of 63 also
    // leaves a remainder after the last full vector.
    for (int k = 0; k < 9; ++k) {
        many.insert(many.end(), in.begin() + k % 3, in.end());
        wanted.insert(wanted.end(), want.begin() + k % 3, want.end());
    }
    Stereo out = run(h, many);
    for (std::size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(out.l[i], wanted[i]) << i;
        EXPECT_EQ(out.r[i], wanted[i]) << i;
    }
}

// An oracle: the output side of the graph made again of its own effects, in the same order
// and with the same switching history, with settings computed here.
class Oracle {
public:
    // The calls have a fixed order: mix() and voice() add effects after the constructor has sent
    // "-b", end() closes the build once with "-e", and only then may run() process. The order of
    // the add() calls is the order of the graph, so it has to follow the application's.
    ZT_Soundpipe* pipe = nullptr;
    ZT_Buffer *in = nullptr, *l = nullptr, *r = nullptr, *t = nullptr;
    // Every effect made by add(), in order of creation; the destructor deletes them from here.
    std::vector<ZT_Object*> all;
    std::vector<ZT_Object*> off; // switched off before the first block

    // The bypass copies, which the build switches off while the main switch is on.
    Oracle() {
        int answer = 0;
        ZT_exec("ZT_Soundpipe -bl %i -b", &pipe, 512, &answer);
        for (ZT_Buffer** b : {&in, &l, &r, &t})
            ZT_exec("ZT_Buffer", b);
        off.push_back(add("ZT_Effect_Copy -i %o -o %o", in, l));
        off.push_back(add("ZT_Effect_Copy -i %o -o %o", in, r));
    }
    ~Oracle() {
        // Teardown runs backwards: the effects go before the buffers they read and write, and the
        // pipe goes last.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            ZT_exec("%o -delete", *it);
        for (ZT_Buffer* b : {t, r, l, in})
            ZT_exec("%o -delete", b);
        ZT_exec("%o -delete", pipe);
    }
    // The copy and shift commands take different numbers of arguments, so k is passed in every
    // call and defaults to 0 for commands that have no place for it.
    ZT_Object* add(const char* command, ZT_Buffer* a, ZT_Buffer* b, double k = 0) {
        ZT_Object* e = nullptr;
        ZT_exec(command, &e, a, b, k);
        all.push_back(e);
        return e;
    }
    // Gain and balance: 10^(L/20), the far side reduced by the pan.
    void mix(ZT_Buffer* src, double level, double pan, bool add, bool on = true) {
        // Decibels to a linear factor: a level of -6 gives 10^-0.3, about 0.501, and 0 gives
        // exactly 1.
        const double g = std::pow(10.0, level / 20.0);
        const char* c = add ? "ZT_Effect_Koef -i %o -o %o -oper mul -mode add -k %f"
                            : "ZT_Effect_Koef -i %o -o %o -oper mul -k %f";
        // The bool parameter named add hides the method, hence this->. A positive pan reduces the
        // left side and a negative one the right. Past 1 the factor turns negative: a pan of 1.14
        // gives the left side -0.14 of the gain, so it is inverted instead of silent.
        ZT_Object* a = this->add(c, src, l, g * (pan >= 0 ? 1 - pan : 1));
        ZT_Object* b = this->add(c, src, r, g * (pan >= 0 ? 1 : 1 + pan));
        if (!on) off.insert(off.end(), {a, b});
    }
    void voice(double shiftValue, double level, double pan, bool on) {
        // A shift value of 0.15 becomes -45 here. The voice is written to t and mixed from t at
        // once, before the next voice overwrites it, which is why one scratch buffer serves all
        // six.
        ZT_Object* s = add("ZT_Effect_Shift -i %o -o %o -s %f", in, t, -300 * shiftValue);
        if (!on) off.push_back(s);
        mix(t, level, pan, true, on);
    }
    // The settling copies last, then the clock and the switches.
    void end(int clock) {
        add("ZT_Effect_Copy -i %o -o %o", l, l);
        add("ZT_Effect_Copy -i %o -o %o", r, r);
        int answer = 0;
        // The clock and the switches are sent only after the build is closed, and before the first
        // block. Effects in off are therefore built switched on and start with a change of state,
        // as in the application; leaving them out of the graph would give a different first block.
        ZT_exec("ZT_Soundpipe %o -e", pipe, &answer);
        for (ZT_Object* e : all)
            ZT_exec("ZT_Effect %o -clock %i", e, clock);
        for (ZT_Object* e : off)
            ZT_exec("ZT_Effect %o -on 0", e);
    }
    Stereo run(const std::vector<float>& x) {
        Stereo out{std::vector<float>(x.size()), std::vector<float>(x.size())};
        // The chunks must be the same 512 samples as the application's: a switch fades over one
        // block, so other boundaries would put the fades on other samples and break the exact
        // comparison.
        for (std::size_t s = 0; s < x.size(); s += 512) {
            const std::size_t n = std::min<std::size_t>(512, x.size() - s);
            for (std::size_t i = 0; i < n; ++i)
                in->samples()[i] =
                    static_cast<std::int32_t>(std::clamp(x[s + i], -1.0f, 1.0f) * 268435456.0f);
            // The length has to be stored before process(), since the last chunk may be shorter:
            // 700 samples run as 512 and 188.
            pipe->bl.store(static_cast<std::int32_t>(n));
            pipe->process();
            for (std::size_t i = 0; i < n; ++i) {
                out.l[s + i] = static_cast<float>(l->samples()[i]) * 0x1p-28f;
                out.r[s + i] = static_cast<float>(r->samples()[i]) * 0x1p-28f;
            }
        }
        return out;
    }
};

TEST(AppProcess, UnityDryMixIsTheKoefScaling) {
    ZT_Main_Headless h;
    for (int k = 0; k < App::voiceCount; ++k)
        h.setParameter(App::P_VSWITCH + k, 0.0f);
    // Host value 1 is 0 dB, and 0.5 is the middle of the pan range, so both gains are exactly 1.
    h.setParameter(App::P_MLEVEL, 1.0f);
    h.setParameter(App::P_MPAN, 0.5f);
    settle(h);
    // This oracle has no voices at all. Exact equality below therefore also proves that voices
    // which are switched off and settled add nothing to the output.
    Oracle o;
    o.mix(o.in, 0.0, 0.0, false);
    o.end(44100);
    // The same two silent blocks that settle() gave the application, so that the bypass copies
    // have faded out here too.
    o.run(std::vector<float>(1024, 0.0f));
    const std::vector<float> in = sine(700, 440, 0.8);
    Stereo got = run(h, in), want = o.run(in);
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.r, want.r);
    // 128/127 of the input, within the Q7.24 gain's rounding.
    for (std::size_t i = 0; i < in.size(); i += 37)
        EXPECT_NEAR(got.l[i], in[i] * 128 / 127, 1e-6);
}

TEST(AppProcess, DefaultStateMixesDryAndFourVoices) {
    ZT_Main_Headless h;
    // There is no settling in this test: both graphs start from their first block, so the fades of
    // the bypass copies and of voices 4 and 5 are part of the comparison.
    Oracle o;
    o.mix(o.in, -6.0, 0.0, false);
    const double pans[6] = {-0.38, 0.38, -0.76, 0.76, -1.14, 1.14};
    // The shift and the pan are narrowed to float first, because the application keeps its values
    // as floats and a coefficient worked out from the double could round differently. Voices 4 and
    // 5 are built but switched off.
    for (int k = 0; k < 6; ++k)
        o.voice(static_cast<float>((k + 1) * 0.15), -6.0, static_cast<float>(pans[k]), k < 4);
    o.end(44100);
    // An impulse, then a sine: the shifted voices enter after their delay.
    std::vector<float> in(4096, 0.0f);
    in[3] = 0.9f;
    const std::vector<float> s = sine(3000, 330, 0.5);
    std::copy(s.begin(), s.end(), in.begin() + 1000);
    Stereo got = run(h, in), want = o.run(in);
    ASSERT_EQ(got.l.size(), want.l.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(got.l[i], want.l[i]) << i;
        ASSERT_EQ(got.r[i], want.r[i]) << i;
    }
    // Two silent outputs would also be equal, so the comparison above means something only if
    // there is sound.
    double energy = 0;
    for (float v : got.l)
        energy += v * v;
    EXPECT_GT(energy, 1.0); // not silence
}

TEST(AppProcess, SampleRateTruncatesIntoEveryClock) {
    ZT_Main_Headless h;
    // The fraction is cut off, not rounded: 44100.9 becomes 44100.
    h.setSampleRate(44100.9);
    int n = 0;
    for (ZT_Chain_Item* i = h.application.pipe->effects.first();
         i != h.application.pipe->effects.end(); i = i->next, ++n)
        EXPECT_EQ(static_cast<ZT_Effect*>(i->data)->clock, 44100);
    // The count keeps the loop from passing on an empty list. The oracle of the default state
    // builds 24 effects: two bypass copies, two dry gains, three for each of six voices and two
    // settling copies. With detIn, detL and detR that makes 27.
    EXPECT_EQ(n, 27);
}

// The parameter table as a host sees it.
struct Row {
    int index;
    const char* name;
    const char* label;
    const char* display;
    // The value on the host's scale of 0 to 1, not in the parameter's own unit.
    float host;
};

TEST(AppParams, DefaultsAsTheHostSeesThem) {
    // Each knob range maps linearly onto 0..1. Levels run from -48 to 0 dB, so -6 gives 42/48 =
    // 0.875; pans run from -1.2 to 1.2, so -0.38 gives about 0.342; shifts run from 0.01 to 1, so
    // 0.15 gives about 0.141.
    const float lvl = 42.0f / 48.0f;
    auto pan = [](float p) { return (p + 1.2f) / 2.4f; };
    auto shift = [](float v) { return (v - 0.01f) / 0.99f; };
    // The index is the parameter's identity for hosts and its place in preset files: the main
    // switch, six voice switches, main level and pan, then six levels, six pans and six shifts.
    // Number displays fill seven characters, so a minus sign costs a decimal.
    const Row rows[] = {
        {0, "Distort", "On/Off", "On", 1.0f},
        {1, "State", "On/Off", "On", 1.0f},
        {2, "State", "On/Off", "On", 1.0f},
        {3, "State", "On/Off", "On", 1.0f},
        {4, "State", "On/Off", "On", 1.0f},
        {5, "State", "On/Off", "Off", 0.0f},
        {6, "State", "On/Off", "Off", 0.0f},
        {7, "Level", "dB", "-6.0000", lvl},
        {8, "Pan", "L/R", "0.00000", 0.5f},
        {9, "Level", "dB", "-6.0000", lvl},
        {10, "Level", "dB", "-6.0000", lvl},
        {11, "Level", "dB", "-6.0000", lvl},
        {12, "Level", "dB", "-6.0000", lvl},
        {13, "Level", "dB", "-6.0000", lvl},
        {14, "Level", "dB", "-6.0000", lvl},
        {15, "Pan", "L/R", "-0.3800", pan(-0.38f)},
        {16, "Pan", "L/R", "0.38000", pan(0.38f)},
        {17, "Pan", "L/R", "-0.7600", pan(-0.76f)},
        {18, "Pan", "L/R", "0.76000", pan(0.76f)},
        {19, "Pan", "L/R", "-1.1400", pan(-1.14f)},
        {20, "Pan", "L/R", "1.14000", pan(1.14f)},
        {21, "Shift", "of freq", "0.15000", shift(0.15f)},
        {22, "Shift", "of freq", "0.30000", shift(0.3f)},
        {23, "Shift", "of freq", "0.45000", shift(0.45f)},
        {24, "Shift", "of freq", "0.60000", shift(0.6f)},
        {25, "Shift", "of freq", "0.75000", shift(0.75f)},
        {26, "Shift", "of freq", "0.90000", shift(0.9f)},
    };
    ZT_Main_Headless h;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(h.name(r.index), r.name);
        EXPECT_EQ(h.label(r.index), r.label);
        EXPECT_EQ(h.display(r.index), r.display);
        EXPECT_NEAR(h.getParameter(r.index), r.host, 1e-6);
    }
}

TEST(AppParams, HostValuesMapOntoKnobsAndSwitches) {
    ZT_Main_Headless h;
    App& a = h.application;
    // A switch turns on only above the middle: exactly 0.5 is still off.
    h.setParameter(0, 0.5f);
    EXPECT_EQ(a.mainSwitch.value.i, 0);
    h.setParameter(0, 0.51f);
    EXPECT_EQ(a.mainSwitch.value.i, 1);
    h.setParameter(7, 0.0f);
    EXPECT_EQ(a.mainLevel.value.f, -48.0f);
    EXPECT_EQ(h.display(7), "-48.000");
    h.setParameter(7, 1.0f);
    EXPECT_EQ(a.mainLevel.value.f, 0.0f);
    EXPECT_EQ(static_cast<ZT_Effect_Koef*>(a.dryL)->k.load(), ZT_Effect_Koef::coefficient(1.0));
    EXPECT_EQ(static_cast<ZT_Effect_Koef*>(a.dryR)->k.load(), ZT_Effect_Koef::coefficient(1.0));
    // Voice pan 1.2 at 0 dB: the left side inverted at 0.2.
    h.setParameter(App::P_VLEVEL + 2, 1.0f);
    h.setParameter(App::P_VPAN + 2, 1.0f);
    // The far side's factor is 1 - 1.2 = -0.2. The stored coefficients are integers, so they are
    // compared exactly with what the effect's own conversion gives.
    EXPECT_EQ(static_cast<ZT_Effect_Koef*>(a.voiceL[2])->k.load(),
              ZT_Effect_Koef::coefficient(static_cast<float>(-0.2)));
    EXPECT_EQ(static_cast<ZT_Effect_Koef*>(a.voiceR[2])->k.load(),
              ZT_Effect_Koef::coefficient(1.0));
    // Shift 1 sends -300 at once and shows 100 under its knob from the editor's next tick.
    h.setParameter(App::P_VSHIFT, 1.0f);
    EXPECT_EQ(h.display(App::P_VSHIFT), "1.00000");
    int s = 0;
    ZT_exec("%o -s", a.shift[0], &s);
    EXPECT_EQ(s, -300);
    EXPECT_STREQ(a.voiceShiftText[0], "15");
    h.idle();
    EXPECT_STREQ(a.voiceShiftText[0], "100");
}

TEST(AppParams, ShiftTextsAndSpeeds) {
    ZT_Main_Headless h;
    App& a = h.application;
    EXPECT_STREQ(a.voiceShiftText[0], "15");
    EXPECT_STREQ(a.voiceShiftText[5], "90");
    EXPECT_STREQ(a.voiceLevelText[0], "-6.0");
    EXPECT_STREQ(a.voicePanText[0], "-0.38");
    EXPECT_STREQ(a.mainPanText, "0.00");
    int s = 0;
    // Read back from the effect itself, the shift is -300 times the knob's value: 0.15 gives -45
    // and 0.9 gives -270.
    ZT_exec("%o -s", a.shift[0], &s);
    EXPECT_EQ(s, -45);
    ZT_exec("%o -s", a.shift[5], &s);
    EXPECT_EQ(s, -270);
}

TEST(AppParams, OutsideRequestsAreHarmless) {
    ZT_Main_Headless h;
    App& a = h.application;
    const float before = a.mainLevel.value.f;
    // Valid indices are 0 to 26, so these two lie just outside each end. The NaN has a valid index
    // but must be dropped as a value; one check after all three calls shows that the level did not
    // move.
    h.setParameter(-1, 0.3f);
    h.setParameter(27, 0.3f);
    h.setParameter(7, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(a.mainLevel.value.f, before);
    EXPECT_EQ(h.getParameter(27), 0.0f);
    EXPECT_EQ(h.getParameter(-5), 0.0f);
    EXPECT_EQ(h.name(27), "");
    EXPECT_EQ(h.label(-1), "");
    EXPECT_EQ(h.display(100), "");
    h.setParameter(7, 7.5f); // clamped to 1: 0 dB, no value the knob could not give
    EXPECT_EQ(a.mainLevel.value.f, 0.0f);
    h.setParameter(8, -2.0f);
    EXPECT_FLOAT_EQ(a.mainPan.value.f, -1.2f);
}

namespace {

bool enabled(const App& a, int w) {
    return a.widgets[w]->enabled != 0;
}
bool on(ZT_Effect* e) {
    return e->on.load();
}

} // namespace

TEST(AppSwitches, MainOffDisablesAllButTheTopRow) {
    ZT_Main_Headless h;
    App& a = h.application;
    h.setParameter(App::P_MAIN, 0.0f);
    // The widgets are brought up to date by the editor's tick, not by setParameter(), so the
    // checks on them need this call.
    h.idle();
    for (int w = 0; w < App::widgetCount; ++w)
        EXPECT_EQ(enabled(a, w), w < App::W_ROWS) << "widget " << w;
    // No block is processed in this test, so these flags show the state that was asked for, not
    // the end of a fade.
    for (ZT_Effect* e : {a.detIn, a.dryL, a.dryR, a.detL, a.detR})
        EXPECT_FALSE(on(e));
    EXPECT_TRUE(on(a.bypassL));
    EXPECT_TRUE(on(a.bypassR));
    EXPECT_TRUE(on(a.settleL));
    for (int k = 0; k < 6; ++k)
        for (ZT_Effect* e : {a.voiceL[k], a.voiceR[k], a.shift[k]})
            EXPECT_FALSE(on(e));
    EXPECT_EQ(static_cast<ZT_Wid_Butt*>(a.widgets[App::W_MAIN])->state, 0);
}

TEST(AppSwitches, AVoiceFollowsItsSwitchOnlyWhileTheMainSwitchIsOn) {
    ZT_Main_Headless h;
    App& a = h.application;
    // Counts how many of a voice's six controls are enabled. Each constant is the first widget of
    // a run with one entry per voice, so adding k picks the voice. A result other than 0 or 6
    // would mean a row that is only partly switched.
    auto voice_controls = [&](int k) {
        int n = 0;
        for (int w : {App::W_VLEVTEXT, App::W_VLEVKNOB, App::W_VPANTEXT, App::W_VPANKNOB,
                      App::W_VSHTEXT, App::W_VSHKNOB})
            n += enabled(a, w + k);
        return n;
    };
    EXPECT_EQ(voice_controls(4), 0);
    EXPECT_TRUE(enabled(a, App::W_VBUTT + 4));
    // Parameter 5 is the switch of voice 4, since the voice switches start at 1. The effects
    // follow at once; the controls wait for the tick.
    h.setParameter(5, 1.0f);
    EXPECT_TRUE(on(a.voiceL[4]) && on(a.voiceR[4]) && on(a.shift[4]));
    h.idle();
    EXPECT_EQ(voice_controls(4), 6);
    h.setParameter(0, 0.0f);
    h.idle();
    EXPECT_EQ(voice_controls(4), 0);
    EXPECT_FALSE(on(a.shift[4]));
    EXPECT_FALSE(enabled(a, App::W_VBUTT + 4));
    // Switching the main switch back on restores each voice from its own stored switch: voice 4
    // returns, and voice 5, which was never turned on, stays disabled.
    h.setParameter(0, 1.0f);
    h.idle();
    EXPECT_EQ(voice_controls(4), 6);
    EXPECT_EQ(voice_controls(5), 0);
}

TEST(AppEditor, DraggingAKnobChangesItsParameterAndTheGraph) {
    ZT_Main_Headless h;
    App& a = h.application;
    ZT_Win_Mem* win = h.openEditor();
    ASSERT_NE(win, nullptr);
    const std::int32_t k0 = static_cast<ZT_Effect_Koef*>(a.dryL)->k.load();
    const float host0 = h.getParameter(App::P_MLEVEL);
    // The knob's top left corner plus 16 in each direction, a point inside it.
    win->move(67 + 16, 117 + 16);
    win->press(67 + 16, 117 + 16);
    win->move(67 + 16, 117 + 16 - 10); // up raises it
    win->release();
    EXPECT_GT(a.mainLevel.value.f, -6.0f);
    EXPECT_GT(h.getParameter(App::P_MLEVEL), host0);
    EXPECT_GT(static_cast<ZT_Effect_Koef*>(a.dryL)->k.load(), k0);
    // The knob's step is the value; a host that sets what it was told changes nothing, and
    // the knob stays on its step.
    const auto* knob = static_cast<ZT_Wid_Knob*>(a.widgets[App::W_MLEVKNOB]);
    const std::int32_t frame = knob->frame;
    EXPECT_EQ(a.mainLevel.value.f, knob->value());
    // The integer view of the same stored value, so the later comparison is bit for bit. Going to
    // the host's 0..1 scale and back can round, and that must not shift the value off its step.
    const std::int32_t word = a.mainLevel.value.i;
    h.setParameter(App::P_MLEVEL, h.getParameter(App::P_MLEVEL));
    h.idle();
    EXPECT_EQ(a.mainLevel.value.i, word);
    EXPECT_EQ(knob->frame, frame);
}

// The editor's thread turns a knob while the host sets the same parameter, without a lock:
// what the knob, its text and the graph show at the end (after the editor's tick) is what
// the stored value gives (one change's coefficients must not outlive the other's value).
TEST(AppEditor, KnobTurnsAndHostChangesEndInTheStoredState) {
    ZT_Main_Headless h;
    App& a = h.application;
    ZT_Win_Mem* win = h.openEditor();
    ASSERT_NE(win, nullptr);
    auto* knob = static_cast<ZT_Wid_Knob*>(a.widgets[App::W_MLEVKNOB]);
    auto* dry = static_cast<ZT_Effect_Koef*>(a.dryL);
    // The outcome depends on how the threads interleave, so the race is run many times.
    for (int trial = 0; trial < 20; ++trial) {
        std::thread editor([&] {
            const int x = 67 + 16, y = 117 + 16;
            for (int turn = 0; turn < 20; ++turn) {
                // Odd turns drag upwards and even ones downwards, by up to 19 pixels, while the
                // host's loop below steps through 0.0, 0.1 and so on to 1.0.
                win->move(x, y);
                win->press(x, y);
                for (int d = 0; d < 20; ++d)
                    win->move(x, y - (turn % 2 ? d : -d));
                win->release();
            }
        });
        for (int round = 0; round < 400; ++round)
            h.setParameter(App::P_MLEVEL, round % 11 / 10.0f);
        // The editor's thread must have finished before the tick: after this no one changes the
        // value, and idle() can bring the text and the knob up to date.
        editor.join();
        h.idle();
        // What is shown is copied before onChange() is called again. If it had been left over from
        // a value that lost the race, the second application would change it and the comparison
        // would fail.
        const std::int32_t k = dry->k.load();
        const std::string text = a.mainLevelText;
        const float shown = knob->value();
        a.mainLevel.onChange(a.mainLevel.data()); // the state the stored value gives
        ASSERT_EQ(dry->k.load(), k) << "trial " << trial;
        ASSERT_EQ(a.mainLevelText, text) << "trial " << trial;
        ASSERT_EQ(knob->value(), shown) << "trial " << trial;
    }
}

// The user's edits reach the host as hosts expect of an editor: a drag is one edit, begun
// and ended, with each step's value in between (the value the host then reads); a button
// press is one change; a host's own changes are never echoed back.
TEST(AppEditor, TheHostHearsOfEveryEditOnce) {
    ZT_Main_Headless h;
    App& a = h.application;
    // The record is declared after h and so is destroyed before it, which is why a.host is cleared
    // at the end of the test.
    App_Host_Record host;
    a.host = &host;
    ZT_Win_Mem* win = h.openEditor();
    ASSERT_NE(win, nullptr);
    h.setParameter(App::P_MPAN, 0.7f);
    h.idle();
    EXPECT_EQ(host.story(), "");
    const int x = 67 + 16, y = 117 + 16; // the main level knob
    win->move(x, y);
    win->press(x, y);
    EXPECT_EQ(host.story(), "b7");
    win->move(x, y - 3);
    win->move(x, y - 5);
    win->release();
    EXPECT_EQ(host.story(), "b7 c7 c7 e7");
    // Event 0 is the begin, so 1 and 2 are the two steps of the drag, 3 and then 5 pixels up; the
    // second must be the higher value.
    EXPECT_EQ(host.events[2].value, h.getParameter(App::P_MLEVEL));
    EXPECT_LT(host.events[1].value, host.events[2].value);
    host.events.clear();
    win->move(113 - 4 + 20, 79 + 12); // voice 0's button
    win->press(113 - 4 + 20, 79 + 12);
    win->release();
    // A press on the button gives one change with no begin or end around it. Voice 0 is on by
    // default, so the value sent is 0.
    EXPECT_EQ(host.story(), "c1");
    EXPECT_EQ(host.events[0].value, 0.0f);
    a.host = nullptr;
}

TEST(AppEditor, AButtonPressStaysASwitchForTheHost) {
    ZT_Main_Headless h;
    App& a = h.application;
    ZT_Win_Mem* win = h.openEditor();
    ASSERT_NE(win, nullptr);
    win->move(113 - 4 + 20, 79 + 12);
    win->press(113 - 4 + 20, 79 + 12); // voice 0's button
    win->release();
    EXPECT_EQ(h.getParameter(1), 0.0f);
    EXPECT_EQ(h.display(1), "Off");
    EXPECT_FALSE(on(a.shift[0]));
    EXPECT_EQ(static_cast<ZT_Wid_Butt*>(a.widgets[App::W_VBUTT])->state, 0);
    win->move(113 - 4 + 20, 79 + 12);
    win->press(113 - 4 + 20, 79 + 12);
    win->release();
    EXPECT_EQ(h.getParameter(1), 1.0f);
    EXPECT_EQ(h.display(1), "On");
}

TEST(AppEditor, KnobStepsOfTheShiftKnobShowAsPercent) {
    ZT_Main_Headless h;
    App& a = h.application;
    ZT_Win_Mem* win = h.openEditor();
    ASSERT_NE(win, nullptr);
    const int x = 113 + 16, y = 229 + 16;
    win->move(x, y);
    win->press(x, y);
    // The pointer leaves the knob by far, yet the drag goes on and the value stops at the end of
    // its range. Left and down lower it; right and up raise it. The text is checked without a call
    // of idle(), which a change from the host needs.
    win->move(x - 200, y + 200); // far below the low end
    win->release();
    EXPECT_FLOAT_EQ(a.voiceShift[0].value.f, 0.01f);
    EXPECT_STREQ(a.voiceShiftText[0], "1");
    win->move(x, y);
    win->press(x, y);
    win->move(x + 200, y - 200);
    win->release();
    EXPECT_FLOAT_EQ(a.voiceShift[0].value.f, 1.0f);
    EXPECT_STREQ(a.voiceShiftText[0], "100");
}
