// The base of a plug-in's editor: what the host's editor requests (effEditGetRect,
// effEditOpen, effEditClose, effEditIdle) reach through the effect's dispatcher once the
// effect has the editor (AudioEffect::setEditor). A derived editor overrides what it draws;
// every operation it leaves alone answers false or does nothing.
#pragma once

#include "vst2_abi.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    // Stores the address of the editor's rectangle in *rect; false when there is none.
    virtual bool getRect(ERect** rect);
    // Keeps the host's parent window (an HWND, an X11 window id) and answers false: the base
    // draws nothing.
    virtual bool open(void* parent);
    // Forgets the parent window.
    virtual void close() { systemWindow = nullptr; }
    // Whether a parent window is kept.
    virtual bool isOpen() { return systemWindow != nullptr; }
    // Called regularly on the host's user-interface thread.
    virtual void idle() {}

protected:
    AudioEffect* effect;          // the effect this editor belongs to, not owned
    void* systemWindow = nullptr; // the host's parent window while open, as the base keeps it
};
