// Our VST 2.x layer as a host sees it: the record the base fills, the routing of every
// request to the effect's operations and the base answers of those it does not override.
#include "AudioEffectX.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the host callback was asked.
struct Host_Call {
    // Notes whether the callback was given a record, not which one, so an entry stays meaningful
    // after the effect is gone.
    bool with_effect;
    VstInt32 opcode, index;
    VstIntPtr value;
    float opt;
};
// Shared by all effects of these tests and growing with each request, so a test that reads it
// clears it first.
std::vector<Host_Call> host_calls;
// Given to whatever request comes next. A test that changes it sets it back to 1 at its end.
VstIntPtr host_answer = 1;

VstIntPtr VST2_CALLBACK recording_host(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                       void*, float opt) {
    host_calls.push_back({e != nullptr, opcode, index, value, opt});
    return host_answer;
}

// Overrides nothing but what it must: every other request gets the base's answer.
class Bare : public AudioEffectX {
public:
    // Three programs and five parameters; the tests of the record and of program changes rely on
    // these numbers.
    Bare() : AudioEffectX(recording_host, 3, 5) {}
    // Writes the first output alone, so that a test can tell this entry from the accumulating one.
    void processReplacing(float**, float** out, VstInt32 frames) override {
        for (VstInt32 i = 0; i < frames; ++i)
            out[0][i] = 1.0f;
    }
};

// Records which operations were called, with their arguments.
class Recorder : public AudioEffectX {
public:
    // `deleted` is set and `last` gets the calls when the instance is deleted.
    explicit Recorder(bool* deleted = nullptr, std::vector<std::string>* last = nullptr)
        : AudioEffectX(recording_host, 2, 4), deleted_(deleted), last_(last) {}
    // The calls are copied out here because they die with the instance. Both pointers may be null,
    // for tests that keep the instance to the end.
    ~Recorder() override {
        if (deleted_) *deleted_ = true;
        if (last_) *last_ = calls;
    }
    void processReplacing(float**, float**, VstInt32) override {}
    void open() override { log("open"); }
    void close() override { log("close"); }
    void suspend() override { log("suspend"); }
    void resume() override { log("resume"); }
    void setProgram(VstInt32 p) override { log("setProgram " + std::to_string(p)); }
    void setProgramName(char* t) override { log(std::string("setProgramName ") + t); }
    // The text getters log first and then fill the field through vst2_copy, whose size counts the
    // ending zero: 24 for program names, 8 for parameter texts.
    void getProgramName(char* t) override { log("getProgramName"), vst2_copy(t, "P", 24); }
    void getParameterName(VstInt32 i, char* t) override {
        log(at("name", i)), vst2_copy(t, "N", 8);
    }
    void getParameterLabel(VstInt32 i, char* t) override {
        log(at("label", i)), vst2_copy(t, "L", 8);
    }
    void getParameterDisplay(VstInt32 i, char* t) override {
        log(at("display", i)), vst2_copy(t, "D", 8);
    }
    void setParameter(VstInt32 i, float v) override { log(at("set", i) + " " + std::to_string(v)); }
    float getParameter(VstInt32 i) override { return log(at("get", i)), 0.25f; }
    // Parameter 1 alone can be automated, so both answers can be seen to reach the host.
    bool canParameterBeAutomated(VstInt32 i) override { return log(at("automatable", i)), i == 1; }
    void setSampleRate(float r) override { log("rate " + std::to_string(r)); }
    void setBlockSize(VstInt32 n) override { log("block " + std::to_string(n)); }
    // Hands out a pointer into the instance and the size 3 of that array; the data is valid as
    // long as the instance lives.
    VstInt32 getChunk(void** data, bool preset) override {
        *data = chunk_;
        return log(std::string("getChunk ") + (preset ? "preset" : "bank")), 3;
    }
    VstInt32 setChunk(void*, VstInt32 size, bool preset) override {
        return log("setChunk " + std::to_string(size) + (preset ? " preset" : " bank")), size;
    }
    // The category comes first here and the index second, while the request carries them the other
    // way round.
    bool getProgramNameIndexed(VstInt32 c, VstInt32 i, char* t) override {
        log("indexed " + std::to_string(c) + " " + std::to_string(i)), vst2_copy(t, "I", 24);
        return true;
    }
    // The text has 32 characters and so needs 33 bytes with its zero, one more than the field.
    // This operation is not logged; its answer of true is what shows that it was reached.
    bool getEffectName(char* t) override {
        return vst2_copy(t, "A name far longer than the field", 32), true;
    }
    VstInt32 canDo(char* t) override { return log(std::string("canDo ") + t), 1; }
    bool setBypass(bool on) override { return log(on ? "bypass on" : "bypass off"), true; }
    VstInt32 processEvents(void*) override { return log("events"), 1; }
    void process(float**, float**, VstInt32 n) override { log("process " + std::to_string(n)); }

