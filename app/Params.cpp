// The 27 parameters: their table, the host's 0..1 mapping and texts, the change operations
// that bring widgets and effects in line, and the switch logic.
#include "Application.h"

#include "Interp.h"
#include "Wid.h"
#include "Wid_Butt.h"
#include "Wid_Knob.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

const char ZT_Application::Param::yesNo[20] = "Yes\0\0\0\0\0\0\0No";

namespace {

const char on_off[20] = "On\0\0\0\0\0\0\0\0Off";

// Writes v with a fixed number of decimals, the same in every locale.
void write_fixed(char* out, std::size_t size, double v, int decimals) {
    auto r = std::to_chars(out, out + size - 1, v, std::chars_format::fixed, decimals);
    *(r.ec == std::errc() ? r.ptr : out) = '\0';
}

// A host text: the 8-byte field zeroed, then at most 7 characters.
void host_text(char* text, const char* s) {
    if (!text) return;
    std::memset(text, 0, 8);
    std::memcpy(text, s, strnlen(s, 7));
}

ZT_Application& app_of(void* data) {
    return *static_cast<ZT_Application*>(data);
}
ZT_Application::Voice& voice_of(void* data) {
    return *static_cast<ZT_Application::Voice*>(data);
}

} // namespace

void ZT_Application::Param::changed(void* data) {
    std::lock_guard<std::mutex> hold(*turns);
    onChange(data);
}

void* ZT_Application::Param::data() const {
    return widget ? widget->dat : owner;
}

void ZT_Application::Param::printName(char* buffer, std::size_t size) const {
    std::snprintf(buffer, size, "%s", name);
}

void ZT_Application::Param::printValue(char* buffer, std::size_t size) const {
    if (paramKind == SWITCH)
        std::snprintf(buffer, size, "%s", isOn() ? "On" : "Off");
    else if (paramKind == REAL_KIND)
        write_fixed(buffer, size, real(), 6);
    else
        std::snprintf(buffer, size, "%d", static_cast<int>(word()));
}

void ZT_Application::Param::printUnit(char* buffer, std::size_t size) const {
    std::snprintf(buffer, size, "%s", texts);
}

void ZT_Application::buildParams() {
    auto set = [this](Param& p, const char* name, Param::Kind kind, const char* texts,
                      std::int32_t word, int widget) {
        p.name = name;
        p.paramKind = p.kind = kind;
        p.texts = texts;
        p.setWord(word);
        p.widget = static_cast<ZT_Wid_Control*>(widgets[widget]);
    };
    auto real = [&set](Param& p, const char* name, const char* unit, double v, int widget) {
        set(p, name, Param::REAL_KIND, unit, std::bit_cast<std::int32_t>(float(v)), widget);
    };
    set(mainSwitch, "Distortion state", Param::SWITCH, on_off, 1, W_MAIN);
    real(mainLevel, "Level", "dB", -6.0, W_MLEVKNOB);
    real(mainPan, "Pan", "dB", 0.0, W_MPANKNOB);
    for (int k = 0; k < voiceCount; ++k) {
        set(voiceSwitch[k], "State", Param::SWITCH, on_off, k < 4 ? 1 : 0, W_VBUTT + k);
        real(voiceLevel[k], "Level", "dB", -6.0, W_VLEVKNOB + k);
        const double pan = (k / 2 + 1) * 0.38;
        real(voicePan[k], "Pan", "Hz", k % 2 ? pan : -pan, W_VPANKNOB + k);
        real(voiceShift[k], "Shift", "of freq", (k + 1) * 0.15, W_VSHKNOB + k);
    }
}

// The host side.

