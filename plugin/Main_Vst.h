// ZT_Main_Vst: Varnel as a VST 2.x effect. One instance per call of the module's entry; it
// holds the application, builds it when constructed and destroys it when closed, and turns
// the host's requests into calls on it. Mono in, stereo out; one program that cannot change.
#pragma once

#include "Application.h"
#include "AudioEffectX.h"

class ZT_Main_Vst : public AudioEffectX, private ZT_Application::Host {
public:
    ZT_Application application;

    static constexpr VstInt32 uniqueId = ZT_uniqueId;

    explicit ZT_Main_Vst(audioMasterCallback host);
    ~ZT_Main_Vst() override;

    void open() override;
    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
    VstInt32 getChunk(void** data, bool preset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool preset) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1000; }
    VstInt32 getPlugCategory() override { return vst2_category_effect; }

private:
    // The user's changes in the editor, told to the host as hosts expect of an editor, so
    // that they record automation, follow with their own controls and know the project
    // changed.
    void beginEdit(std::int32_t index) override;
    void changed(std::int32_t index, float hostValue) override;
    void endEdit(std::int32_t index) override;
};