    // In the order of the calls, so that a test can compare sequences as well as arguments.
    std::vector<std::string> calls;

private:
    void log(const std::string& s) { calls.push_back(s); }
    static std::string at(const char* what, VstInt32 i) {
        return std::string(what) + " " + std::to_string(i);
    }
    // Both pointers belong to the test, and what they point to must outlive the instance, whose
    // destructor writes through them.
    bool* deleted_;
    std::vector<std::string>* last_;
    char chunk_[3] = {1, 2, 3};
};

// An editor that records the requests it gets and tells when it is deleted.
class Editor : public AEffEditor {
public:
    // The flag must not be null: the destructor writes to it without asking.
    Editor(AudioEffect* e, bool* deleted) : AEffEditor(e), deleted_(deleted) {}
    ~Editor() override { *deleted_ = true; }
    // Gives out the address of the member, so the host's pointer is good until the editor is
    // deleted.
    bool getRect(ERect** r) override { return *r = &rect, true; }
    bool open(void* parent) override { return opened_with = parent, true; }
    void close() override { ++closes; }
    void idle() override { ++idles; }
    // The order is top, left, bottom, right: 296 high and 400 wide.
    ERect rect{0, 0, 296, 400};
    void* opened_with = nullptr;
    int closes = 0, idles = 0;

private:
    bool* deleted_;
};

// Goes through the function pointer in the record, the way a host does, and not through the
// methods of the class. Arguments that a request does not use stay zero.
VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
               void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

} // namespace

TEST(Vst2Record, TheBaseFillsTheRecordAsAHostExpectsIt) {
    Bare b;
    AEffect* e = b.getAeffect();
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    // Stays null, as the base offers no processing in double precision.
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 5);
    EXPECT_EQ(e->numInputs, 1);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, vst2_can_replacing);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->ioRatio, 1.0f);
    // The way back from the plain record to the C++ instance.
    EXPECT_EQ(e->object, &b);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(b.getSampleRate(), 44100.0f);
    EXPECT_EQ(b.getBlockSize(), 1024);
    // Both strings are built with a length, so all 56 bytes are compared and a zero does not end
    // them early.
    EXPECT_EQ(std::string(e->future, 56), std::string(56, '\0'));

    // The setters write into the record fetched above; a host that already holds the pointer sees
    // the new values.
    b.setNumInputs(2), b.setNumOutputs(6), b.setUniqueID(0x12345678), b.setInitialDelay(64);
    b.programsAreChunks(), b.isSynth(), b.canProcessReplacing(false);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 6);
    EXPECT_EQ(e->uniqueID, 0x12345678);
    EXPECT_EQ(e->initialDelay, 64);
    // The replacing flag was set from the start, so equality with these two also shows that
    // canProcessReplacing(false) cleared it.
    EXPECT_EQ(e->flags, vst2_program_chunks | vst2_is_synth);
}

