// The editor of the application: the 80 widgets of the 400 × 296 panel, created once by
// commands, attached to and detached from editor windows, and the feed of the level display.
#include "Application.h"

#include "Buffer.h"
#include "Interp.h"
#include "Wid.h"
#include "Wid_Pal.h"

#include <cmath>
#include <cstdio>

namespace {

// The panel (pixels): size, frame thickness, group box, inner margins, column and row pitch.
constexpr int W = 400, H = 296, e = 10;
// The group box spans x 10 to 390 and y 36 to 286, so it ends where the right and bottom frame
// pieces begin.
constexpr int gl = 10, gt = 36, gw = 380, gh = 250;
constexpr int mx = 11, my = 25, cp = 46, rp = 56;

// A light grey text widget 14 pixels high, as the captions and value texts are.
ZT_Wid* text(std::int32_t l, std::int32_t t, std::int32_t w, const char* s) {
    ZT_Wid* wid = nullptr;
    ZT_exec("ZT_Wid_Text -l %i -t %i -w %i -h 14 -color 0x00C0C0C0 -text %s", &wid, l, t, w, s);
    return wid;
}

// A picture widget of the given size and place showing a resource.
struct Piece {
    const char* res;
    int w, h, l, t;
};
// Fills count consecutive slots starting at to, so the widget indices from there on must form one
// block.
void make_pieces(ZT_Wid** to, const Piece* pieces, int count) {
    for (int p = 0; p < count; ++p)
        ZT_exec("ZT_Wid_Pic -w %i -h %i -l %i -t %i -res %s", &to[p], pieces[p].w, pieces[p].h,
                pieces[p].l, pieces[p].t, pieces[p].res);
}

// The left edge of voice k's knob column.
constexpr int column(int k) {
    // Column 0 holds the row labels and column 1 the main knobs, hence k + 2: voice 0 starts at 10
    // + 11 + 2 * 46 = 113, voice 5 at 343.
    return gl + mx + (k + 2) * cp;
}

} // namespace

