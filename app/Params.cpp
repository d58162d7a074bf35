// The 27 parameters: their table, the host's 0..1 mapping and texts, the change operations
// that bring widgets and effects in line, and the switch logic.
#include "Application.h"

#include "Effect.h"
#include "Effects/Arith.h"
#include "Effects/Shift.h"
#include "Interp.h"
#include "Wid.h"
#include "Wid_Butt.h"
#include "Wid_Knob.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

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
    if (app) app->editChanged(*this, data);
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
    real(mainPan, "Pan", "L/R", 0.0, W_MPANKNOB);
    for (int k = 0; k < voiceCount; ++k) {
        set(voiceSwitch[k], "State", Param::SWITCH, on_off, k < 4 ? 1 : 0, W_VBUTT + k);
        real(voiceLevel[k], "Level", "dB", -6.0, W_VLEVKNOB + k);
        const double pan = (k / 2 + 1) * 0.38;
        real(voicePan[k], "Pan", "L/R", k % 2 ? pan : -pan, W_VPANKNOB + k);
        real(voiceShift[k], "Shift", "of freq", (k + 1) * 0.15, W_VSHKNOB + k);
    }
}

// The host side.

namespace {

const ZT_Wid_Knob* knob_of(const ZT_Application::Param& p) {
    return static_cast<const ZT_Wid_Knob*>(p.widget);
}

// The real value of host value x on a knob's range, as the host's change stores it (not
// rounded to the knob's steps).
float real_at(const ZT_Wid_Knob& k, float x) {
    return static_cast<float>(k.mn + static_cast<double>(x) * (k.mx - k.mn));
}

} // namespace

bool ZT_Application::hostWord(const Param& p, float x, std::int32_t& w) const {
    if (p.paramKind == Param::REAL_KIND) {
        const ZT_Wid_Knob* knob = knob_of(p);
        if (!knob) return false; // the range comes from the knob
        w = std::bit_cast<std::int32_t>(real_at(*knob, x));
    } else if (p.paramKind == Param::SWITCH) {
        w = x > 0.5f ? 1 : 0;
    } else if (p.paramKind == Param::INTEGER) {
        w = static_cast<std::int32_t>(x * (p.max - p.min + 0.999999999) + p.min);
    } else {
        return false;
    }
    return true;
}

float ZT_Application::hostValue(const Param& p, std::int32_t w) const {
    if (p.paramKind == Param::SWITCH) return w != 0 ? 1.0f : 0.0f;
    if (p.paramKind == Param::INTEGER)
        return static_cast<float>((w - p.min + 0.5) / (p.max - p.min + 1.0));
    const ZT_Wid_Knob* knob = knob_of(p);
    if (p.paramKind != Param::REAL_KIND || !knob || knob->mx == knob->mn) return 0.0f;
    const float v = std::bit_cast<float>(w);
    const float x0 = static_cast<float>((v - knob->mn) / static_cast<double>(knob->mx - knob->mn));
    // A value outside the range (a preset's) answers as it lies; so does a reversed range.
    if (!(x0 >= 0.0f && x0 <= 1.0f) || knob->mx < knob->mn) return x0;
    // The quotient rounded to a float may name a neighbour of the host value that gave v:
    // the smallest x whose value is at least v is a few steps away at most, and it gives v
    // back exactly whenever some host value does.
    float x = x0;
    for (int step = 0; step < 64 && x > 0.0f && real_at(*knob, std::nextafter(x, 0.0f)) >= v;
         ++step)
        x = std::nextafter(x, 0.0f);
    for (int step = 0; step < 64 && x < 1.0f && real_at(*knob, x) < v; ++step)
        x = std::nextafter(x, 1.0f);
    return x;
}

void ZT_Application::setParameter(std::int32_t index, float x) {
    if (index < 0 || index >= paramCount || std::isnan(x)) return;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    Param& p = *params[index];
    // What getParameter answers keeps the value as it is, whether or not a host value gives
    // that word (a default, a knob's step, a preset's value): a host that saves and restores
    // a project changes nothing.
    if (x == hostValue(p, p.word())) return;
    std::int32_t w = 0;
    if (!hostWord(p, x, w)) return;
    p.setWord(w);
    p.apply(p.data());
    stale.fetch_or(1u << index);
}

