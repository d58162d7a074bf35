// The VST 2.x binary interface between a host and a plug-in: the integer types, the calling
// convention, the effect record, the dispatcher and host opcodes, the flags and the editor
// rectangle. Plain C layout; the plug-in side (AudioEffect, AudioEffectX, AEffEditor) and
// the host side of the `varnel` program both use it.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int32_t VstInt32;
typedef std::intptr_t VstIntPtr;

// Every function pointer of the interface uses the C calling convention; 32-bit Windows
// compilers would otherwise pick their own default for some of them.
#if defined(_WIN32) && !defined(_WIN64)
#define VST2_CALLBACK __cdecl
#else
#define VST2_CALLBACK
#endif

// An entry point exported from the module with C linkage.
#if defined(_WIN32)
#define VST2_EXPORT extern "C" __declspec(dllexport)
#else
#define VST2_EXPORT extern "C" __attribute__((visibility("default")))
#endif
// The assembler name of a C symbol, for an ELF entry whose name C++ reserves, such as `main`:
//   VST2_EXPORT AEffect* VST2_CALLBACK old_main(audioMasterCallback) VST2_SYMBOL(main);
// (On Windows a module-definition file names the exports instead: GCC would export such a
// symbol under its decorated name on 32-bit x86.)
#define VST2_STR2(x) #x
#define VST2_STR(x) VST2_STR2(x)
#define VST2_SYMBOL(name) __asm__(VST2_STR(__USER_LABEL_PREFIX__) #name)

struct AEffect;

typedef VstIntPtr(VST2_CALLBACK* audioMasterCallback)(AEffect* effect, VstInt32 opcode,
                                                      VstInt32 index, VstIntPtr value, void* ptr,
                                                      float opt);
typedef VstIntPtr(VST2_CALLBACK* Vst2_Dispatcher)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                  VstIntPtr value, void* ptr, float opt);
typedef void(VST2_CALLBACK* Vst2_Process)(AEffect* effect, float** inputs, float** outputs,
                                          VstInt32 frames);
typedef void(VST2_CALLBACK* Vst2_Process_Double)(AEffect* effect, double** inputs, double** outputs,
                                                 VstInt32 frames);
typedef void(VST2_CALLBACK* Vst2_Set_Parameter)(AEffect* effect, VstInt32 index, float value);
typedef float(VST2_CALLBACK* Vst2_Get_Parameter)(AEffect* effect, VstInt32 index);

// The exported entry: takes the host callback, answers the effect record or null.
typedef AEffect*(VST2_CALLBACK* Vst2_Entry)(audioMasterCallback host);

// 'V','s','t','P', the first character most significant.
constexpr VstInt32 vst2_magic = 0x56737450;

// 8-byte packing, as Windows hosts lay the record out; it is the natural layout elsewhere.
#pragma pack(push, 8)

// The effect record: the only thing a host sees of a plug-in.
struct AEffect {
    VstInt32 magic;                  // vst2_magic
    Vst2_Dispatcher dispatcher;      // every request (the eff* opcodes)
    Vst2_Process process;            // the old accumulating entry
    Vst2_Set_Parameter setParameter; // value 0..1
    Vst2_Get_Parameter getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags; // the vst2_* flag bits
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;  // latency in samples
    VstInt32 realQualities; // unused, 0
    VstInt32 offQualities;  // unused, 0
    float ioRatio;          // unused
    void* object;           // the plug-in's own object
    void* user;             // free for the host
    VstInt32 uniqueID;
    VstInt32 version; // the effect's version
    Vst2_Process processReplacing;
    Vst2_Process_Double processDoubleReplacing; // null when not offered
    char future[56];
};

// The editor's rectangle, in this order.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

#pragma pack(pop)

// The layout is part of the interface: a wrong offset reads another field in the host.
static_assert(sizeof(VstInt32) == 4 && sizeof(VstIntPtr) == sizeof(void*));
static_assert(sizeof(float) == 4);
static_assert(sizeof(ERect) == 8 && offsetof(ERect, right) == 6);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4 && offsetof(AEffect, getParameter) == 16);
static_assert(offsetof(AEffect, numPrograms) == 20 && offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40 && offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, ioRatio) == 60 && offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, user) == 68 && offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, version) == 76 && offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, processDoubleReplacing) == 84 && offsetof(AEffect, future) == 88);
#else
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40 && offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64 && offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92 && offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104 && offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116 && offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128 && offsetof(AEffect, future) == 136);
#endif