void ZT_Application::setParameter(std::int32_t index, float x) {
    if (index < 0 || index >= paramCount || std::isnan(x)) return;
    std::lock_guard<std::mutex> hold(hostLock);
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    Param& p = *params[index];
    if (p.paramKind == Param::REAL_KIND) {
        auto* knob = static_cast<ZT_Wid_Knob*>(p.widget);
        if (!knob) return; // the range comes from the knob
        p.setWord(std::bit_cast<std::int32_t>(
            static_cast<float>(knob->mn + static_cast<double>(x) * (knob->mx - knob->mn))));
    } else if (p.paramKind == Param::SWITCH) {
        p.setWord(x > 0.5f ? 1 : 0);
    } else if (p.paramKind == Param::INTEGER) {
        p.setWord(static_cast<std::int32_t>(x * (p.max - p.min + 0.999999999) + p.min));
    } else {
        return;
    }
    p.onChange(p.data());
}

float ZT_Application::getParameter(std::int32_t index) const {
    if (index < 0 || index >= paramCount) return 0.0f;
    const Param& p = *params[index];
    if (p.paramKind == Param::SWITCH) return p.isOn() ? 1.0f : 0.0f;
    if (p.paramKind == Param::INTEGER)
        return static_cast<float>((p.word() - p.min + 0.5) / (p.max - p.min + 1.0));
    const auto* knob = static_cast<const ZT_Wid_Knob*>(p.widget);
    if (p.paramKind != Param::REAL_KIND || !knob || knob->mx == knob->mn) return 0.0f;
    return static_cast<float>((p.real() - knob->mn) / static_cast<double>(knob->mx - knob->mn));
}

void ZT_Application::getParameterName(std::int32_t index, char* text) const {
    char name[32] = {};
    if (index >= 0 && index < paramCount) params[index]->printName(name, sizeof name);
    host_text(text, name);
}

void ZT_Application::getParameterLabel(std::int32_t index, char* text) const {
    char label[32] = {};
    if (index >= 0 && index < paramCount) {
        const Param& p = *params[index];
        if (p.paramKind == Param::SWITCH)
            std::snprintf(label, sizeof label, "%s/%s", p.onText(), p.offText());
        else
            p.printUnit(label, sizeof label);
    }
    host_text(text, label);
}

void ZT_Application::getParameterDisplay(std::int32_t index, char* text) const {
    char shown[64] = {};
    if (index >= 0 && index < paramCount) {
        const Param& p = *params[index];
        const char* gap = p.texts[0] ? " " : "";
        if (p.paramKind == Param::SWITCH) {
            std::snprintf(shown, sizeof shown, "%s", p.isOn() ? p.onText() : p.offText());
        } else {
            char number[48];
            p.printValue(number, sizeof number);
            std::snprintf(shown, sizeof shown, "%s%s%s", number, gap, p.texts);
        }
    }
    host_text(text, shown);
}

// The change operations.

void ZT_Application::setCoefficients(int level, int pan, ZT_Effect* left, ZT_Effect* right) {
    const double g = std::exp(std::log(10.0) * 0.05 * params[level]->real());
    const double p = params[pan]->real();
    const double lf = p >= 0.0 ? 1.0 - p : 1.0;
    const double rf = p >= 0.0 ? 1.0 : 1.0 + p;
    if (left) ZT_exec("%o -k %f", left, lf * g);
    if (right) ZT_exec("%o -k %f", right, rf * g);
}

void ZT_Application::MainSwitchParam::onChange(void* data) {
    ZT_Application& a = app_of(data);
    if (a.widgets[W_MAIN]) ZT_exec("ZT_Wid_Butt %o -val %i", a.widgets[W_MAIN], word());
    a.applySwitches();
}

void ZT_Application::VoiceSwitchParam::onChange(void* data) {
    Voice& v = voice_of(data);
    if (v.app->widgets[W_VBUTT + v.k])
        ZT_exec("ZT_Wid_Butt %o -val %i", v.app->widgets[W_VBUTT + v.k], word());
    v.app->applySwitches();
}

