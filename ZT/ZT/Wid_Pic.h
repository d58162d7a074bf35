// ZT_Wid_Pic: the plain picture widget (background, frame pieces, captions, logos). It shows
// a "ZTIF" resource, repeated in both directions when the widget is larger than the picture,
// and shields what lies under it from the mouse, transparent parts included.
#pragma once

#include "Wid.h"

class ZT_API ZT_Wid_Pic : public ZT_Wid {
public:
    ZT_Pic<ZT_Pix_A32> picture; // points into the resource; empty until "res" maps one
    // The name given with "res", as a copy: the word of a command lives only while its
    // parameter runs, and a later query must not read the gone command text.
    const char* resource = nullptr;
    char resourceName[64] = {};

    void draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) override;

    // "res": looks the resource up, maps it, then a width or height of 0 takes the picture's.
    static ZT_value m_res(ZT_Wid_Pic& self, ZT_value v);
    static const ZT_Row params[];
};
