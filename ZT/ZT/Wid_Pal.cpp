#include "Wid_Pal.h"

#include "Num.h"

#include <algorithm>

const ZT_Row ZT_Wid_Pal::params[] = {
    ZT_ROW_CREATE(&ZT_new<ZT_Wid_Pal>),
    ZT_ROW(ZT_Wid_Pal, res),
    ZT_ROW(ZT_Wid_Pal, mn),
    ZT_ROW(ZT_Wid_Pal, rl),
    ZT_ROW(ZT_Wid_Pal, mx),
    ZT_ROW(ZT_Wid_Pal, bg),
    ZT_ROW(ZT_Wid_Pal, fg),
    ZT_ROW(ZT_Wid_Pal, rg),
    ZT_ROW(ZT_Wid_Pal, cg),
    ZT_ROW(ZT_Wid_Pal, ch),
    ZT_ROW(ZT_Wid_Pal, ln),
    ZT_ROW(ZT_Wid_Pal, level),
    ZT_ROW_BASE(ZT_Wid),
};

ZT_Wid_Pal_Line::ZT_Wid_Pal_Line() {
    for (Box& b : boxes)
        b = {2147483647, 2147483647, 0, 0};
}

namespace {

std::uint32_t word(const ZT_Pix_A32& p) {
    return std::uint32_t(p.b) | std::uint32_t(p.g) << 8 | std::uint32_t(p.r) << 16 |
           std::uint32_t(p.a) << 24;
}

ZT_Pix_A32 pixel(std::uint32_t w) {
    return {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
}

std::uint32_t byte_of(std::uint32_t w, std::int32_t ch) {
    return w >> (8 * ch) & 0xFF;
}

// The key of a pixel value: byte ch and the alpha byte cleared.
std::uint32_t key_of(std::uint32_t w, std::int32_t ch) {
    return w & ~(0xFFu << (8 * ch)) & 0x00FFFFFFu;
}

// Whether template pixel w is a pixel of segment idx of the line.
bool of_segment(const ZT_Wid_Pal_Line& ln, std::uint32_t w, std::int32_t idx) {
    const std::int32_t k = std::int32_t(byte_of(w, ln.ch));
    return k == idx && k >= ln.mn && k <= ln.mx && key_of(w, ln.ch) == ln.cg;
}

// Each byte (1 - frac) × a + frac × b, truncated; written as a + frac × (b - a), which is
// the same but gives a byte that a and b share exactly back.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double frac) {
    std::uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const double x = a >> s & 0xFF, y = b >> s & 0xFF;
        const double m = x + frac * (y - x);
        out |= std::uint32_t(std::clamp(ZT_trunc(m), 0, 255)) << s;
    }
    return out;
}

// A pixel that one thread may write while another paints it.
void store(ZT_Pix_A32& p, ZT_Pix_A32 v) {
    std::atomic_ref<ZT_Pix_A32>(p).store(v, std::memory_order_relaxed);
}
ZT_Pix_A32 load(ZT_Pix_A32& p) {
    return std::atomic_ref<ZT_Pix_A32>(p).load(std::memory_order_relaxed);
}

// The part of a w × h picture that a blend of r reads: r when it lies inside the picture,
// otherwise all of it, since blend then repeats the picture.
ZT_Rect read_by_blend(const ZT_Rect& r, std::int32_t w, std::int32_t h) {
    const bool inside = r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
    return inside ? r : ZT_Rect{0, 0, w, h};
}

} // namespace

void ZT_Wid_Pal::draw(ZT_Pic_A32& target, std::int32_t x, std::int32_t y, const ZT_Rect& src) {
    if (!picture.pixels || shown.width != picture.width || shown.height != picture.height) return;
    const ZT_Rect c = read_by_blend(src, picture.width, picture.height);
    for (std::int32_t py = c.top; py < c.bottom; ++py)
        for (std::int32_t px = c.left; px < c.right; ++px)
            shown.row(py)[px] = load(picture.row(py)[px]);
    blend(shown, target, x, y, &src);
}

void ZT_Wid_Pal::build(ZT_Wid_Pal_Line& ln) {
    for (std::int32_t y = templ.height - 1; y >= 0; --y)
        for (std::int32_t x = 0; x < templ.width; ++x) {
            const std::uint32_t w = word(templ.row(y)[x]);
            const std::int32_t k = std::int32_t(byte_of(w, ln.ch));
            if (!of_segment(ln, w, k)) continue;
            ZT_Wid_Pal_Line::Box& b = ln.boxes[k];
            b = {std::min(b.minX, x), std::min(b.minY, y), std::max(b.maxX, x),
                 std::max(b.maxY, y)};
        }
    ln.ready = 1;
    ln.level = 1.0f;
    level(0.0f, false);
}

void ZT_Wid_Pal::paintSegment(const ZT_Wid_Pal_Line& ln, std::int32_t idx, std::uint32_t colour) {
    const ZT_Wid_Pal_Line::Box& b = ln.boxes[idx];
    if (picture.width != templ.width || picture.height != templ.height) return;
    for (std::int32_t y = b.minY; y <= b.maxY; ++y)
        for (std::int32_t x = b.minX; x <= b.maxX; ++x) {
            const ZT_Pix_A32 t = templ.row(y)[x];
            if (!of_segment(ln, word(t), idx)) continue;
            ZT_Pix_A32 c = pixel(colour);
            c.a = std::uint8_t(c.a * t.a / 255); // antialiased and clear pixels stay so
            store(picture.row(y)[x], c);
        }
}

