// The processing graph of the application: its build by commands, block processing in
// chunks, the clock broadcast and the teardown.
#include "Application.h"

#include "Buffer.h"
#include "Effect.h"
#include "Host_samples.h"
#include "Interp.h"
#include "Num.h"
#include "Soundpipe.h"

#include "ZT_lock.h"

#include <cstring>
#include <mutex>

namespace {

// Buffers and effects join the one current pipe as they are constructed, so two instances
// built at once on two threads would share it: builds take turns, and so do teardowns,
// since a pipe's destructor looks at the current pipe too. A ZT_Lock, constant-initialised:
// std::mutex on Windows is winpthreads', which leaves a record of each thread that waits
// for it behind when the plug-in is unloaded.
ZT_Lock& build_lock() {
    static constinit ZT_Lock lock;
    return lock;
}

constexpr char preset_filter[] = "Preset file (*.zelk)\0*.zelk\0";

} // namespace

ZT_Application::ZT_Application() : dialog(nullptr, preset_filter) {
    params[P_MAIN] = &mainSwitch;
    params[P_MLEVEL] = &mainLevel;
    params[P_MPAN] = &mainPan;
    mainSwitch.owner = mainLevel.owner = mainPan.owner = this;
    loadVar.owner = saveVar.owner = this;
    for (int k = 0; k < voiceCount; ++k) {
        voices[k] = {this, k};
        params[P_VSWITCH + k] = &voiceSwitch[k];
        params[P_VLEVEL + k] = &voiceLevel[k];
        params[P_VPAN + k] = &voicePan[k];
        params[P_VSHIFT + k] = &voiceShift[k];
        voiceSwitch[k].owner = voiceLevel[k].owner = voicePan[k].owner = voiceShift[k].owner =
            &voices[k];
    }
    for (int i = 0; i < paramCount; ++i) {
        params[i]->index = i;
        params[i]->app = this;
    }
}

ZT_Application::~ZT_Application() = default;

ZT_result ZT_Application::build() {
    std::lock_guard hold(build_lock());
    buildGraph();
    buildWidgets();
    buildParams();
    for (int i = 0; i < paramCount; ++i)
        params[i]->onChange(params[i]->data());
    return ZT_OK;
}

void ZT_Application::buildGraph() {
    int answer = 0;
    ZT_exec("ZT_Soundpipe -bl %i -b", &pipe, blockLength, &answer);
    ZT_Buffer** buffers[] = {&buf_i, &buf_l, &buf_r, &buf_t, &buf_ai, &buf_al, &buf_ar};
    const char* names[] = {"buf_i", "buf_l", "buf_r", "buf_t", "buf_ai", "buf_al", "buf_ar"};
    for (int b = 0; b < 7; ++b)
        ZT_exec("ZT_Buffer -t %o", buffers[b], names[b]);

    ZT_exec("ZT_Effect_Copy -i %o -o %o", &bypassL, buf_i, buf_l);
    ZT_exec("ZT_Effect_Copy -i %o -o %o", &bypassR, buf_i, buf_r);
    ZT_exec("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", &detIn, buf_i, buf_ai);
    ZT_exec("ZT_Effect_Koef -i %o -o %o -oper mul", &dryL, buf_i, buf_l);
    ZT_exec("ZT_Effect_Koef -i %o -o %o -oper mul", &dryR, buf_i, buf_r);
    for (int k = 0; k < voiceCount; ++k) {
        ZT_exec("ZT_Effect_Shift -i %o -o %o -s -300", &shift[k], buf_i, buf_t);
        ZT_exec("ZT_Effect_Koef -i %o -o %o -oper mul -mode add", &voiceL[k], buf_t, buf_l);
        ZT_exec("ZT_Effect_Koef -i %o -o %o -oper mul -mode add", &voiceR[k], buf_t, buf_r);
    }
    ZT_exec("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", &detL, buf_l, buf_al);
    ZT_exec("ZT_Effect_Ampdet -i %o -o %o -f1 5000 -f2 .5", &detR, buf_r, buf_ar);
    ZT_exec("ZT_Effect_Copy -i %o -o %o", &settleL, buf_l, buf_l);
    ZT_exec("ZT_Effect_Copy -i %o -o %o", &settleR, buf_r, buf_r);
    ZT_exec("ZT_Soundpipe %o -e", pipe, &answer);
}

void ZT_Application::processBlock(const float* const* inputs, float* const* outputs,
                                  std::int32_t frames) {
    // A build that failed leaves the graph incomplete; the host still gets silence.
    const bool whole = pipe && buf_i && buf_l && buf_r && inputs && outputs && inputs[0] &&
                       outputs[0] && outputs[1];
    for (std::int32_t start = 0; whole && start < frames; start += blockLength) {
        const std::int32_t n = frames - start < blockLength ? frames - start : blockLength;
        ZT_from_host(inputs[0] + start, buf_i->samples(), n);
        // Each pass starts with silent outputs: a switching bypass or dry gain fades against
        // what the buffer holds before it, which must not be the previous chunk's leftovers.
        std::memset(buf_l->samples(), 0, std::size_t(n) * sizeof(std::int32_t));
        std::memset(buf_r->samples(), 0, std::size_t(n) * sizeof(std::int32_t));
        pipe->bl.store(n, std::memory_order_relaxed);
        pipe->process();
        ZT_to_host(buf_l->samples(), outputs[0] + start, n);
        ZT_to_host(buf_r->samples(), outputs[1] + start, n);
    }
    if (!whole && outputs)
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; outputs[c] && i < frames; ++i)
                outputs[c][i] = 0.0f;
    updateMeters();
}

void ZT_Application::broadcastClock() {
    if (!pipe) return;
    for (ZT_Chain_Item* i = pipe->effects.first(); i && i != pipe->effects.end(); i = i->next)
        ZT_exec("ZT_Effect %o -clock %i", i->data, sampleRate);
}

void ZT_Application::setSampleRate(double rate) {
    sampleRate = ZT_trunc(rate);
    broadcastClock();
}

void ZT_Application::reset() {
    if (pipe) pipe->reset();
}

ZT_result ZT_Application::destroy() {
    std::lock_guard hold(build_lock());
    auto drop = [](auto*& ref) {
        if (ref) ZT_exec("%o -delete", ref);
        ref = nullptr;
    };
    for (int k = voiceCount - 1; k >= 0; --k)
        drop(voiceR[k]);
    for (int k = voiceCount - 1; k >= 0; --k)
        drop(voiceL[k]);
    for (int k = voiceCount - 1; k >= 0; --k)
        drop(shift[k]);
    for (ZT_Effect** e :
         {&detR, &detL, &dryR, &dryL, &detIn, &settleR, &settleL, &bypassR, &bypassL})
        drop(*e);
    for (ZT_Buffer** b : {&buf_ar, &buf_al, &buf_r, &buf_l, &buf_t, &buf_ai, &buf_i})
        drop(*b);
    drop(pipe);
    deleteWidgets();
    return ZT_OK;
}