// The bits of AEffect::flags.
enum : VstInt32 {
    vst2_has_editor = 1 << 0,
    vst2_can_replacing = 1 << 4,
    vst2_program_chunks = 1 << 5,
    vst2_is_synth = 1 << 8,
    vst2_no_sound_in_stop = 1 << 9,
    vst2_can_double_replacing = 1 << 12,
};

// The requests a host sends through the dispatcher. Those a plug-in does not know answer 0.
enum : VstInt32 {
    effOpen = 0,
    effClose = 1, // the plug-in deletes itself
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12, // value 0 suspend, 1 resume
    effEditGetRect = 13,  // ptr: ERect**
    effEditOpen = 14,     // ptr: the parent window
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23, // ptr: void**, index 1 for one program; answer: the size
    effSetChunk = 24, // ptr: data, value: size
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29, // index: program, value: category
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
};

// The requests a plug-in sends through the host callback.
enum : VstInt32 {
    audioMasterAutomate = 0, // index: parameter, opt: value
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15, // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// What effGetParameterProperties asks of a parameter: ptr is this record, index the
// parameter; the plug-in answers 1 when it filled the record, 0 for an index it does not have.
// The flags say which fields hold something. The same layout on every target (152 bytes,
// no pointers). Checked against Debian's lsp-plugins-vst 1.2.5 through our host side: it
// answers 1 for every parameter and 0 (writing nothing) for -1 and numParams; it writes the
// first 104 bytes only (the steps through shortLabel) and leaves displayIndex onwards as they
// were, so a host zeroes the record before asking; a toggle has flags 0x01 and steps of 1, a
// three-way choice flags 0 with steps of 0.5 and minInteger 0, maxInteger 2 at offsets 80 and
// 84; label at 12 holds its long name ("Output gain"), shortLabel at 96 its short one
// ("g_out"). It sets no other flag bit, so those fields are read only when their bit is set.
struct VstParameterProperties {
    float stepFloat;      // a step of a float parameter (flag vst2_param_float_steps)
    float smallStepFloat; // a fine step
    float largeStepFloat; // a coarse step
    char label[64];       // the parameter's long name
    VstInt32 flags;       // the vst2_param_* bits
    VstInt32 minInteger;  // an integer range (vst2_param_integer_range)
    VstInt32 maxInteger;
    VstInt32 stepInteger; // integer steps (vst2_param_integer_steps)
    VstInt32 largeStepInteger;
    char shortLabel[8];                   // a name of at most 7 characters
    std::int16_t displayIndex;            // where a host shows it (vst2_param_display_index)
    std::int16_t category;                // 1-based group; 0 none (vst2_param_category)
    std::int16_t numParametersInCategory; // the size of that group
    std::int16_t reserved;                // 0
    char categoryLabel[24];               // the group's name
    char future[16];                      // 0
};
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);

// The bits of VstParameterProperties::flags.
enum : VstInt32 {
    vst2_param_is_switch = 1 << 0,
    vst2_param_integer_range = 1 << 1,
    vst2_param_float_steps = 1 << 2,
    vst2_param_integer_steps = 1 << 3,
    vst2_param_display_index = 1 << 4,
    vst2_param_category = 1 << 5,
};

// The sizes of the text fields that requests hand over, terminating zero included.
enum : VstInt32 {
    vst2_param_text_size = 8,
    vst2_program_name_size = 24,
    vst2_effect_name_size = 32,
    vst2_vendor_size = 64,
    vst2_product_size = 64,
    vst2_param_long_label_size = 64,     // VstParameterProperties::label
    vst2_param_short_label_size = 8,     // VstParameterProperties::shortLabel
    vst2_param_category_label_size = 24, // VstParameterProperties::categoryLabel
};

// The plug-in categories a host may be told (effGetPlugCategory). lsp-plugins-vst answers 2
// for its sampler, 3 for its spectrum analyzer, 4 for its compressors and 6 for its delays.
enum : VstInt32 {
    vst2_category_unknown = 0,
    vst2_category_effect = 1,
    vst2_category_instrument = 2,
    vst2_category_analysis = 3,
    vst2_category_mastering = 4,
    vst2_category_spatializer = 5,
    vst2_category_room_effect = 6,
    vst2_category_surround = 7,
    vst2_category_restoration = 8,
    vst2_category_offline = 9,
    vst2_category_shell = 10,
    vst2_category_generator = 11,
};

// The interface version this layer speaks (effGetVstVersion, audioMasterVersion).
constexpr VstInt32 vst2_version = 2400;

// Copies `text` into a field of `size` bytes, cutting it to size - 1 characters; the rest of
// the field is zeroed, so the text is always terminated and the field's last byte is 0.
// Nothing happens when `field` is null or `size` is not positive.
void vst2_copy(char* field, const char* text, VstInt32 size);
