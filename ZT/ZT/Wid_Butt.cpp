/*
 * Draws and hit-tests strip frames and turns a press into either a request or a change. With a
 * bound value, press only sends the wanted state and the button keeps its look until "val"
 * arrives; without one, it switches itself. Both ways end in setState, which repaints and then
 * calls com.
 */
#include "Wid_Butt.h"

#include <atomic>

const ZT_Row ZT_Wid_Butt::params[] = {
    ZT_ROW_CREATE(&ZT_new<ZT_Wid_Butt>),
    ZT_ROW(ZT_Wid_Control, res),
    ZT_ROW(ZT_Wid_Control, com),
    ZT_ROW(ZT_Wid_Control, var),
    ZT_ROW(ZT_Wid_Butt, val),
    ZT_ROW(ZT_Wid_Control, dat),
    ZT_ROW_BASE(ZT_Wid),
};

void ZT_Wid_Control::draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) {
    drawFrame(strip, frame, target, x, y, &src);
}

bool ZT_Wid_Control::hit(std::int32_t x, std::int32_t y) {
    // These checks must precede block, which requires arguments within the strip.
    if (!strip.blocks || frame < 0 || frame >= strip.frameCount) return false;
    if (x < 0 || y < 0 || x >= strip.width || y >= strip.height) return false;
    // Pixel (6, 9) lies in block (1, 2) at entry 4 × 1 + 2 = 6.
    return strip.block(frame, x / 4, y / 4)[4 * (y % 4) + x % 4].a >= 128;
}

// Needs a non-null var. `changed` runs last, so it finds value, kind and length already written.
void ZT_Wid_Control::send(ZT_value::Word w, std::int32_t kind, std::int32_t length) {
    // Whole, since another thread may read the value meanwhile (a host asking for it).
    std::atomic_ref<ZT_value::Word>(var->value).store(w, std::memory_order_relaxed);
    var->kind = kind;
    var->length = length;
    var->changed(dat);
}

ZT_value ZT_Wid_Control::m_res(ZT_Wid_Control& self, ZT_value v) {
    std::size_t size = 0;
    // A failed lookup or map has reported; the strip then stays as it was.
    if (const unsigned char* data = ZT_wid_resource(v, self.resourceName, self.resource, size))
        self.strip.map(data, size);
    return ZT_value::text(self.resource);
}

ZT_value ZT_Wid_Control::m_com(ZT_Wid_Control& self, ZT_value v) {
    if (v.given()) self.com = reinterpret_cast<Callback>(v.value.u);
    return ZT_value::ref(reinterpret_cast<const void*>(self.com));
}

ZT_value ZT_Wid_Control::m_dat(ZT_Wid_Control& self, ZT_value v) {
    if (v.given()) self.dat = v.value.p;
    return ZT_value::ref(self.dat);
}

ZT_value ZT_Wid_Control::m_var(ZT_Wid_Control& self, ZT_value v) {
    if (v.given()) self.var = static_cast<ZT_value*>(v.value.p);
    return ZT_value::ref(self.var);
}

void ZT_Wid_Butt::draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) {
    drawFrame(strip, state, target, x, y, &src);
}

void ZT_Wid_Butt::invalidate() {
    // Drawing uses state but the inherited hit test uses frame, so the two must agree before the
    // repaint.
    frame = state;
    ZT_Wid::invalidate();
}

void ZT_Wid_Butt::press(std::int32_t, std::int32_t) {
    const std::uint8_t wanted = state ? 0 : 1;
    if (!var) {
        setState(wanted, true);
        return;
    }
    ZT_value::Word w{0};
    w.i = wanted;
    send(w, ZT_value::INT, var->length); // the length stays as it was
}

std::uint8_t ZT_Wid_Butt::setState(std::uint8_t s, bool apply) {
    // An equal state ends here without com. As state is stored before com runs, a callback that
    // sends the same value back does not recurse.
    if (apply && s != state) {
        state = s;
        invalidate();
        if (com) com(dat);
    }
    return state;
}

ZT_value ZT_Wid_Butt::m_val(ZT_Wid_Butt& self, ZT_value v) {
    // Any non-zero number counts as on, so 0.5 gives state 1 and the answer 1.0.
    if (v.isNumber()) self.setState(v.asReal() != 0.0f, true);
    return ZT_value::real(self.state);
}
