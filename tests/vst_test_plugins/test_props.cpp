// A plug-in built on our layer that answers parameter properties with every kind of field,
// and writes UTF-8 texts, for `varnel info`: three parameters whose names and labels take
// more bytes than characters; the first with an integer range, integer steps, a display
// index and a category, the second a switch with float steps, the third with no record.
// Its category is "generator".
#include "AudioEffectX.h"

namespace {

class Test_Props : public AudioEffectX {
public:
    explicit Test_Props(audioMasterCallback host) : AudioEffectX(host, 1, 3) {
        setUniqueID('V' << 24 | 't' << 16 | 'P' << 8 | 'r');
    }
    void processReplacing(float**, float** out, VstInt32 frames) override {
        for (VstInt32 i = 0; i < frames; ++i)
            out[0][i] = out[1][i] = 0.0f;
    }
    void setParameter(VstInt32 index, float value) override {
        if (index >= 0 && index < 3) value_[index] = value;
    }
    float getParameter(VstInt32 index) override {
        return index >= 0 && index < 3 ? value_[index] : 0.0f;
    }
    void getParameterName(VstInt32 index, char* text) override {
        static const char* const names[] = {"Größe", "日本", "Ton"};
        vst2_copy(text, index >= 0 && index < 3 ? names[index] : "", vst2_param_text_size);
    }
    void getParameterLabel(VstInt32 index, char* text) override {
        vst2_copy(text, index == 0 ? "µs" : "", vst2_param_text_size);
    }
    void getParameterDisplay(VstInt32 index, char* text) override {
        vst2_copy(text, index == 1 ? "äöü" : "1", vst2_param_text_size);
    }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override {
        if (index == 0) {
            vst2_copy(p->label, "Größe des Fensters", vst2_param_long_label_size);
            vst2_copy(p->shortLabel, "Größe", vst2_param_short_label_size);
            p->flags = vst2_param_integer_range | vst2_param_integer_steps |
                       vst2_param_display_index | vst2_param_category;
            p->minInteger = 0, p->maxInteger = 10;
            p->stepInteger = 1, p->largeStepInteger = 5;
            p->displayIndex = 2;
            p->category = 1, p->numParametersInCategory = 2;
            vst2_copy(p->categoryLabel, "Übersicht", vst2_param_category_label_size);
            return true;
        }
        if (index == 1) {
            vst2_copy(p->label, "Schalter", vst2_param_long_label_size);
            p->flags = vst2_param_is_switch | vst2_param_float_steps;
            p->stepFloat = 0.5f, p->smallStepFloat = 0.25f, p->largeStepFloat = 1.0f;
            return true;
        }
        return false;
    }
    bool getEffectName(char* name) override {
        vst2_copy(name, "Test Props", vst2_effect_name_size);
        return true;
    }
    bool getVendorString(char* text) override {
        vst2_copy(text, "Tëst vendor", vst2_vendor_size);
        return true;
    }
    VstInt32 getPlugCategory() override { return vst2_category_generator; }

private:
    float value_[3] = {0.5f, 1.0f, 0.0f};
};

} // namespace

VST2_EXPORT AEffect* VST2_CALLBACK VSTPluginMain(audioMasterCallback host) {
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    return (new Test_Props(host))->getAeffect();
}
