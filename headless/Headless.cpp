/*
 * Drives one application as a host would: it is built before it gets a sample rate, and blocks and
 * text requests are passed on to it. The editor's window is owned here and only lent to the
 * application, so closing detaches it before freeing it.
 */
#include "Headless.h"

#include <cstring>
#include <string>

ZT_Main_Headless::ZT_Main_Headless() {
    application.build();
    setSampleRate(44100.0);
}

ZT_Main_Headless::~ZT_Main_Headless() {
    closeEditor();
    application.destroy();
}

void ZT_Main_Headless::open() {
    application.reset();
}

void ZT_Main_Headless::setSampleRate(double rate) {
    application.setSampleRate(rate);
}

void ZT_Main_Headless::process(const float* in, float* left, float* right, std::int32_t frames) {
    const float* inputs[1] = {in};
    float* outputs[2] = {left, right};
    application.processBlock(inputs, outputs, frames);
}

namespace {

template <typename Get> std::string host_text(Get get) {
    char text[8] = {};
    get(text);
    // The length is bounded by the array, so a text that fills all 8 bytes without a zero still
    // ends there.
    return std::string(text, ::strnlen(text, sizeof text));
}

} // namespace

std::string ZT_Main_Headless::name(std::int32_t i) const {
    return host_text([&](char* t) { application.getParameterName(i, t); });
}

std::string ZT_Main_Headless::label(std::int32_t i) const {
    return host_text([&](char* t) { application.getParameterLabel(i, t); });
}

std::string ZT_Main_Headless::display(std::int32_t i) const {
    return host_text([&](char* t) { application.getParameterDisplay(i, t); });
}

ZT_Win_Mem* ZT_Main_Headless::openEditor() {
    // A repeated call returns the open window without attaching or painting it again.
    if (window_) return window_.get();
    auto w = std::make_unique<ZT_Win_Mem>(application.width, application.height);
    // A window lacking its pixels or cells is freed on return, before the application has been
    // given a pointer to it.
    if (!w->screen.pixels || !w->cells) return nullptr;
    window_ = std::move(w);
    application.attachWindow(window_.get());
    window_->redraw({0, 0, application.width, application.height});
    return window_.get();
}

void ZT_Main_Headless::closeEditor() {
    // With no editor open this does nothing, so the destructor can call it unconditionally.
    if (!window_) return;
    application.detachWindow();
    // The window goes with the editor: nothing may keep pointing at it.
    application.window = nullptr;
    application.dialog.owner = nullptr;
    window_.reset();
}