// Must run before buildParams, which copies the pointers from these slots into the parameters.
// Main controls carry the application as -dat and voice controls their Voice, because the
// parameters' handlers cast the pointer back to those types.
void ZT_Application::buildWidgets() {
    width = W;
    height = H;
    ZT_Wid** w = widgets;
    ZT_exec("ZT_Wid_Pic -w %i -h %i -l 0 -t 0 -res bgnd", &w[W_BGND], W, H);
    ZT_exec("ZT_Wid_Pic -l 9 -t 8 -res sitelogo", &w[W_LOGO]);
    ZT_exec("ZT_Wid_Text -l 170 -t 12 -h 20 -w %i -text %s", &w[W_TITLE], W - 270, ZT_effectName);

    const Piece frame[8] = {
        {"alt", e, e, 0, 0},
        {"amt", W - 2 * e, e, e, 0},
        {"art", e, e, W - e, 0},
        {"alm", e, H - 2 * e, 0, e},
        {"arm", e, H - 2 * e, W - e, e},
        {"alb", e, e, 0, H - e},
        {"amb", W - 2 * e, e, e, H - e},
        {"arb", e, e, W - e, H - e},
    };
    make_pieces(w + W_FRAME, frame, 8);

    ZT_exec("ZT_Wid_Butt -w 40 -h 24 -l %i -t %i -res load -val 0 -var %o -dat %o", &w[W_LOAD],
            gw - 70, 10, &loadVar, this);
    ZT_exec("ZT_Wid_Butt -w 40 -h 24 -l %i -t %i -res save -val 0 -var %o -dat %o", &w[W_SAVE],
            gw - 30, 10, &saveVar, this);

    // The group box; its fill overlaps each frame piece by 4 pixels.
    const Piece group[9] = {
        {"glt", e, e, gl, gt},
        {"gmt", gw - 2 * e, e, gl + e, gt},
        {"grt", e, e, gl + gw - e, gt},
        {"glm", e, gh - 2 * e, gl, gt + e},
        {"gmm", gw - 2 * e + 8, gh - 2 * e + 8, gl + e - 4, gt + e - 4},
        {"grm", e, gh - 2 * e, gl + gw - e, gt + e},
        {"glb", e, e, gl, gt + gh - e},
        {"gmb", gw - 2 * e, e, gl + e, gt + gh - e},
        {"grb", e, e, gl + gw - e, gt + gh - e},
    };
    make_pieces(w + W_GROUP, group, 9);

    ZT_exec("ZT_Wid_Butt -w 40 -h 24 -l %i -t %i -res but -var %o -dat %o", &w[W_MAIN], gl + 11,
            gt + 11, &mainSwitch, this);
    ZT_exec("ZT_Wid_Text -l %i -t %i -w 80 -h 16 -color 0x00A57BBD -text Varnel", &w[W_TITLE2],
            gl + 37, gt + 15);
    w[W_CAPTION] = text(gl + 150, gt + 16, 40, "In/L/R");
    ZT_exec("ZT_Wid_Pal -w 61 -h 16 -l %i -t %i -res i61x16", &w[W_PAL], gl + 195, gt + 15);
    // Index m must mean the same source here as in meterSources, since showMeters passes
    // meterLines[m] again to choose the line for source m.
    for (int m = 0; m < 3; ++m)
        ZT_exec("ZT_Wid_Pal %o -ln %o -cg %i -ch r -bg 0xFF000000 -mn 0 -mx 29 -fg 0xFFC0E0FF "
                "-rl .9 -rg 0xFFFF0000",
                w[W_PAL], &meterLines[m], m);

    // Row labels: a caption and a unit per knob row.
    static const char* const rows[8] = {"", "State", "Level", "dB", "Pan", "L/R", "Shift", "%"};
    // Captions take the even slots and units the odd ones, 15 pixels lower. Row 0 has no caption,
    // so "State" sits beside the switches.
    for (int j = 0; j < 4; ++j) {
        w[W_ROWS + 2 * j] = text(gl + mx - 10, gt + 33 + j * rp, 52, rows[2 * j]);
        w[W_ROWS + 2 * j + 1] = text(gl + mx - 10, gt + 48 + j * rp, 52, rows[2 * j + 1]);
    }

    // The -mn and -mx given here also define the host's mapping: hostWord and hostValue read them
    // from the knob. With -48 to 0, host value 0.5 means -24 dB, so a new range changes what
    // stored host values mean.
    const char* knob = "ZT_Wid_Knob -w 32 -h 32 -l %i -t %i -res knob -mn %f -mx %f -var %o "
                       "-dat %o";
    ZT_exec(knob, &w[W_MLEVKNOB], gl + mx + cp, gt + my + rp, -48.0, 0.0, &mainLevel, this);
    w[W_MLEVTEXT] = text(gl + mx + cp - 10, gt + my + rp + 33, 52, "Tone");
    // Beyond 1 the pan inverts the far side: at 1.2 setCoefficients gives the left a factor of 1 -
    // 1.2 = -0.2.
    ZT_exec(knob, &w[W_MPANKNOB], gl + mx + cp, gt + my + 2 * rp, -1.2, 1.2, &mainPan, this);
    w[W_MPANTEXT] = text(gl + mx + cp - 10, gt + my + 2 * rp + 33, 52, "Tone");

    for (int k = 0; k < voiceCount; ++k) {
        const int x = column(k);
        Voice* v = &voices[k];
        ZT_exec("ZT_Wid_Butt -w 40 -h 24 -l %i -t %i -res but -var %o -dat %o", &w[W_VBUTT + k],
                x - 4, gt + my + 18, &voiceSwitch[k], v);
        ZT_exec(knob, &w[W_VLEVKNOB + k], x, gt + my + rp, -48.0, 0.0, &voiceLevel[k], v);
        w[W_VLEVTEXT + k] = text(x - 10, gt + my + rp + 33, 52, "Tone");
        ZT_exec(knob, &w[W_VPANKNOB + k], x, gt + my + 2 * rp, -1.2, 1.2, &voicePan[k], v);
        w[W_VPANTEXT + k] = text(x - 10, gt + my + 2 * rp + 33, 52, "Tone");
        // The text shows this value times 100, 1 to 100 percent, while the effect gets it times
        // -300, about -3 to -300.
        ZT_exec(knob, &w[W_VSHKNOB + k], x, gt + my + 3 * rp, 0.01, 1.0, &voiceShift[k], v);
        w[W_VSHTEXT + k] = text(x, gt + my + 3 * rp + 33, 32, "Band");
    }
}

