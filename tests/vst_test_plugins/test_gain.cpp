// A small VST 2.x plug-in built on our layer, for the host's tests: one input, two outputs,
// each output the input times its own gain (parameter 0 left, 1 right; the host value 0..1
// is a gain of 0 to 2, default 1). It has an editor of 200 × 100 pixels and asks the host
// for that window size while it is constructed, as Varnel does.
#include "AudioEffectX.h"

#include <cstdio>

namespace {

class Gain_Editor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    bool getRect(ERect** rect) override {
        *rect = &rect_;
        return true;
    }

private:
    ERect rect_{0, 0, 100, 200};
};

class Test_Gain : public AudioEffectX {
public:
    explicit Test_Gain(audioMasterCallback host) : AudioEffectX(host, 1, 2) {
        setUniqueID('V' << 24 | 't' << 16 | 'G' << 8 | 'n');
        setEditor(new Gain_Editor(this));
        sizeWindow(200, 100);
    }
    void processReplacing(float** in, float** out, VstInt32 frames) override {
        for (VstInt32 i = 0; i < frames; ++i) {
            out[0][i] = in[0][i] * 2.0f * gain_[0];
            out[1][i] = in[0][i] * 2.0f * gain_[1];
        }
    }
    void setParameter(VstInt32 index, float value) override {
        if (valid(index)) gain_[index] = value;
    }
    float getParameter(VstInt32 index) override { return valid(index) ? gain_[index] : 0.0f; }
    void getParameterName(VstInt32 index, char* text) override {
        vst2_copy(text, index == 0 ? "Left" : index == 1 ? "Right" : "", vst2_param_text_size);
    }
    void getParameterLabel(VstInt32 index, char* text) override {
        vst2_copy(text, valid(index) ? "x" : "", vst2_param_text_size);
    }
    void getParameterDisplay(VstInt32 index, char* text) override {
        char buf[16] = "";
        if (valid(index)) std::snprintf(buf, sizeof buf, "%.3f", 2.0 * gain_[index]);
        vst2_copy(text, buf, vst2_param_text_size);
    }
    bool canParameterBeAutomated(VstInt32 index) override { return valid(index); }
    void getProgramName(char* name) override { vst2_copy(name, "Default", vst2_program_name_size); }
    bool getEffectName(char* name) override {
        vst2_copy(name, "Test Gain", vst2_effect_name_size);
        return true;
    }
    bool getVendorString(char* text) override {
        vst2_copy(text, "Varnel tests", vst2_vendor_size);
        return true;
    }
    bool getProductString(char* text) override {
        vst2_copy(text, "Varnel test gain", vst2_product_size);
        return true;
    }
    VstInt32 getVendorVersion() override { return 7; }
    VstInt32 getPlugCategory() override { return vst2_category_effect; }

private:
    static bool valid(VstInt32 index) { return index == 0 || index == 1; }
    float gain_[2] = {0.5f, 0.5f};
};

AEffect* create(audioMasterCallback host) {
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    return (new Test_Gain(host))->getAeffect();
}

} // namespace

// The entry, exported by the build under the names hosts look for (C++ reserves `main`).
VST2_EXPORT AEffect* VST2_CALLBACK test_gain_entry(audioMasterCallback host) {
    return create(host);
}
