// The base of a VST 2.x plug-in's effect: one instance per call of the module's entry. It
// owns the effect record that the host sees, routes the host's requests through the record's
// entries to the virtual operations below, and keeps what the host told it (sample rate,
// block size, program). A derived effect overrides what it does; an operation it leaves
// alone answers 0, false or an empty text.
//
// The record's processing and parameter entries reach processReplacing, process,
// setParameter and getParameter directly; every other request goes through dispatcher.
// The host's index arguments are handed on as they come (negative ones too): the overrides
// check them. Text requests whose field pointer is null answer 0 without a call.
#pragma once

#include "AEffEditor.h"
#include "vst2_abi.h"

class AudioEffect {
public:
    // Fills the record: magic, the entries, the numbers of programs and parameters, 1 input
    // and 2 outputs, version 1, ioRatio 1, the can-process-replacing flag, and this object.
    AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 params);
    // Deletes the editor.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record to hand to the host, and the instance behind a record.
    AEffect* getAeffect() { return &cEffect; }
    static AudioEffect* of(AEffect* effect);

    // One host request. effClose calls close and then deletes this instance.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    // effOpen, effClose (before the deletion).
    virtual void open() {}
    virtual void close() {}
    // effSetProgram for 0 <= program < numPrograms only; the base keeps the number.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name); // a field of vst2_program_name_size bytes
    // Parameter texts, each a field of vst2_param_text_size bytes (hosts often give more).
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    // The record's parameter entries; values 0..1.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    virtual bool canParameterBeAutomated(VstInt32 index);
    // effSetSampleRate and effSetBlockSize; the base keeps the values.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    // effMainsChanged 0 and 1. The base's resume asks the host for nothing.
    virtual void suspend() {}
    virtual void resume() {}
    // effGetChunk: stores the data's address in *data and answers its size; effSetChunk
    // answers the size taken. `preset` is true for one program (index 1), false for the bank.
    virtual VstInt32 getChunk(void** data, bool preset);
    virtual VstInt32 setChunk(void* data, VstInt32 size, bool preset);
    // The replacing entry: writes every output. The old accumulating entry of the base
    // leaves the outputs untouched.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) = 0;
    virtual void process(float** inputs, float** outputs, VstInt32 frames);

    // Setting up the record, in the constructor of the derived effect.
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setInitialDelay(VstInt32 frames) { cEffect.initialDelay = frames; }
    void setVersion(VstInt32 version) { cEffect.version = version; }
    void canProcessReplacing(bool on = true) { flag(vst2_can_replacing, on); }
    void programsAreChunks(bool on = true) { flag(vst2_program_chunks, on); }
    void isSynth(bool on = true) { flag(vst2_is_synth, on); }
    // Takes the editor (owned from now on) and sets the has-editor flag; null removes it.
    void setEditor(AEffEditor* e);

    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    // The host's VST version (audioMasterVersion); 0 when there is no host.
    VstInt32 getMasterVersion();
    // Tells the host that a parameter changed by the plug-in's own controls: sets it, then
    // sends audioMasterAutomate.
    void setParameterAutomated(VstInt32 index, float value);

protected:
    // Sends a request to the host; 0 when there is no host callback.
    VstIntPtr host(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    AEffect cEffect{};               // the record the host sees
    audioMasterCallback audioMaster; // the host, may be null
    AEffEditor* editor = nullptr;    // owned
    float sampleRate = 44100.0f;     // as the host last set it
    VstInt32 blockSize = 1024;       // as the host last set it
    VstInt32 curProgram = 0;         // the current program

private:
    void flag(VstInt32 bit, bool on);
    VstIntPtr dispatchEditor(VstInt32 opcode, void* ptr);
};