TEST(Vst2Dispatch, AnEffectThatOverridesNothingGetsTheBaseAnswers) {
    Bare b;
    AEffect* e = b.getAeffect();
    char field[64];
    // Filled with x, so that the empty string below must have been written by the base.
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(call(e, effGetParamName, 0, 0, field), 0);
    EXPECT_STREQ(field, "");
    struct Case {
        VstInt32 opcode;
        VstIntPtr answer;
    } cases[] = {{effGetProgram, 0},
                 {effGetVstVersion, 2400},
                 {effGetPlugCategory, 0},
                 {effGetTailSize, 0},
                 {effSetBypass, 0},
                 {effGetVendorVersion, 0},
                 {effCanBeAutomated, 0},
                 {effGetEffectName, 0},
                 {effGetVendorString, 0},
                 {effGetProductString, 0},
                 {effCanDo, 0},
                 {effEditGetRect, 0},
                 {effEditOpen, 0},
                 {effGetChunk, 0},
                 {effProcessEvents, 0},
                 {effGetInputProperties, 0},
                 {effGetParameterProperties, 0},
                 {9999, 0},
                 {-1, 0}};
    for (const Case& c : cases) {
        void* place = nullptr;
        // Zeroed for each case, so that requests that read the field as text find an empty string.
        std::memset(field, 0, sizeof field);
        // These two requests store a pointer at the given place; the others get the text field.
        void* ptr = c.opcode == effGetChunk || c.opcode == effEditGetRect ? (void*)&place : field;
        EXPECT_EQ(call(e, c.opcode, 0, 1, ptr), c.answer) << "opcode " << c.opcode;
        EXPECT_EQ(place, nullptr) << "opcode " << c.opcode;
    }
    // The old accumulating entry leaves the outputs as they are; replacing writes them.
    float in[4] = {}, out0[4] = {9, 9, 9, 9}, out1[4] = {};
    float* ins[] = {in};
    float* outs[] = {out0, out1};
    e->process(e, ins, outs, 4);
    EXPECT_EQ(out0[3], 9.0f);
    e->processReplacing(e, ins, outs, 4);
    EXPECT_EQ(out0[3], 1.0f);
}

TEST(Vst2Dispatch, EveryRequestReachesItsOperation) {
    Recorder r;
    AEffect* e = r.getAeffect();
    char name[] = "Mine";
    char canDo[] = "receiveVstMidiEvent";
    char field[64] = {};
    void* data = nullptr;
    // Null channels will do, since the Recorder's process does not touch them.
    float* none[2] = {};
    EXPECT_EQ(call(e, effOpen), 0);
    // The sample rate travels in the float argument and the block size in the value, so a mix-up
    // of the two would show in the log.
    call(e, effSetSampleRate, 0, 0, nullptr, 48000.5f);
    call(e, effSetBlockSize, 0, 256);
    // One request serves two operations: value 1 calls resume, value 0 calls suspend.
    call(e, effMainsChanged, 0, 1);
    call(e, effMainsChanged, 0, 0);
    call(e, effSetProgramName, 0, 0, name);
    call(e, effGetProgramName, 0, 0, field);
    call(e, effGetParamName, -1, 0, field); // indices go to the operation as they come
    call(e, effGetParamLabel, 99, 0, field);
    call(e, effGetParamDisplay, 3, 0, field);
    EXPECT_EQ(call(e, effCanBeAutomated, 1), 1);
    EXPECT_EQ(call(e, effCanBeAutomated, 7), 0);
    // The index chooses what is saved: 1 asks for the current program, 0 for the whole bank.
    EXPECT_EQ(call(e, effGetChunk, 1, 0, &data), 3);
    EXPECT_EQ(static_cast<char*>(data)[2], 3);
    call(e, effGetChunk, 0, 0, &data);
    EXPECT_EQ(call(e, effSetChunk, 0, 17, field), 17);
    // The request has the program index 5 in its index and the category -1 in its value; the
    // operation gets them as (-1, 5), logged as "indexed -1 5".
    EXPECT_EQ(call(e, effGetProgramNameIndexed, 5, -1, field), 1);
    EXPECT_EQ(call(e, effCanDo, 0, 0, canDo), 1);
    EXPECT_EQ(call(e, effSetBypass, 0, 1), 1);
    EXPECT_EQ(call(e, effProcessEvents, 0, 0, field), 1);
    // Parameters and audio have entries of their own in the record and do not pass through the
    // dispatcher.
    e->setParameter(e, 2, 0.5f);
    EXPECT_EQ(e->getParameter(e, -3), 0.25f);
    e->process(e, none, none, 5);
    // The complete sequence: a request that was dropped, doubled or sent to another operation
    // would break it. std::to_string writes floats with six decimals.
    const std::vector<std::string> expected = {"open",
                                               "rate 48000.500000",
                                               "block 256",
                                               "resume",
                                               "suspend",
                                               "setProgramName Mine",
                                               "getProgramName",
                                               "name -1",
                                               "label 99",
                                               "display 3",
                                               "automatable 1",
                                               "automatable 7",
                                               "getChunk preset",
                                               "getChunk bank",
                                               "setChunk 17 bank",
                                               "indexed -1 5",
                                               "canDo receiveVstMidiEvent",
                                               "bypass on",
                                               "events",
                                               "set 2 0.500000",
                                               "get -3",
                                               "process 5"};
    EXPECT_EQ(r.calls, expected);
}

