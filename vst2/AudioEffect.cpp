// The effect record's entries and the routing of the host's requests.
#include "AudioEffect.h"

#include <cstring>

void vst2_copy(char* field, const char* text, VstInt32 size) {
    if (!field || size <= 0) return;
    // The last byte is kept for the terminator: with size 8 and a 9-character text, n becomes 7
    // and byte 7 stays zero.
    std::size_t n = text ? std::strlen(text) : 0, most = std::size_t(size) - 1;
    if (n > most) n = most;
    std::memset(field, 0, std::size_t(size));
    // memcpy must not get a null source even for zero bytes, so a null text is swapped for a valid
    // pointer here.
    std::memcpy(field, text ? text : "", n);
}

namespace {

// The record's entries: a host calls them with the record it was given. Nothing may leave
// them as an exception, since the caller is C.
VstIntPtr VST2_CALLBACK dispatch_entry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                       void* ptr, float opt) {
    AudioEffect* self = AudioEffect::of(e);
    if (!self) return 0;
    try {
        // effClose deletes self inside this call, so the answer is passed straight on and self is
        // not used again.
        return self->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void VST2_CALLBACK process_entry(AEffect* e, float** in, float** out, VstInt32 frames) {
    if (AudioEffect* self = AudioEffect::of(e)) self->process(in, out, frames);
}

void VST2_CALLBACK replacing_entry(AEffect* e, float** in, float** out, VstInt32 frames) {
    if (AudioEffect* self = AudioEffect::of(e)) self->processReplacing(in, out, frames);
}

void VST2_CALLBACK set_parameter_entry(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* self = AudioEffect::of(e)) self->setParameter(index, value);
}

float VST2_CALLBACK get_parameter_entry(AEffect* e, VstInt32 index) {
    AudioEffect* self = AudioEffect::of(e);
    return self ? self->getParameter(index) : 0.0f;
}

} // namespace

// The member initializer has already zeroed the record, so fields not set here, such as uniqueID,
// initialDelay and processDoubleReplacing, start as 0 or null.
AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 params)
    : audioMaster(host) {
    cEffect.magic = vst2_magic;
    cEffect.dispatcher = dispatch_entry;
    cEffect.process = process_entry;
    cEffect.setParameter = set_parameter_entry;
    cEffect.getParameter = get_parameter_entry;
    cEffect.processReplacing = replacing_entry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = vst2_can_replacing;
    cEffect.ioRatio = 1.0f;
    // Here `this` is an AudioEffect*, the very type that of() casts back to. Storing a derived
    // pointer could give another address and break that cast.
    cEffect.object = this;
    cEffect.version = 1;
}

AudioEffect::~AudioEffect() {
    // The derived destructor has already run by now, so the editor's destructor must not use the
    // derived effect's members.
    delete editor;
}

AudioEffect* AudioEffect::of(AEffect* effect) {
    return effect ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

void AudioEffect::flag(VstInt32 bit, bool on) {
    // Other bits are kept: flags 16 (can-replacing) with bit 1 (has-editor) set becomes 17, and
    // clearing it gives 16 again.
    cEffect.flags = on ? cEffect.flags | bit : cEffect.flags & ~bit;
}

void AudioEffect::setEditor(AEffEditor* e) {
    // Without this test, passing the current editor again would delete it and then keep the
    // dangling pointer.
    if (e != editor) delete editor;
    editor = e;
    flag(vst2_has_editor, e != nullptr);
}

VstIntPtr AudioEffect::host(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                            float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion() {
    // The entry asks before the record reaches the host, with no record: so does this.
    return audioMaster ? VstInt32(audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0)) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The value is set before the host is told, so a host that reads the parameter back during the
    // callback meets the updated effect.
    setParameter(index, value);
    host(audioMasterAutomate, index, 0, nullptr, value);
}

// The base answers: no names, no values, no state.
void AudioEffect::setProgramName(char*) {}
void AudioEffect::getProgramName(char* name) {
    // The whole 24-byte field is zeroed, not just its first byte, so the caller's buffer must be
    // that large.
    vst2_copy(name, "", vst2_program_name_size);
}
void AudioEffect::getParameterLabel(VstInt32, char* label) {
    vst2_copy(label, "", vst2_param_text_size);
}
void AudioEffect::getParameterDisplay(VstInt32, char* text) {
    vst2_copy(text, "", vst2_param_text_size);
}
void AudioEffect::getParameterName(VstInt32, char* text) {
    vst2_copy(text, "", vst2_param_text_size);
}
void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) {
    return 0.0f;
}
bool AudioEffect::canParameterBeAutomated(VstInt32) {
    return false;
}
VstInt32 AudioEffect::getChunk(void** data, bool) {
    // The pointer is cleared as well, so a caller that ignores the size 0 does not read a stale
    // address.
    if (data) *data = nullptr;
    return 0;
}
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) {
    return 0;
}
void AudioEffect::process(float**, float**, VstInt32) {}

VstIntPtr AudioEffect::dispatchEditor(VstInt32 opcode, void* ptr) {
    if (!editor) return 0;
    switch (opcode) {
    case effEditGetRect: return ptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editor->open(ptr) ? 1 : 0;
    case effEditClose: editor->close(); return 0;
    // This catches only effEditIdle because dispatcher forwards just four opcodes; another one
    // routed here would also idle the editor.
    default: editor->idle(); return 0; // effEditIdle
    }
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose:
        close();
        // The virtual destructor makes this destroy the derived object too. The instance must
        // therefore have been created with new, and close() runs first, while it is still whole.
        delete this; // nothing of this instance may be touched from here on
        return 1;
    case effSetProgram:
        // The range is tested at full width before narrowing: a 64-bit value of 4294967296 would
        // narrow to program 0, but is ignored here. With 3 programs, 0 to 2 pass.
        if (value >= 0 && value < cEffect.numPrograms) setProgram(VstInt32(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text) getParameterName(index, text);
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(VstInt32(value)); return 0;
    case effMainsChanged:
        // Any nonzero value resumes, not only 1.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle: return dispatchEditor(opcode, ptr);
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: {
        VstInt32 size = VstInt32(value); // a size that does not fit is refused
        // Converting back exposes lost bits: 4294967297 narrows to 1, differs from value and
        // answers 0. Size 0 with a non-null pointer still reaches setChunk.
        return ptr && size >= 0 && VstIntPtr(size) == value ? setChunk(ptr, size, index != 0) : 0;
    }
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    // AudioEffectX tries its own opcodes first and falls back to this switch, so a request neither
    // knows ends here.
    default: return 0;
    }
}
