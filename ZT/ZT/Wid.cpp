/*
 * Implements the settings and life cycle shared by widgets. Each setting handler stores an
 * argument only when one was given and answers the field as it then stands, so one command word
 * both sets and queries. Geometry changes only fields, while the flags go on to the virtual update
 * or invalidate and so reach the derived widget.
 */
#include "Wid.h"

#include "Num.h"
#include "Win.h"
#include "ZT_cfuncs.h"

#include <cstring>

const ZT_Row ZT_Wid::params[] = {
    ZT_ROW_NOCREATE,        ZT_ROW(ZT_Wid, l),      ZT_ROW(ZT_Wid, t),   ZT_ROW(ZT_Wid, w),
    ZT_ROW(ZT_Wid, h),      ZT_ROW(ZT_Wid, win),    ZT_ROW(ZT_Wid, vis), ZT_ROW(ZT_Wid, enabled),
    ZT_ROW(ZT_Wid, delete), ZT_ROW_BASE(ZT_Object),
};

ZT_Wid::ZT_Wid() : link(this) {}

ZT_Wid::~ZT_Wid() {
    // A null window detaches. This runs in the body because link and cells are still alive here.
    ZT_Win::attach(nullptr, this);
}

void ZT_Wid::draw(ZT_Pic_A32&, std::int32_t, std::int32_t, const ZT_Rect&) {}

void ZT_Wid::invalidate() {
    // update comes first so that a derived widget can refresh its state before the window redraws
    // it.
    update();
    if (window) window->redraw(rect());
}

std::int32_t ZT_wid_number(const ZT_value& v) {
    return v.kind == ZT_value::REAL ? ZT_trunc(v.value.f) : v.value.i;
}

namespace {

ZT_value number_param(std::int32_t& field, const ZT_value& v) {
    if (v.given()) field = ZT_wid_number(v);
    return ZT_value::integer(field);
}

// A flag setting keeps its value word; a word whose low half is zero but which is still
// non-zero (a reference) is kept as 1.
std::int32_t flag_word(const ZT_value& v) {
    return v.flag() ? (v.value.i ? v.value.i : 1) : 0;
}

} // namespace

ZT_value ZT_Wid::m_l(ZT_Wid& self, ZT_value v) {
    return number_param(self.left, v);
}
ZT_value ZT_Wid::m_t(ZT_Wid& self, ZT_value v) {
    return number_param(self.top, v);
}
ZT_value ZT_Wid::m_w(ZT_Wid& self, ZT_value v) {
    return number_param(self.width, v);
}
ZT_value ZT_Wid::m_h(ZT_Wid& self, ZT_value v) {
    return number_param(self.height, v);
}

ZT_value ZT_Wid::m_win(ZT_Wid& self, ZT_value v) {
    if (v.given()) ZT_Win::attach(static_cast<ZT_Win*>(v.value.p), &self);
    return ZT_value::ref(self.window);
}

ZT_value ZT_Wid::m_vis(ZT_Wid& self, ZT_value v) {
    if (v.given()) {
        self.visible = flag_word(v);
        // Only update is called, so a visibility change asks for no repaint here.
        self.update();
    }
    return ZT_value::integer(self.visible);
}

ZT_value ZT_Wid::m_enabled(ZT_Wid& self, ZT_value v) {
    if (v.given()) {
        self.enabled = flag_word(v);
        self.invalidate();
    }
    return ZT_value::integer(self.enabled);
}

ZT_value ZT_Wid::m_delete(ZT_Wid& self, ZT_value) {
    delete &self;
    return ZT_EMPTY;
}

const unsigned char* ZT_wid_resource(const ZT_value& v, char (&name)[64], const char*& resource,
                                     std::size_t& size) {
    if (v.kind != ZT_value::TEXT || !v.value.s) return nullptr;
    // A name ends at a blank or at the end of the text; longer names are cut.
    std::size_t n = 0;
    // At most 63 characters are taken, which leaves room for the closing zero.
    while (n + 1 < sizeof name && v.value.s[n] && v.value.s[n] != ' ')
        ++n;
    std::memcpy(name, v.value.s, n);
    name[n] = 0;
    // Set before the lookup, so a failed one still leaves the new name. It points into the
    // caller's buffer and is valid only as long as that is.
    resource = name;
    return ZT_resource_sized(name, &size);
}