TEST(Vst2Dispatch, ProgramsOutOfRangeAreRefused) {
    Recorder r;
    AEffect* e = r.getAeffect();
    // The Recorder has two programs, so 2 is the first number past the end; a refused number does
    // not reach setProgram at all.
    for (VstIntPtr p : {VstIntPtr(0), VstIntPtr(1), VstIntPtr(2), VstIntPtr(-1), VstIntPtr(100)})
        call(e, effSetProgram, 0, p);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"setProgram 0", "setProgram 1"}));
    Bare b; // the base keeps the program it was given
    // With three programs, 2 is the last valid one. The 3 after it is refused and leaves 2 in
    // place.
    call(b.getAeffect(), effSetProgram, 0, 2);
    call(b.getAeffect(), effSetProgram, 0, 3);
    EXPECT_EQ(call(b.getAeffect(), effGetProgram), 2);
}

TEST(Vst2Dispatch, TextRequestsWithoutAFieldAnswerZeroAndCallNothing) {
    Recorder r;
    AEffect* e = r.getAeffect();
    // The value 4 is a plausible chunk size, so effSetChunk is refused here for its null pointer
    // and not for its size.
    for (VstInt32 op : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
                        effGetParamName, effGetChunk, effSetChunk, effGetProgramNameIndexed,
                        effGetEffectName, effCanDo, effProcessEvents, effEditGetRect})
        EXPECT_EQ(call(e, op, 0, 4, nullptr), 0) << "opcode " << op;
    char data[4] = {};
    EXPECT_EQ(call(e, effSetChunk, 0, -1, data), 0); // a negative size is no chunk
    // The message is evaluated on failure alone, when there is a first call to show.
    EXPECT_TRUE(r.calls.empty()) << r.calls.front();
}

TEST(Vst2Dispatch, TextsAreCutToTheirField) {
    struct Case {
        const char* text;
        // The size counts the ending zero: 8 holds seven characters, so 12345678 loses its last
        // one, and 1 holds nothing but the zero. A null text is copied as an empty one.
        VstInt32 size;
        const char* expected;
    } cases[] = {{"Default program", 8, "Default"}, {"Gain", 8, "Gain"}, {"1234567", 8, "1234567"},
                 {"12345678", 8, "1234567"},        {nullptr, 8, ""},    {"x", 1, ""}};
    for (const Case& c : cases) {
        char field[16];
        std::memset(field, '#', sizeof field);
        vst2_copy(field, c.text, c.size);
        EXPECT_STREQ(field, c.expected);
        // The byte just after the field must still have its filling.
        EXPECT_EQ(field[c.size], '#') << "wrote past the field";
    }
    char untouched = '#';
    // With size 0 there is no room even for the zero, so nothing is written.
    vst2_copy(&untouched, "abc", 0);
    EXPECT_EQ(untouched, '#');
    Recorder r;
    char name[40];
    std::memset(name, '#', sizeof name);
    call(r.getAeffect(), effGetEffectName, 0, 0, name);
    // The field of 32 holds 31 characters and the zero at position 31; position 32 is the first
    // that must be untouched.
    EXPECT_EQ(std::strlen(name), 31u);
    EXPECT_EQ(name[32], '#');
}

