#include "Wid_Knob.h"

#include "Num.h"

const ZT_Row ZT_Wid_Knob::params[] = {
    ZT_ROW_CREATE(&ZT_new<ZT_Wid_Knob>),
    ZT_ROW(ZT_Wid_Control, res),
    ZT_ROW(ZT_Wid_Control, com),
    ZT_ROW(ZT_Wid_Knob, val),
    ZT_ROW(ZT_Wid_Control, dat),
    ZT_ROW(ZT_Wid_Knob, mn),
    ZT_ROW(ZT_Wid_Knob, mx),
    ZT_ROW(ZT_Wid_Control, var),
    ZT_ROW_BASE(ZT_Wid),
};

void ZT_Wid_Knob::invalidate() {
    if (!window || !resource || frame < 0 || frame >= strip.frameCount) return;
    ZT_Wid::invalidate();
    if (com) com(dat);
}

void ZT_Wid_Knob::press(std::int32_t x, std::int32_t y) {
    pressX = x;
    pressY = y;
    pressFrame = frame;
}

void ZT_Wid_Knob::drag(std::int32_t x, std::int32_t y) {
    // 64 bits: the pointer may be anywhere while the knob holds the capture.
    std::int64_t f =
        std::int64_t(pressFrame) + (std::int64_t(x) - pressX) - (std::int64_t(y) - pressY);
    if (f < 0 || f >= strip.frameCount) {
        // At an end stop the anchor follows, so the way back reacts at once.
        pressX = x;
        pressY = y;
        f = f < 0 || strip.frameCount == 0 ? 0 : strip.frameCount - 1;
        pressFrame = std::int32_t(f);
    }
    frame = std::int32_t(f);
    if (!var) {
        invalidate();
        return;
    }
    send(ZT_value::real(value()).value, ZT_value::REAL, -1);
}

float ZT_Wid_Knob::frameValue(std::int32_t f) const {
    const double d = strip.frameCount > 1 ? strip.frameCount - 1 : 1;
    return float(mn + f / d * (double(mx) - mn));
}

float ZT_Wid_Knob::value() const {
    return frameValue(frame);
}

float ZT_Wid_Knob::setValue(double v) {
    const std::int32_t last = strip.frameCount - 1;
    std::int32_t f = mx != mn ? ZT_trunc(last * (v - mn) / (double(mx) - mn)) : 0;
    // A value the knob itself showed names its own frame: rounded to a float it may fall a
    // hair below it, and the knob must not step back when the application echoes it.
    if (f >= 0 && f < last && frameValue(f + 1) == float(v)) ++f;
    if (resource) {
        frame = f < 0 || last < 0 ? 0 : f > last ? last : f;
        invalidate();
    }
    return value();
}

ZT_value ZT_Wid_Knob::m_val(ZT_Wid_Knob& self, ZT_value v) {
    if (v.isNumber()) return ZT_value::real(self.setValue(v.asReal()));
    return ZT_value::real(self.value());
}

namespace {

// A range change keeps the value: read it, move the end, set it again.
ZT_value range_end(ZT_Wid_Knob& self, float& end, const ZT_value& v) {
    if (v.isNumber()) {
        const float kept = self.value();
        end = v.asReal();
        self.setValue(kept);
    }
    return ZT_value::real(end);
}

} // namespace

ZT_value ZT_Wid_Knob::m_mn(ZT_Wid_Knob& self, ZT_value v) {
    return range_end(self, self.mn, v);
}

ZT_value ZT_Wid_Knob::m_mx(ZT_Wid_Knob& self, ZT_value v) {
    return range_end(self, self.mx, v);
}
