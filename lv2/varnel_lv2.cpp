// Varnel as an LV2 plug-in: the DSP module's descriptor. One application per instance, built
// as the VST binding builds it (builds take turns); `run` reads the control ports, hands
// the changed ones to the application's setParameter as host values (the lock-free path the
// VST binding's setParameter takes), processes the audio and writes the level display's
// levels to the meter ports. No lock and no allocation in `run`.
#include "ports.h"

#include "Application.h"

#include <lv2/core/lv2.h>

#include <bit>
#include <cstdint>
#include <new>

namespace {

using namespace varnel_lv2;

struct Instance {
    ZT_Application app;
    // The host's port buffers; null until connected.
    const float* audioIn = nullptr;
    float* audioOut[2] = {};
    const float* controls[controlCount] = {};
    float* meters[meterCount] = {};
    // The bits of each control port's value as last applied; a NaN pattern no port holds
    // at first, so that the first run applies every port.
    std::uint32_t applied[controlCount];

    Instance() {
        for (std::uint32_t& a : applied)
            a = 0xFFFFFFFFu;
    }
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    auto* self = new (std::nothrow) Instance;
    if (!self) return nullptr;
    self->app.build();
    self->app.setSampleRate(rate);
    return self;
}

void connect_port(LV2_Handle h, std::uint32_t port, void* data) {
    auto* self = static_cast<Instance*>(h);
    if (port == AUDIO_IN)
        self->audioIn = static_cast<const float*>(data);
    else if (port == AUDIO_OUT_L || port == AUDIO_OUT_R)
        self->audioOut[port - AUDIO_OUT_L] = static_cast<float*>(data);
    else if (const int i = paramOfPort(port); i >= 0)
        self->controls[i] = static_cast<const float*>(data);
    else if (port >= METER_FIRST && port < METER_FIRST + meterCount)
        self->meters[port - METER_FIRST] = static_cast<float*>(data);
}

void activate(LV2_Handle h) {
    static_cast<Instance*>(h)->app.reset();
}

// The control ports whose value changed since the last run reach the application as the
// host values that store them.
void apply_controls(Instance& self) {
    for (int i = 0; i < controlCount; ++i) {
        if (!self.controls[i]) continue;
        const float v = *self.controls[i];
        const auto bits = std::bit_cast<std::uint32_t>(v);
        if (bits == self.applied[i]) continue;
        self.applied[i] = bits;
        self.app.setParameter(i, hostValueOf(self.app, i, v));
    }
}

void run(LV2_Handle h, std::uint32_t frames) {
    auto& self = *static_cast<Instance*>(h);
    apply_controls(self);
    const float* inputs[1] = {self.audioIn};
    float* outputs[2] = {self.audioOut[0], self.audioOut[1]};
    self.app.processBlock(inputs, outputs, static_cast<std::int32_t>(frames));
    for (int m = 0; m < meterCount; ++m)
        if (self.meters[m])
            *self.meters[m] = self.app.meterLevels[m].load(std::memory_order_relaxed);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle h) {
    auto* self = static_cast<Instance*>(h);
    self->app.destroy();
    delete self;
}

const void* extension_data(const char*) {
    return nullptr;
}

const LV2_Descriptor descriptor = {pluginUri, instantiate, connect_port, activate,
                                   run,       deactivate,  cleanup,      extension_data};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
