// The tests' host of the built plug-in module: loading, the callback, processing.
#include "plugin_fixture.h"

#include <cmath>
#include <cstring>
#include <mutex>

// Handed to module_open by the first varnel_module() call, so read it only after that call.
std::string varnel_module_error;

namespace {

// The instance whose entry this thread is calling: its record's user field is not set yet.
thread_local Varnel* loading = nullptr;

// Takes the value's bits from the lowest byte up by shifting, so the result does not depend on the
// machine's byte order. The hash so far goes in as h and the new one comes out, which lets calls
// be chained.
std::uint64_t fnv1a(std::uint64_t h, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int b = 0; b < 4; ++b)
        h = (h ^ ((bits >> (8 * b)) & 0xFF)) * 1099511628211u;
    return h;
}

} // namespace

const std::string& varnel_path() {
    // An empty build path: the module was copied beside this program.
    static const std::string path =
        *VARNEL_PLUGIN_PATH ? std::string(VARNEL_PLUGIN_PATH)
                            : module_beside_program("varnel" + std::string(module_suffix));
    return path;
}

// A failed load is remembered too: later calls return the same null without trying again.
Module_Handle varnel_module() {
    static std::once_flag once;
    static Module_Handle module = nullptr;
    std::call_once(once, [] { module = module_open(varnel_path(), varnel_module_error); });
    return module;
}

bool Stereo::operator==(const Stereo& o) const {
    return differs(o) < 0;
}

long Stereo::differs(const Stereo& o) const {
    // Renders of unequal length count as differing from frame 0, even where one is the start of
    // the other.
    if (l.size() != o.l.size() || r.size() != o.r.size()) return 0;
    // Comparing bits rather than values makes 0.0 and -0.0 differ, and lets a NaN equal a NaN with
    // the same bits.
    for (std::size_t i = 0; i < l.size(); ++i)
        if (std::memcmp(&l[i], &o.l[i], 4) != 0 || std::memcmp(&r[i], &o.r[i], 4) != 0)
            return static_cast<long>(i);
    return -1;
}

std::uint64_t Stereo::hash() const {
    std::uint64_t h = 14695981039346656037u;
    for (float v : l)
        h = fnv1a(h, v);
    for (float v : r)
        h = fnv1a(h, v);
    return h;
}

bool Stereo::bounded(float limit) const {
    for (const std::vector<float>* side : {&l, &r})
        for (float v : *side)
            if (!(std::fabs(v) <= limit)) return false;
    return true;
}

std::vector<float> test_signal(std::size_t frames, std::uint32_t seed) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // A triangle of period 100 frames and peak 2^23 (0.5 at 2^24 per unit), plus noise
        // of peak 2^18; every value is a whole number below 2^24, exact as a float.
        const std::int32_t phase = static_cast<std::int32_t>(i % 100);
        // Phase 0 gives -8388608 and phase 50 gives 50 * 335544 - 8388608 = 8388592, just under
        // 2^23.
        const std::int32_t tri = (phase < 50 ? phase : 100 - phase) * 335544 - (1 << 23);
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same everywhere for a
        // given seed.
        seed = seed * 1664525u + 1013904223u;
        // The top 19 bits, 0 to 524287, shifted down to -262144 to 262143.
        const std::int32_t noise = static_cast<std::int32_t>(seed >> 13) - (1 << 18);
        x[i] = static_cast<float>(tri + noise) * 0x1p-24f;
    }
    // The impulse replaces the fourth frame; a signal of three frames or fewer goes without it.
    if (frames > 3) x[3] = 0.9f;
    return x;
}

Varnel::Varnel(const char* entry) {
    Module_Handle module = varnel_module();
    void* symbol = module ? module_symbol(module, entry) : nullptr;
    if (!symbol) return;
    // The plug-in may call back before its entry returns, when no record points to this object
    // yet; callback() finds the instance through `loading` until then. It is cleared right after
    // the entry, so that later callbacks on this thread go by their own record.
    loading = this;
    effect = reinterpret_cast<Vst2_Entry>(symbol)(&Varnel::callback);
    loading = nullptr;
    if (effect) effect->user = this;
}

Varnel::~Varnel() {
    close();
}

void Varnel::close() {
    if (!effect) return;
    AEffect* e = effect;
    // Cleared before the call, so that a second close(), or the destructor after one, does
    // nothing. The record's user field still leads here, so requests made during effClose are
    // answered.
    effect = nullptr;
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// Needs a live effect: neither a failed load nor a closed instance is checked for here.
VstIntPtr Varnel::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string Varnel::text(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    char field[512] = {};
    dispatch(opcode, index, value, field);
    // Ends the text even if the plug-in filled the whole field.
    field[sizeof field - 1] = 0;
    return field;
}

void Varnel::start(float r, VstInt32 block) {
    // Set before the first dispatch, so that a plug-in asking for the sample rate while it opens
    // hears the same rate it is given next.
    rate = r;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, r);
    dispatch(effSetBlockSize, 0, block);
    dispatch(effMainsChanged, 0, 1);
}

// `blocks` must not be empty and needs a count above zero, or the loop could not advance. The last
// call is cut to what is left: 1000 frames with blocks {512, 64} run as 512, 64 and 424.
Stereo Varnel::render(const std::vector<float>& in, const std::vector<int>& blocks) {
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    std::size_t done = 0;
    for (std::size_t call = 0; done < in.size(); ++call) {
        const std::size_t n = std::min<std::size_t>(
            static_cast<std::size_t>(blocks[call % blocks.size()]), in.size() - done);
        // The interface takes pointers to non-const samples, hence the cast; the plug-in reads
        // straight from the caller's vector.
        float* ins[] = {const_cast<float*>(in.data()) + done};
        float* outs[] = {out.l.data() + done, out.r.data() + done};
        effect->processReplacing(effect, ins, outs, static_cast<VstInt32>(n));
        done += n;
    }
    return out;
}

void Varnel::settle() {
    render(std::vector<float>(1024, 0.0f));
}

VstIntPtr VST2_CALLBACK Varnel::callback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void*, float opt) {
    // `loading` comes first because during the entry the record may be missing or its user field
    // unset. With no instance to ask, only the version is answered.
    Varnel* self = loading;
    if (!self && effect) self = static_cast<Varnel*>(effect->user);
    if (!self) return opcode == audioMasterVersion ? vst2_version : 0;
    return self->answer(opcode, index, value, opt);
}

VstIntPtr Varnel::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt) {
    // Counted before the switch, so requests that get the default 0 are recorded as well.
    ++asked.count[opcode < 0 || opcode > 63 ? 63 : opcode];
    switch (opcode) {
    case audioMasterVersion: return vst2_version;
    case audioMasterSizeWindow:
        // The width comes in the index argument and the height in the value.
        asked.width = index;
        asked.height = static_cast<int>(value);
        return 1;
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(rate.load());
    case audioMasterAutomate:
        if (on_automate) on_automate(*this, index, opt);
        return 0;
    default: return 0;
    }
}
