// ZT_Main_Headless: a host binding of the application without a plug-in interface, for the
// tests and the command-line program. It does what a host does through the plug-in (builds
// the application, gives it a sample rate, processes blocks, sets and reads parameters as
// 0..1 values and texts) and shows the editor on an in-memory window fed with mouse events.
#pragma once

#include "Application.h"
#include "Win_Mem.h"

#include <cstdint>
#include <memory>

class ZT_Main_Headless {
public:
    ZT_Application application;

    // Builds the application and gives it the sample rate 44100.
    ZT_Main_Headless();
    // Closes the editor, then destroys the application.
    ~ZT_Main_Headless();
    ZT_Main_Headless(const ZT_Main_Headless&) = delete;
    ZT_Main_Headless& operator=(const ZT_Main_Headless&) = delete;

    // Clears every buffer and resets every effect, as a host's open does.
    void open();
    // The rate truncated toward zero becomes every effect's clock.
    void setSampleRate(double rate);
    void process(const float* in, float* left, float* right, std::int32_t frames);

    void setParameter(std::int32_t index, float value) { application.setParameter(index, value); }
    float getParameter(std::int32_t index) const { return application.getParameter(index); }
    // Host texts: at most 7 characters.
    std::string name(std::int32_t index) const;
    std::string label(std::int32_t index) const;
    std::string display(std::int32_t index) const;

    // The editor: a window of the application's size, attached and painted whole; null
    // when it cannot be made.
    ZT_Win_Mem* openEditor();
    void closeEditor();
    ZT_Win_Mem* editor() const { return window_.get(); }
    // The editor's tick: the widgets of parameters changed meanwhile follow, and the level
    // display shows the levels processing published last. Call it before reading the
    // editor's picture, as a window's timer would have.
    void idle() { application.updateEditor(); }

private:
    std::unique_ptr<ZT_Win_Mem> window_;
};
