// Loading a plug-in through its entry, and the host callback.
#include "Plugin.h"

#include <cstring>

namespace {

// The instance whose entry this thread is calling: the record's user field is not set yet.
thread_local Vst2_Plugin* loading = nullptr;

// The most channels a record may claim before it is taken for garbage.
constexpr VstInt32 most_channels = 1024;

const char host_vendor[] = "Varnel";
const char host_product[] = "varnel";

// The entry point, under the names hosts look for, newest first.
Vst2_Entry find_entry(Module_Handle module) {
    for (const char* name : {"VSTPluginMain", "main"})
        if (void* p = module_symbol(module, name)) return reinterpret_cast<Vst2_Entry>(p);
    return nullptr;
}

// Why a record cannot be used; null when it can.
const char* record_fault(const AEffect& e) {
    // Tested first, since the other fields mean nothing in a record of another kind.
    if (e.magic != vst2_magic) return "its effect record has the wrong magic number";
    if (!e.dispatcher) return "its effect record has no dispatcher";
    // Zero channels and exactly 1024 pass; -1 and 1025 do not.
    if (e.numInputs < 0 || e.numInputs > most_channels || e.numOutputs < 0 ||
        e.numOutputs > most_channels)
        return "its effect record gives an impossible number of inputs or outputs";
    if (e.numParams < 0 || e.numPrograms < 0)
        return "its effect record gives a negative number of parameters or programs";
    // One of the two is enough, because process() can work with either.
    if (!e.processReplacing && !e.process) return "its effect record has no processing entry";
    return nullptr;
}

} // namespace

std::unique_ptr<Vst2_Plugin> Vst2_Plugin::load(const std::string& path, std::string& error) {
    Module_Handle module = module_open(path, error);
    if (!module) return nullptr;
    // From here p owns the module, so each early return below unloads it through the destructor.
    // effect_ stays null until the record has passed, which keeps the destructor from dispatching
    // into a rejected one.
    std::unique_ptr<Vst2_Plugin> p(new Vst2_Plugin(module, path));
    Vst2_Entry entry = find_entry(module);
    if (!entry) return error = "no VST 2.x entry (VSTPluginMain or main) in " + path, nullptr;
    loading = p.get();
    AEffect* e = entry(&Vst2_Plugin::callback);
    // Cleared at once, because callback() prefers `loading` to the record's user field: left set,
    // it would draw other instances' callbacks on this thread to this one.
    loading = nullptr;
    if (!e) return error = "the plug-in's entry answered no effect: " + path, nullptr;
    if (const char* fault = record_fault(*e))
        return error = "not a usable VST 2.x plug-in: " + path + ": " + fault, nullptr;
    p->effect_ = e;
    // The address stays good while the caller keeps the pointer, as the object can be neither
    // copied nor moved.
    e->user = p.get();
    return p;
}

Vst2_Plugin::~Vst2_Plugin() {
    if (effect_) {
        stop();
        // effClose deletes the plug-in's instance, opened or not.
        dispatch(effClose);
    }
    // Last, because effClose runs code that lives in the module.
    module_close(module_);
}

// Needs a loaded effect; record_fault has made sure that the dispatcher is there.
VstIntPtr Vst2_Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Vst2_Plugin::text(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    char field[512] = {};
    dispatch(opcode, index, value, field);
    // Ends the string inside the field even when the plug-in filled all 512 bytes. One that writes
    // nothing yields an empty string.
    field[sizeof field - 1] = 0;
    return field;
}

void Vst2_Plugin::open() {
    if (opened_) return;
    dispatch(effOpen);
    opened_ = true;
}

void Vst2_Plugin::configure(float rate, VstInt32 block) {
    open();
    // Both values are stored before the plug-in is told, so that if it asks the host for them from
    // within these calls it gets the new ones.
    rate_ = rate;
    block_ = block;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, block);
}

void Vst2_Plugin::start(float rate, VstInt32 block) {
    configure(rate, block);
    // Resuming comes after configure, so the plug-in knows its rate and block size by then.
    dispatch(effMainsChanged, 0, 1);
    started_ = true;
}

void Vst2_Plugin::stop() {
    // Makes a repeated stop do nothing, which lets the destructor call it unconditionally.
    if (!started_) return;
    dispatch(effMainsChanged, 0, 0);
    started_ = false;
}

void Vst2_Plugin::set_parameter(VstInt32 index, float value) {
    // record_fault does not ask for the parameter entries, so either may be null: setting then
    // does nothing and reading answers 0.
    if (effect_->setParameter) effect_->setParameter(effect_, index, value);
}

float Vst2_Plugin::parameter(VstInt32 index) {
    return effect_->getParameter ? effect_->getParameter(effect_, index) : 0.0f;
}

void Vst2_Plugin::process(float** inputs, float** outputs, VstInt32 frames) {
    // Both the flag and the pointer are required before the replacing entry is used.
    if ((effect_->flags & vst2_can_replacing) && effect_->processReplacing) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
        return;
    }
    // The accumulating entry adds to what the buffers hold, so old samples would be mixed in
    // without this. If that entry is null as well, the outputs are left silent.
    for (VstInt32 c = 0; c < effect_->numOutputs; ++c)
        std::memset(outputs[c], 0, sizeof(float) * std::size_t(frames));
    if (effect_->process) effect_->process(effect_, inputs, outputs, frames);
}

VstIntPtr VST2_CALLBACK Vst2_Plugin::callback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt) {
    // Answered before an instance is looked up, so it works even with a null effect.
    if (opcode == audioMasterVersion) return vst2_version;
    Vst2_Plugin* self = loading;
    // Outside the entry call the record leads back to its instance; with neither to go by, the
    // request is answered 0.
    if (!self && effect) self = static_cast<Vst2_Plugin*>(effect->user);
    return self ? self->answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr Vst2_Plugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    switch (opcode) {
    // During the entry call effect_ is still null, and the id is answered as 0.
    case audioMasterCurrentId: return effect_ ? effect_->uniqueID : 0;
    case audioMasterSizeWindow:
        // The width arrives in index and the height in value. They are only recorded here, for
        // window_width() and window_height().
        window_width_ = index;
        window_height_ = int(value);
        return 1;
    // The fraction is cut off: 44100.5 is answered as 44100. Before configure the plug-in hears
    // the defaults, 44100 and 512.
    case audioMasterGetSampleRate: return VstIntPtr(rate_.load());
    case audioMasterGetBlockSize: return block_;
    case audioMasterGetVendorString:
        vst2_copy(static_cast<char*>(ptr), host_vendor, vst2_vendor_size);
        return ptr ? 1 : 0;
    case audioMasterGetProductString:
        vst2_copy(static_cast<char*>(ptr), host_product, vst2_product_size);
        return ptr ? 1 : 0;
    case audioMasterGetVendorVersion: return 1000;
    case audioMasterCanDo:
        // The editor's size is the one request beyond the basics that this host takes.
        return ptr && !std::strcmp(static_cast<const char*>(ptr), "sizeWindow") ? 1 : 0;
    default: return 0;
    }
}
