/*
 * Gives a widget its picture and blends that picture when the widget is painted. The parameter
 * table links "res" to m_res, which fills the picture that draw later reads.
 */
#include "Wid_Pic.h"

const ZT_Row ZT_Wid_Pic::params[] = {
    ZT_ROW_CREATE(&ZT_new<ZT_Wid_Pic>),
    ZT_ROW(ZT_Wid_Pic, res),
    ZT_ROW_BASE(ZT_Wid),
};

void ZT_Wid_Pic::draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) {
    blend(picture, target, x, y, &src);
}

ZT_value ZT_Wid_Pic::m_res(ZT_Wid_Pic& self, ZT_value v) {
    // Any value other than a non-null text only queries the current name.
    if (v.kind == ZT_value::TEXT && v.value.s) {
        std::size_t size = 0;
        // A failed lookup or map has reported; the picture then stays as it was.
        if (const unsigned char* data = ZT_wid_resource(v, self.resourceName, self.resource, size))
            self.picture.map(data, size);
        if (self.width == 0) self.width = self.picture.width;
        if (self.height == 0) self.height = self.picture.height;
    }
    return ZT_value::text(self.resource);
}