ZT_result ZT_Application::attachWindow(ZT_Win* w) {
    window = w;
    dialog.owner = w;
    for (ZT_Wid* wid : widgets)
        if (wid) ZT_exec("ZT_Wid %o -win %o", wid, w);
    // Through this client the window's took and gaveBack calls reach the host as beginEdit and
    // endEdit for the knob concerned.
    if (w) w->client = &editorClient;
    // What changed while no editor was open shows from the first paint on.
    updateEditor();
    return ZT_OK;
}

ZT_result ZT_Application::detachWindow() {
    if (window && window->client == &editorClient) window->client = nullptr;
    // The widgets are only unlinked, not deleted, so a later attachWindow can use them again.
    for (ZT_Wid* wid : widgets)
        if (wid) ZT_exec("ZT_Wid %o -win 0", wid);
    return ZT_OK;
}

void ZT_Application::deleteWidgets() {
    // Goes from the last slot to the first and empties each, because the code that shows values
    // tests a slot for null before using it.
    for (int i = widgetCount - 1; i >= 0; --i) {
        if (widgets[i])
            ZT_exec("%o -delete", widgets[i]);
        else
            std::puts("NULL WIDGET");
        widgets[i] = nullptr;
    }
}

void ZT_Application::updateMeters() {
    // Every second call only resets the phase, so levels are measured on alternate calls.
    if (meterPhase != 0) {
        meterPhase = 0;
        return;
    }
    meterPhase = 1;
    const auto sources = meterSources();
    for (int m = 0; m < 3; ++m) {
        if (!sources[m]) continue;
        // 0 stands for 78 dB below the 2^31 scale, 1 for 18 dB below it.
        const double v = static_cast<double>(sources[m]->samples()[0]);
        // The added 1 keeps a zero sample out of the logarithm: it reads as about -187 dB, gives
        // -1.81 and is clamped to 0. At v = 2^24 the result is (-42.1 + 78) / 60, about 0.6.
        double level = (20.0 * std::log10(std::fabs(v + 1.0) * 0x1p-31) + 60.0 + 18.0) / 60.0;
        level = level < 0.0 ? 0.0 : (level > 1.0 ? 1.0 : level);
        meterLevels[m].store(static_cast<float>(level), std::memory_order_relaxed);
    }
    // Set after the levels with release order, so that showMeters, which takes the flag with
    // acquire, sees the levels stored before it.
    metersFresh.store(true, std::memory_order_release);
}

void ZT_Application::showMeters() {
    auto* pal = static_cast<ZT_Wid_Pal*>(widgets[W_PAL]);
    // The widget is tested first, so without one the flag stays set; otherwise the exchange clears
    // it and each measurement is drawn at most once.
    if (!pal || !metersFresh.exchange(false, std::memory_order_acquire)) return;
    const auto sources = meterSources();
    for (int m = 0; m < 3; ++m) {
        if (!sources[m]) continue;
        // Selects the line that the following level call applies to, so the two must stay together
        // in this order.
        ZT_Wid_Pal::m_ln(*pal, ZT_value::ref(&meterLines[m]));
        pal->level(meterLevels[m].load(std::memory_order_relaxed), true);
    }
    pal->invalidate();
}
