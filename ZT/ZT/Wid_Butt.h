// The two widgets the user operates, a button and a knob (ZT_Wid_Knob in Wid_Knob.h), and the
// part they share: each shows one frame of a "ZTVF" strip and reports a user action either
// into a bound value object (whose `changed` is then called with dat; the widget waits for
// the application's "val") or, without one, by changing itself and calling com with dat.
#pragma once

#include "Vid.h"
#include "Wid.h"

#include <cstdint>

// The common part of buttons and knobs. Not a class a command can name.
class ZT_API ZT_Wid_Control : public ZT_Wid {
public:
    using Callback = void (*)(void*);

    ZT_Vid strip;                   // the frames; empty until "res" maps one
    std::int32_t frame = 0;         // the frame drawn and hit-tested
    Callback com = nullptr;         // called with dat after the widget changed itself
    void* dat = nullptr;            // argument for com and for the value object's `changed`
    ZT_value* var = nullptr;        // bound value object, not owned, never validated
    const char* resource = nullptr; // the name given with "res", or none
    char resourceName[64] = {};     // its copy: a command's words die with the command

    void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) override;
    // Whether the pixel (x, y) of the current frame is at least half opaque.
    bool hit(std::int32_t x, std::int32_t y) override;
    bool hoverable() const override { return true; }

    // Writes a value into var's fields (its class stays) and calls its `changed` with dat.
    void send(ZT_value::Word w, std::int32_t kind, std::int32_t length);

    // "res": stores the name, looks it up and maps it as a strip; no repaint, no resize.
    static ZT_value m_res(ZT_Wid_Control& self, ZT_value v);
    static ZT_value m_com(ZT_Wid_Control& self, ZT_value v);
    static ZT_value m_dat(ZT_Wid_Control& self, ZT_value v);
    static ZT_value m_var(ZT_Wid_Control& self, ZT_value v);
};

// ZT_Wid_Butt: an on/off button, frame 0 off and frame 1 on.
class ZT_API ZT_Wid_Butt : public ZT_Wid_Control {
public:
    std::uint8_t state = 0; // 0 or 1; also the frame drawn

    void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) override;
    // frame = state, then the base repaint.
    void invalidate() override;
    // With var: asks for the opposite state through it. Without: toggles and calls com.
    void press(std::int32_t x, std::int32_t y) override;

    // With apply and a new state that differs: stores it, repaints, calls com. Answers the
    // state.
    std::uint8_t setState(std::uint8_t s, bool apply);

    // "val": a number, non-zero for on; other kinds leave the state. Answers 0.0 or 1.0.
    static ZT_value m_val(ZT_Wid_Butt& self, ZT_value v);
    static const ZT_Row params[];
};