void ZT_Wid_Pal::level(float v, bool noRepaint) {
    ZT_Wid_Pal_Line* ln = line.load();
    if (!ln) return;
    if (!ln->ready) build(*ln);
    const double n = double(ln->mx) - ln->mn + 1;
    const std::int32_t start = ZT_trunc(n * ln->level.load() + ln->mn);
    const double e = n * double(v) + ln->mn;
    const std::int32_t end = ZT_trunc(e);
    const double frac = e - end;
    const bool rising = end > start;
    ln->level = v;
    // Only numbers within mn … mx and 0 … 255 have pixels: the walk skips the rest, so a
    // wild level costs no more than a full meter.
    const std::int32_t lo = std::max({std::min(start, end), ln->mn, 0});
    const std::int32_t hi = std::min({std::max(start, end), ln->mx, 255});
    const double span = double(ln->mx) - ln->mn;
    for (std::int32_t idx = lo; idx <= hi; ++idx) {
        const double rel = span != 0 ? (idx - ln->mn) / span : 0.0; // one segment: fg
        const std::uint32_t lit = rel < ln->rl ? ln->fg : ln->rg;
        const std::uint32_t colour = idx == end ? mix(ln->bg, lit, frac) : rising ? lit : ln->bg;
        paintSegment(*ln, idx, colour);
    }
    if (!noRepaint && window) invalidate();
}

ZT_value ZT_Wid_Pal::m_res(ZT_Wid_Pal& self, ZT_value v) {
    std::size_t size = 0;
    // A failed lookup or map has reported; the template then stays as it was.
    if (const unsigned char* data = ZT_wid_resource(v, self.resourceName, self.resource, size)) {
        self.templ.map(data, size);
        if (self.picture.width != self.templ.width || self.picture.height != self.templ.height) {
            self.picture.resize(self.templ.width, self.templ.height);
            self.shown.resize(self.templ.width, self.templ.height);
        }
        if (self.picture.pixels)
            for (std::int32_t i = 0; i < self.templ.width * self.templ.height; ++i)
                store(self.picture.pixels[i], self.templ.pixels[i]);
    }
    return ZT_value::text(self.resource);
}

ZT_value ZT_Wid_Pal::m_ln(ZT_Wid_Pal& self, ZT_value v) {
    if (v.given()) self.line = static_cast<ZT_Wid_Pal_Line*>(v.value.p);
    return ZT_value::ref(self.line.load());
}

namespace {

// A setting of the current line; without one, nothing and ZT_EMPTY.
template <class F> ZT_value on_line(ZT_Wid_Pal& self, F f) {
    ZT_Wid_Pal_Line* ln = self.line.load();
    return ln ? f(*ln) : ZT_EMPTY;
}

ZT_value colour(ZT_Wid_Pal& self, std::uint32_t ZT_Wid_Pal_Line::*field, const ZT_value& v) {
    return on_line(self, [&](ZT_Wid_Pal_Line& ln) {
        if (v.given()) ln.*field = std::uint32_t(v.value.u);
        return ZT_value::integer(std::int32_t(ln.*field));
    });
}

ZT_value segment(ZT_Wid_Pal& self, std::int32_t ZT_Wid_Pal_Line::*field, const ZT_value& v) {
    return on_line(self, [&](ZT_Wid_Pal_Line& ln) {
        if (v.given()) ln.*field = ZT_wid_number(v);
        return ZT_value::integer(ln.*field);
    });
}

} // namespace

ZT_value ZT_Wid_Pal::m_mn(ZT_Wid_Pal& self, ZT_value v) {
    return segment(self, &ZT_Wid_Pal_Line::mn, v);
}
ZT_value ZT_Wid_Pal::m_mx(ZT_Wid_Pal& self, ZT_value v) {
    return segment(self, &ZT_Wid_Pal_Line::mx, v);
}
ZT_value ZT_Wid_Pal::m_bg(ZT_Wid_Pal& self, ZT_value v) {
    return colour(self, &ZT_Wid_Pal_Line::bg, v);
}
ZT_value ZT_Wid_Pal::m_fg(ZT_Wid_Pal& self, ZT_value v) {
    return colour(self, &ZT_Wid_Pal_Line::fg, v);
}
ZT_value ZT_Wid_Pal::m_rg(ZT_Wid_Pal& self, ZT_value v) {
    return colour(self, &ZT_Wid_Pal_Line::rg, v);
}
ZT_value ZT_Wid_Pal::m_cg(ZT_Wid_Pal& self, ZT_value v) {
    return colour(self, &ZT_Wid_Pal_Line::cg, v);
}

ZT_value ZT_Wid_Pal::m_rl(ZT_Wid_Pal& self, ZT_value v) {
    return on_line(self, [&](ZT_Wid_Pal_Line& ln) {
        if (v.given()) ln.rl = v.asReal();
        return ZT_value::real(ln.rl);
    });
}

ZT_value ZT_Wid_Pal::m_ch(ZT_Wid_Pal& self, ZT_value v) {
    return on_line(self, [&](ZT_Wid_Pal_Line& ln) {
        static const char* const letters[] = {"b", "g", "r"};
        if (v.given()) {
            const char c = v.kind == ZT_value::TEXT && v.value.s ? v.value.s[0] : 0;
            if (c == 'b' || c == 'g' || c == 'r') ln.ch = c == 'b' ? 0 : c == 'g' ? 1 : 2;
            ln.cg = key_of(ln.cg, ln.ch);
        }
        return ZT_value::text(letters[ln.ch]);
    });
}

ZT_value ZT_Wid_Pal::m_level(ZT_Wid_Pal& self, ZT_value v) {
    if (v.given()) self.level(v.asReal(), false);
    return ZT_EMPTY;
}
