/*
 * Passes a VST host's requests on to the application and the user's edits back to the host. Audio,
 * parameters and state go straight through to the application, while names are copied into the
 * host's buffers with the size limit of each field. In the other direction the application calls
 * beginEdit, changed and endEdit, which become host callbacks. The constructor builds the
 * application before anything asks for its size or state, and the destructor takes things down in
 * reverse: editor, host binding, application.
 */
#include "Main_Vst.h"

#include "Main_Vst_Editor.h"

namespace {

constexpr char program_name[] = "Default program";

} // namespace

ZT_Main_Vst::ZT_Main_Vst(audioMasterCallback host)
    : AudioEffectX(host, 1, ZT_Application::paramCount) {
    // First of all, because the window size, the chunk flag and the editor below are taken from
    // the built application.
    application.build();
    application.host = this;
    // Every effect gets a clock before the host names its rate, so that a host that
    // processes first still hears the effect.
    application.broadcastClock();
    sizeWindow(application.width, application.height);
    if (application.hasStateChunk()) programsAreChunks(true);
    setNumInputs(1);
    setNumOutputs(2);
    setUniqueID(uniqueId);
    // The editor sizes its window from the application as it is constructed. Where the platform
    // has none this passes null.
    setEditor(ZT_make_editor(this));
}

ZT_Main_Vst::~ZT_Main_Vst() {
    // The editor goes first: it still holds the widgets the application is about to delete.
    setEditor(nullptr);
    // Cleared before destroy, so that nothing during the teardown calls back into an effect that
    // is going away.
    application.host = nullptr;
    application.destroy();
}

void ZT_Main_Vst::beginEdit(std::int32_t index) {
    // Opens the gesture that endEdit closes; the values sent by changed in between belong to one
    // edit.
    host(audioMasterBeginEdit, index, 0, nullptr, 0.0f);
}

void ZT_Main_Vst::changed(std::int32_t index, float hostValue) {
    host(audioMasterAutomate, index, 0, nullptr, hostValue);
}

void ZT_Main_Vst::endEdit(std::int32_t index) {
    host(audioMasterEndEdit, index, 0, nullptr, 0.0f);
}

void ZT_Main_Vst::open() {
    application.reset();
}

void ZT_Main_Vst::setSampleRate(float rate) {
    application.setSampleRate(rate);
}

void ZT_Main_Vst::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    application.processBlock(inputs, outputs, frames);
}

void ZT_Main_Vst::setParameter(VstInt32 index, float value) {
    application.setParameter(index, value);
}

float ZT_Main_Vst::getParameter(VstInt32 index) {
    return application.getParameter(index);
}

void ZT_Main_Vst::getProgramName(char* name) {
    vst2_copy(name, program_name, vst2_program_name_size);
}

void ZT_Main_Vst::getParameterLabel(VstInt32 index, char* label) {
    application.getParameterLabel(index, label);
}

void ZT_Main_Vst::getParameterDisplay(VstInt32 index, char* text) {
    application.getParameterDisplay(index, text);
}

void ZT_Main_Vst::getParameterName(VstInt32 index, char* text) {
    application.getParameterName(index, text);
}

bool ZT_Main_Vst::canParameterBeAutomated(VstInt32 index) {
    return index >= 0 && index < ZT_Application::paramCount;
}

// The long name, the short one, the switch flag and the group as a 1-based category.
bool ZT_Main_Vst::getParameterProperties(VstInt32 index, VstParameterProperties* properties) {
    ZT_Application::ParamProperties p{};
    // An unknown index leaves the host's record untouched.
    if (!ZT_Application::paramProperties(index, p)) return false;
    vst2_copy(properties->label, p.longName, vst2_param_long_label_size);
    vst2_copy(properties->shortLabel, p.shortName, vst2_param_short_label_size);
    vst2_copy(properties->categoryLabel, p.groupName, vst2_param_category_label_size);
    properties->flags = vst2_param_category | (p.isSwitch ? vst2_param_is_switch : 0);
    // Category 0 means "no category" to a VST host, so group 0 is sent as 1, group 1 as 2.
    properties->category = std::int16_t(p.group + 1);
    properties->numParametersInCategory = std::int16_t(p.groupSize);
    return true;
}

VstInt32 ZT_Main_Vst::getChunk(void** data, bool) {
    const ZT_value chunk = application.stateChunk();
    // "No chunk" is a null block of length -1 here; a host would read -1 as a huge size.
    const bool none = !chunk.value.p || chunk.length < 0;
    *data = none ? nullptr : chunk.value.p;
    return none ? 0 : chunk.length;
}

VstInt32 ZT_Main_Vst::setChunk(void* data, VstInt32 size, bool) {
    // The flag for one program or the whole bank is ignored here and in getChunk: with a single
    // program both are the same state.
    application.restoreChunk(ZT_value::block(data, size));
    return size;
}

bool ZT_Main_Vst::getProgramNameIndexed(VstInt32, VstInt32, char* text) {
    // Category and index are ignored, as the single program has one name.
    vst2_copy(text, program_name, vst2_program_name_size);
    return true;
}

bool ZT_Main_Vst::getEffectName(char* name) {
    vst2_copy(name, ZT_effectName, vst2_effect_name_size);
    return true;
}

bool ZT_Main_Vst::getVendorString(char* text) {
    vst2_copy(text, ZT_vendorString, vst2_vendor_size);
    return true;
}

bool ZT_Main_Vst::getProductString(char* text) {
    vst2_copy(text, ZT_productString, vst2_product_size);
    return true;
}

ZT_Main_Vst_Editor_Base::ZT_Main_Vst_Editor_Base(ZT_Main_Vst* effect) : AEffEditor(effect) {}

bool ZT_Main_Vst_Editor_Base::getRect(ERect** place) {
    // Static because the host reads the rectangle through the pointer after this call has
    // returned. With the origin at 0, bottom and right equal the height and width.
    static ERect rect;
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(vst().application.height);
    rect.right = static_cast<std::int16_t>(vst().application.width);
    if (place) *place = &rect;
    return true;
}

ZT_Main_Vst& ZT_Main_Vst_Editor_Base::vst() {
    // The downcast holds because the constructor accepts only a ZT_Main_Vst.
    return *static_cast<ZT_Main_Vst*>(effect);
}
