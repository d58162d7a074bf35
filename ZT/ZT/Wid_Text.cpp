#include "Wid_Text.h"

#include <cstring>

const ZT_Row ZT_Wid_Text::params[] = {
    ZT_ROW_CREATE(&ZT_new<ZT_Wid_Text>),
    ZT_ROW(ZT_Wid_Text_Base, text),
    ZT_ROW(ZT_Wid_Text_Base, color),
    ZT_ROW(ZT_Wid_Text_Base, font),
    ZT_ROW(ZT_Wid_Text_Base, size),
    ZT_ROW(ZT_Wid_Text_Base, horz),
    ZT_ROW(ZT_Wid_Text_Base, bold),
    ZT_ROW_BASE(ZT_Wid), // the picture widget's "res" does not apply to a text
};

namespace {

const char default_text[] = "test string";
const char no_text[] = ""; // the identity of a text given as none

// Copies s into room, cut to fit; answers whether the characters changed.
template <std::size_t N> bool keep_copy(char (&room)[N], const char* s) {
    std::size_t n = 0;
    while (n + 1 < N && s[n])
        ++n;
    const bool same = std::strncmp(room, s, n) == 0 && room[n] == 0;
    std::memcpy(room, s, n);
    room[n] = 0;
    return !same;
}

} // namespace

ZT_Wid_Text_Base::ZT_Wid_Text_Base() : textGiven(default_text) {
    keep_copy(text, default_text);
}

void ZT_Wid_Text_Base::draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y,
                            const ZT_Rect& src) {
    if (textGiven != lastText) update();
    ZT_Wid_Pic::draw(target, x, y, src);
}

ZT_value ZT_Wid_Text_Base::m_text(ZT_Wid_Text_Base& self, ZT_value v) {
    // Only a text is a text: any other value word is not a pointer to characters.
    if (v.kind == ZT_value::TEXT) {
        self.textGiven = v.value.s ? v.value.s : no_text;
        keep_copy(self.text, self.textGiven);
    }
    return ZT_value::text(self.text);
}

ZT_value ZT_Wid_Text_Base::m_color(ZT_Wid_Text_Base& self, ZT_value v) {
    if (v.given()) self.color = std::uint32_t(v.value.u);
    return ZT_value::integer(std::int32_t(self.color));
}

ZT_value ZT_Wid_Text_Base::m_font(ZT_Wid_Text_Base& self, ZT_value v) {
    if (v.kind == ZT_value::TEXT && v.value.s) {
        // A name taken from a command's words may come back at the same address with other
        // characters, so a changed name counts as well as a changed pointer.
        const bool renamed = keep_copy(self.font, v.value.s);
        if (renamed || v.value.s != self.fontGiven) {
            self.fontGiven = v.value.s;
            self.fontChanged();
        }
    }
    return ZT_value::text(self.face());
}

ZT_value ZT_Wid_Text_Base::m_size(ZT_Wid_Text_Base& self, ZT_value v) {
    if (v.given()) {
        const std::int32_t s = ZT_wid_number(v);
        if (s != self.size) {
            self.size = s;
            self.fontChanged();
        }
    }
    return ZT_value::integer(self.size);
}

ZT_value ZT_Wid_Text_Base::m_horz(ZT_Wid_Text_Base& self, ZT_value v) {
    if (v.given()) self.horz = ZT_wid_number(v);
    return ZT_value::integer(self.horz);
}

ZT_value ZT_Wid_Text_Base::m_bold(ZT_Wid_Text_Base& self, ZT_value v) {
    if (v.given()) {
        const std::uint8_t b = v.flag() ? 1 : 0;
        if (b != self.bold) {
            self.bold = b;
            self.fontChanged();
        }
    }
    return ZT_value::integer(self.bold);
}

bool ZT_Wid_Text_Base::beginRender() {
    if (!window || width <= 0 || height <= 0) return false;
    if (picture.width != width || picture.height != height) picture.resize(width, height);
    if (!picture.pixels) return false;
    std::memset(static_cast<void*>(picture.pixels), 0,
                std::size_t(width) * std::size_t(height) * sizeof(ZT_Pix_A32));
    return true;
}

void ZT_Wid_Text_Base::finishRender() {
    const std::size_t n = std::size_t(picture.width) * std::size_t(picture.height);
    for (std::size_t i = 0; i < n; ++i) {
        ZT_Pix_A32& p = picture.pixels[i];
        p = p.b | p.g | p.r ? ZT_Pix_A32{p.b, p.g, p.r, 255} : ZT_Pix_A32{0, 0, 0, 0};
    }
    lastText = textGiven;
}
