// ZT_Wid_Knob: a dial turned by dragging, one frame per pixel (right and up raise it). Its
// value is not stored but derived from the frame: mn at frame 0, mx at the last frame, so a
// value set rounds down to the frame below it.
#pragma once

#include "Wid_Butt.h"

class ZT_API ZT_Wid_Knob : public ZT_Wid_Control {
public:
    std::int32_t pressX = 0, pressY = 0; // drag anchor, widget coordinates
    std::int32_t pressFrame = 0;         // frame at the anchor
    float mn = 0.0f, mx = 100.0f;        // values of frame 0 and of the last frame

    // Only when attached, named and on a frame of the strip: repaint, then com.
    void invalidate() override;
    void press(std::int32_t x, std::int32_t y) override;
    void drag(std::int32_t x, std::int32_t y) override;

    // mn + frame / (frames - 1) × (mx - mn). A strip of one frame (or none) reads mn.
    float value() const;
    // The value of frame f.
    float frameValue(std::int32_t f) const;
    // The frame of v, truncated toward zero and limited to the strip; only with a resource
    // name. Answers the value now shown.
    float setValue(double v);

    static ZT_value m_val(ZT_Wid_Knob& self, ZT_value v);
    static ZT_value m_mn(ZT_Wid_Knob& self, ZT_value v);
    static ZT_value m_mx(ZT_Wid_Knob& self, ZT_value v);
    static const ZT_Row params[];
};
