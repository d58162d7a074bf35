// The VST 2.x additions to the effect base: indexed program names, the identity strings,
// capabilities, bypass, tail, properties and events, and the editor's size request to the
// host. As in AudioEffect, an operation a derived effect leaves alone answers 0 or false.
#pragma once

#include "AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // effGetProgramNameIndexed: the name of program `index` into a field of
    // vst2_program_name_size bytes; true when there is one.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    // The identity: fields of vst2_effect_name_size, vst2_vendor_size and
    // vst2_product_size bytes; true when written.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 getVstVersion() { return vst2_version; }
    virtual VstInt32 getPlugCategory() { return vst2_category_unknown; }
    // effCanDo: 1 yes, -1 no, 0 do not know (the base's answer to every text).
    virtual VstInt32 canDo(char* text);
    virtual bool setBypass(bool on);
    virtual VstInt32 getTailSize() { return 0; }
    // effGetParameterProperties: fills the record of parameter `index`, which the layer
    // has zeroed, and answers true; false (the base's answer) for a parameter it does not
    // describe.
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
    // The input and output property records are not used by this layer: the base fills
    // nothing.
    virtual bool getInputProperties(VstInt32 index, void* properties);
    virtual bool getOutputProperties(VstInt32 index, void* properties);
    virtual VstInt32 processEvents(void* events);

    // Asks the host to give the editor's window this size (audioMasterSizeWindow); true when
    // the host did.
    bool sizeWindow(VstInt32 width, VstInt32 height);

private:
    VstIntPtr parameterProperties(VstInt32 index, void* ptr);
};