void ZT_Application::showKnob(int knob, int text, char* buffer, int decimals, float v,
                              double shown) {
    if (widgets[knob]) ZT_exec("ZT_Wid_Knob %o -val %f", widgets[knob], static_cast<double>(v));
    write_fixed(buffer, 64, shown, decimals);
    if (ZT_Wid* w = widgets[text]) {
        ZT_exec("ZT_Wid_Text %o -text %s", w, buffer);
        w->invalidate();
    }
}

void ZT_Application::MainLevelParam::onChange(void* data) {
    ZT_Application& a = app_of(data);
    a.showKnob(W_MLEVKNOB, W_MLEVTEXT, a.mainLevelText, 1, real(), real());
    a.setCoefficients(P_MLEVEL, P_MPAN, a.dryL, a.dryR);
}

void ZT_Application::MainPanParam::onChange(void* data) {
    ZT_Application& a = app_of(data);
    a.showKnob(W_MPANKNOB, W_MPANTEXT, a.mainPanText, 2, real(), real());
    a.setCoefficients(P_MLEVEL, P_MPAN, a.dryL, a.dryR);
}

void ZT_Application::VoiceLevelParam::onChange(void* data) {
    Voice& v = voice_of(data);
    ZT_Application& a = *v.app;
    a.showKnob(W_VLEVKNOB + v.k, W_VLEVTEXT + v.k, a.voiceLevelText[v.k], 1, real(), real());
    a.setCoefficients(P_VLEVEL + v.k, P_VPAN + v.k, a.voiceL[v.k], a.voiceR[v.k]);
}

void ZT_Application::VoicePanParam::onChange(void* data) {
    Voice& v = voice_of(data);
    ZT_Application& a = *v.app;
    a.showKnob(W_VPANKNOB + v.k, W_VPANTEXT + v.k, a.voicePanText[v.k], 2, real(), real());
    a.setCoefficients(P_VLEVEL + v.k, P_VPAN + v.k, a.voiceL[v.k], a.voiceR[v.k]);
}

void ZT_Application::VoiceShiftParam::onChange(void* data) {
    Voice& v = voice_of(data);
    ZT_Application& a = *v.app;
    a.showKnob(W_VSHKNOB + v.k, W_VSHTEXT + v.k, a.voiceShiftText[v.k], 0, real(), real() * 100.0);
    if (a.shift[v.k]) ZT_exec("%o -s %f", a.shift[v.k], real() * -300.0);
}

void ZT_Application::applySwitches() {
    const int S = params[P_MAIN]->isOn() ? 1 : 0;
    auto enable = [](ZT_Wid* w, int on) {
        if (w) ZT_exec("%o -enabled %i", w, on);
    };
    auto power = [](ZT_Effect* e, int on) {
        if (e) ZT_exec("ZT_Effect %o -on %i", e, on);
    };
    for (int r = 0; r < 8; ++r)
        enable(widgets[W_ROWS + r], S);
    for (int w : {W_CAPTION, W_MLEVTEXT, W_MLEVKNOB, W_MPANTEXT, W_MPANKNOB, W_PAL})
        enable(widgets[w], S);
    int SV[voiceCount];
    for (int k = 0; k < voiceCount; ++k) {
        SV[k] = S && params[P_VSWITCH + k]->isOn() ? 1 : 0;
        enable(widgets[W_VBUTT + k], S);
        for (int w : {W_VLEVTEXT, W_VLEVKNOB, W_VPANTEXT, W_VPANKNOB, W_VSHTEXT, W_VSHKNOB})
            enable(widgets[w + k], SV[k]);
    }
    for (ZT_Effect* e : {detIn, dryL, dryR, detL, detR})
        power(e, S);
    power(bypassL, !S);
    power(bypassR, !S);
    for (int k = 0; k < voiceCount; ++k)
        for (ZT_Effect* e : {voiceL[k], voiceR[k], shift[k]})
            if (e) ZT_exec("%o -on %i", e, SV[k]);
}