TEST(Vst2Editor, EditorRequestsGoThroughTheEditorAndItsFlag) {
    bool deleted = false;
    {
        Bare b;
        AEffect* e = b.getAeffect();
        // There is no delete for it here, because setEditor passes the ownership to the effect.
        auto* ed = new Editor(&b, &deleted);
        b.setEditor(ed);
        EXPECT_EQ(e->flags & vst2_has_editor, vst2_has_editor);
        EXPECT_EQ(ed->getEffect(), &b);
        ERect* rect = nullptr;
        EXPECT_EQ(call(e, effEditGetRect, 0, 0, &rect), 1);
        ASSERT_EQ(rect, &ed->rect);
        EXPECT_EQ(rect->bottom, 296);
        EXPECT_EQ(rect->right, 400);
        // Stands for a window: its address is passed on and compared, and nothing looks inside it.
        int parent = 0;
        EXPECT_EQ(call(e, effEditOpen, 0, 0, &parent), 1);
        EXPECT_EQ(ed->opened_with, &parent);
        call(e, effEditIdle), call(e, effEditIdle), call(e, effEditClose);
        EXPECT_EQ(ed->idles, 2);
        EXPECT_EQ(ed->closes, 1);
        // Closing the editor does not delete it; it goes with the effect at the end of the block.
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted) << "the base deletes its editor";

    Bare b;
    b.setEditor(new Editor(&b, &deleted));
    // The flag is still true from the first editor and must be cleared before the next deletion
    // can be observed.
    deleted = false;
    // Null removes the editor: the effect deletes the old one and takes the flag back, so the host
    // no longer takes it to have a window.
    b.setEditor(nullptr);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(b.getAeffect()->flags & vst2_has_editor, 0);
    // The base editor keeps the window but draws nothing.
    AEffEditor base(&b);
    // The editor above is a local that is not given to setEditor, as the effect would otherwise
    // delete an object on the stack.
    int window = 0;
    EXPECT_FALSE(base.isOpen());
    EXPECT_FALSE(base.open(&window));
    EXPECT_TRUE(base.isOpen());
    base.close();
    EXPECT_FALSE(base.isOpen());
}

TEST(Vst2Dispatch, CloseClosesAndDeletesTheInstanceAndItsEditor) {
    bool effect_deleted = false, editor_deleted = false;
    std::vector<std::string> last;
    // Must come from new, since effClose deletes the instance.
    auto* r = new Recorder(&effect_deleted, &last);
    r->setEditor(new Editor(r, &editor_deleted));
    AEffect* e = r->getAeffect();
    call(e, effOpen);
    // From here on neither r nor e may be used; what the test still needs was copied to its own
    // variables.
    EXPECT_EQ(call(e, effClose), 1);
    EXPECT_TRUE(effect_deleted);
    EXPECT_TRUE(editor_deleted);
    // The log ends with close, so the operation ran on the living instance before its deletion.
    EXPECT_EQ(last, (std::vector<std::string>{"open", "close"}));
}

TEST(Vst2Effect, RequestsToTheHostCarryTheirArguments) {
    // Cleared before the Recorder is made, so the count of four below also shows that its
    // construction asks the host nothing.
    host_calls.clear();
    host_answer = 2400;
    Recorder r;
    EXPECT_EQ(r.getMasterVersion(), 2400);
    host_answer = 1;
    // The host's answer is turned into a bool: 1 gives true here, and 0 gives false below.
    EXPECT_TRUE(r.sizeWindow(400, 296));
    host_answer = 0;
    EXPECT_FALSE(r.sizeWindow(1, 2));
    r.setParameterAutomated(3, 0.75f);
    // One for the version, two for the window sizes and one for the automation; the entries read
    // below depend on this count.
    ASSERT_EQ(host_calls.size(), 4u);
    EXPECT_FALSE(host_calls[0].with_effect); // the version is asked without a record
    EXPECT_EQ(host_calls[0].opcode, audioMasterVersion);
    EXPECT_TRUE(host_calls[1].with_effect);
    EXPECT_EQ(host_calls[1].opcode, audioMasterSizeWindow);
    // The width goes into the index and the height into the value.
    EXPECT_EQ(host_calls[1].index, 400);
    EXPECT_EQ(host_calls[1].value, 296);
    EXPECT_EQ(host_calls[3].opcode, audioMasterAutomate);
    EXPECT_EQ(host_calls[3].index, 3);
    EXPECT_EQ(host_calls[3].opt, 0.75f);
    EXPECT_EQ(r.calls.back(), "set 3 0.750000"); // set before the host hears of it
    host_answer = 1;
}

TEST(Vst2Dispatch, AnExceptionDoesNotReachTheHost) {
    struct Throwing : Bare {
        void open() override { throw std::runtime_error("no"); }
    } t;
    // The dispatcher catches the exception and answers 0, as C++ exceptions must not cross the
    // plain function pointer into the host.
    EXPECT_EQ(call(t.getAeffect(), effOpen), 0);
    // The instance goes on answering after the failed request.
    EXPECT_EQ(call(t.getAeffect(), effGetVstVersion), 2400);
}