float ZT_Application::getParameter(std::int32_t index) const {
    if (index < 0 || index >= paramCount) return 0.0f;
    return hostValue(*params[index], params[index]->word());
}

void ZT_Application::editChanged(Param& p, void* data) {
    p.onChange(data);
    if (host && p.index >= 0) host->changed(p.index, getParameter(p.index));
}

ZT_Application::Param* ZT_Application::knobParam(const ZT_Wid* w) const {
    for (Param* p : params)
        if (p->widget == w && p->paramKind == Param::REAL_KIND) return p;
    return nullptr;
}

void ZT_Application::Editor_Client::took(ZT_Wid* w) {
    if (Param* p = app.knobParam(w); p && app.host) app.host->beginEdit(p->index);
}

void ZT_Application::Editor_Client::gaveBack(ZT_Wid* w) {
    if (Param* p = app.knobParam(w); p && app.host) app.host->endEdit(p->index);
}

void ZT_Application::updateEditor() {
    const std::uint32_t mask = stale.exchange(0);
    for (int i = 0; i < paramCount; ++i)
        if (mask >> i & 1u && !params[i]->showsWord()) params[i]->showWord(params[i]->data());
    showMeters();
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

// The change operations. The graph's half runs on any thread and calls the effects'
// handlers directly, as typed setters (each stores one atomic); the widgets' half issues
// commands on the editor's thread.

namespace {

void set_k(ZT_Effect* e, double k) {
    if (e) ZT_Effect_Koef::m_k(*static_cast<ZT_Effect_Koef*>(e), ZT_value::real(float(k)));
}

void set_on(ZT_Effect* e, int on) {
    if (e) ZT_Effect::m_on(*e, ZT_value::integer(on));
}

// Two threads may change the level and the pan of one pair at once: each stores what the
// values it read give, then reads them again, and goes round once more when another change
// came in between, which it may have overwritten. The last change's writer thus stores
// last what the final values give. Bounded, so that no caller can be held up for long.
template <class Read, class Store> void settle_store(Read read, Store store) {
    for (int round = 0; round < 16; ++round) {
        const auto seen = read();
        store(seen);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (read() == seen) return;
    }
}

} // namespace

void ZT_Application::setCoefficients(int level, int pan, ZT_Effect* left, ZT_Effect* right) {
    Param& lp = *params[level];
    Param& pp = *params[pan];
    settle_store(
        [&] {
            return std::pair{lp.word(), pp.word()};
        },
        [&](std::pair<std::int32_t, std::int32_t> w) {
            const float L = std::bit_cast<float>(w.first);
            const double p = std::bit_cast<float>(w.second);
            const double g = std::exp(std::log(10.0) * 0.05 * L);
            const double lf = p >= 0.0 ? 1.0 - p : 1.0;
            const double rf = p >= 0.0 ? 1.0 : 1.0 + p;
            set_k(left, lf * g);
            set_k(right, rf * g);
        });
}

void ZT_Application::MainSwitchParam::apply(void* data) {
    app_of(data).applySwitchEffects();
}

void ZT_Application::MainSwitchParam::show(void* data) {
    ZT_Application& a = app_of(data);
    if (a.widgets[W_MAIN]) ZT_exec("ZT_Wid_Butt %o -val %i", a.widgets[W_MAIN], word());
    a.applySwitchWidgets();
}

void ZT_Application::VoiceSwitchParam::apply(void* data) {
    voice_of(data).app->applySwitchEffects();
}

void ZT_Application::VoiceSwitchParam::show(void* data) {
    Voice& v = voice_of(data);
    if (v.app->widgets[W_VBUTT + v.k])
        ZT_exec("ZT_Wid_Butt %o -val %i", v.app->widgets[W_VBUTT + v.k], word());
    v.app->applySwitchWidgets();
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

void ZT_Application::MainLevelParam::apply(void* data) {
    ZT_Application& a = app_of(data);
    a.setCoefficients(P_MLEVEL, P_MPAN, a.dryL, a.dryR);
}

void ZT_Application::MainLevelParam::show(void* data) {
    ZT_Application& a = app_of(data);
    a.showKnob(W_MLEVKNOB, W_MLEVTEXT, a.mainLevelText, 1, real(), real());
}

void ZT_Application::MainPanParam::apply(void* data) {
    ZT_Application& a = app_of(data);
    a.setCoefficients(P_MLEVEL, P_MPAN, a.dryL, a.dryR);
}

void ZT_Application::MainPanParam::show(void* data) {
    ZT_Application& a = app_of(data);
    a.showKnob(W_MPANKNOB, W_MPANTEXT, a.mainPanText, 2, real(), real());
}

void ZT_Application::VoiceLevelParam::apply(void* data) {
    Voice& v = voice_of(data);
    v.app->setCoefficients(P_VLEVEL + v.k, P_VPAN + v.k, v.app->voiceL[v.k], v.app->voiceR[v.k]);
}

void ZT_Application::VoiceLevelParam::show(void* data) {
    Voice& v = voice_of(data);
    ZT_Application& a = *v.app;
    a.showKnob(W_VLEVKNOB + v.k, W_VLEVTEXT + v.k, a.voiceLevelText[v.k], 1, real(), real());
}

void ZT_Application::VoicePanParam::apply(void* data) {
    Voice& v = voice_of(data);
    v.app->setCoefficients(P_VLEVEL + v.k, P_VPAN + v.k, v.app->voiceL[v.k], v.app->voiceR[v.k]);
}

void ZT_Application::VoicePanParam::show(void* data) {
    Voice& v = voice_of(data);
    ZT_Application& a = *v.app;
    a.showKnob(W_VPANKNOB + v.k, W_VPANTEXT + v.k, a.voicePanText[v.k], 2, real(), real());
}

void ZT_Application::VoiceShiftParam::apply(void* data) {
    Voice& v = voice_of(data);
    if (ZT_Effect* e = v.app->shift[v.k])
        ZT_Effect_Shifter::m_s(*static_cast<ZT_Effect_Shifter*>(e),
                               ZT_value::real(static_cast<float>(real() * -300.0)));
}

void ZT_Application::VoiceShiftParam::show(void* data) {
    Voice& v = voice_of(data);
    ZT_Application& a = *v.app;
    a.showKnob(W_VSHKNOB + v.k, W_VSHTEXT + v.k, a.voiceShiftText[v.k], 0, real(), real() * 100.0);
}

void ZT_Application::applySwitchEffects() {
    auto read = [this] {
        std::uint32_t bits = 0;
        for (int i = 0; i <= voiceCount; ++i)
            bits |= std::uint32_t(params[P_MAIN + i]->isOn()) << i;
        return bits;
    };
    settle_store(read, [this](std::uint32_t bits) {
        const int S = bits & 1u ? 1 : 0;
        for (ZT_Effect* e : {detIn, dryL, dryR, detL, detR})
            set_on(e, S);
        set_on(bypassL, !S);
        set_on(bypassR, !S);
        for (int k = 0; k < voiceCount; ++k) {
            const int SV = S && (bits >> (1 + k) & 1u) ? 1 : 0;
            for (ZT_Effect* e : {voiceL[k], voiceR[k], shift[k]})
                set_on(e, SV);
        }
    });
}

void ZT_Application::applySwitchWidgets() {
    const int S = params[P_MAIN]->isOn() ? 1 : 0;
    // Only a widget whose look changes is repainted: a tick may bring several switches.
    auto enable = [](ZT_Wid* w, int on) {
        if (w && (w->enabled != 0) != (on != 0)) ZT_exec("%o -enabled %i", w, on);
    };
    for (int r = 0; r < 8; ++r)
        enable(widgets[W_ROWS + r], S);
    for (int w : {W_CAPTION, W_MLEVTEXT, W_MLEVKNOB, W_MPANTEXT, W_MPANKNOB, W_PAL})
        enable(widgets[w], S);
    for (int k = 0; k < voiceCount; ++k) {
        const int SV = S && params[P_VSWITCH + k]->isOn() ? 1 : 0;
        enable(widgets[W_VBUTT + k], S);
        for (int w : {W_VLEVTEXT, W_VLEVKNOB, W_VPANTEXT, W_VPANKNOB, W_VSHTEXT, W_VSHKNOB})
            enable(widgets[w + k], SV);
    }
}
