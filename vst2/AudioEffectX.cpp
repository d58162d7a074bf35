// The routing of the VST 2.x requests and their base answers.
#include "AudioEffectX.h"

#include <cstring>

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) {
    return false;
}
bool AudioEffectX::getEffectName(char*) {
    return false;
}
bool AudioEffectX::getVendorString(char*) {
    return false;
}
bool AudioEffectX::getProductString(char*) {
    return false;
}
VstInt32 AudioEffectX::canDo(char*) {
    return 0;
}
bool AudioEffectX::setBypass(bool) {
    return false;
}
bool AudioEffectX::getParameterProperties(VstInt32, VstParameterProperties*) {
    return false;
}
bool AudioEffectX::getInputProperties(VstInt32, void*) {
    return false;
}
bool AudioEffectX::getOutputProperties(VstInt32, void*) {
    return false;
}
VstInt32 AudioEffectX::processEvents(void*) {
    return 0;
}

// Hosts may hand over a record they did not clear (plug-ins such as lsp's write only a
// part): the effect fills a zeroed copy, and the host's record is written only when the
// effect describes the parameter.
VstIntPtr AudioEffectX::parameterProperties(VstInt32 index, void* ptr) {
    VstParameterProperties properties{};
    if (!getParameterProperties(index, &properties)) return 0;
    std::memcpy(ptr, &properties, sizeof properties);
    return 1;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return host(audioMasterSizeWindow, width, height, nullptr, 0) != 0;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(ptr) : 0;
    case effGetProgramNameIndexed:
        return text && getProgramNameIndexed(VstInt32(value), index, text) ? 1 : 0;
    case effGetInputProperties: return ptr && getInputProperties(index, ptr) ? 1 : 0;
    case effGetOutputProperties: return ptr && getOutputProperties(index, ptr) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return text ? canDo(text) : 0;
    case effGetTailSize: return getTailSize();
    case effGetParameterProperties: return ptr ? parameterProperties(index, ptr) : 0;
    case effGetVstVersion: return getVstVersion();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
