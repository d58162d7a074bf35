// ZT_Wid: the base of every widget, a rectangle of the editor window that draws itself into
// a picture, says whether a point belongs to it and reacts to the mouse. Widgets are command
// objects: created, placed ("l", "t", "w", "h"), attached ("win") and changed by commands.
// Position and size reach the window's cells only through the next attachment.
#pragma once

#include "Chain.h"
#include "Object.h"
#include "Pic/Pic.h"

#include <cstddef>
#include <cstdint>

class ZT_Win;

// One registration of a widget in one cell of its window: the item (data: the widget) is
// linked into the cell's list.
struct ZT_Wid_Cell {
    ZT_Chain_Item item;
    ZT_Chain* cell = nullptr;
};

class ZT_API ZT_Wid : public ZT_Object {
public:
    ZT_Win* window = nullptr; // the window attached to, or none
    ZT_Chain_Item link;       // in the window's widget list; data: this widget
    std::int32_t left = 0, top = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t visible = 1;     // drawn only when non-zero
    std::int32_t enabled = 1;     // zero: drawn faded, ignores the mouse
    ZT_Wid_Cell* cells = nullptr; // the registration in the window's cells, owned
    std::int32_t cellCount = 0;

    ZT_Wid();
    ~ZT_Wid() override; // detaches; the area it covered is not repainted

    // Draws the part `src` (widget coordinates) with its corner at (x, y) of the target.
    virtual void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src);
    virtual void update() {}
    // update, then the window's redraw of the widget's rectangle when attached.
    virtual void invalidate();
    virtual void press(std::int32_t, std::int32_t) {}
    virtual void drag(std::int32_t, std::int32_t) {}
    // Whether a point inside the rectangle (widget coordinates) belongs to the widget.
    virtual bool hit(std::int32_t, std::int32_t) { return true; }
    virtual void release() {}
    // Whether the pointer highlights the widget: true only for buttons and knobs, exactly.
    virtual bool hoverable() const { return false; }

    ZT_Rect rect() const { return {left, top, left + width, top + height}; }

    static ZT_value m_l(ZT_Wid& self, ZT_value v);
    static ZT_value m_t(ZT_Wid& self, ZT_value v);
    static ZT_value m_w(ZT_Wid& self, ZT_value v);
    static ZT_value m_h(ZT_Wid& self, ZT_value v);
    static ZT_value m_win(ZT_Wid& self, ZT_value v);
    static ZT_value m_vis(ZT_Wid& self, ZT_value v);
    static ZT_value m_enabled(ZT_Wid& self, ZT_value v);
    static ZT_value m_delete(ZT_Wid& self, ZT_value v);
    static const ZT_Row params[];
};

// A number setting of a widget: reals truncate toward zero, any other kind gives the integer
// in its value word.
std::int32_t ZT_wid_number(const ZT_value& v);

// Keeps a copy of the resource name in v (up to a blank, cut to fit `name`) and answers the
// resource's data and size, or null when v is no text or the lookup failed (and reported).
const unsigned char* ZT_wid_resource(const ZT_value& v, char (&name)[64], const char*& resource,
                                     std::size_t& size);
