#include "Oversam.h"

#include "Buffer.h"

#include <algorithm>

namespace {

struct Curve {
    std::int32_t A, B, C, E, F;
};

// n outputs from the input frames in[0 ..], eight a frame; a last frame may be partial.
// All sums and products wrap at 32 bits; the divisions truncate toward zero.
void oversample(std::int32_t* out, const std::int32_t* in, std::int32_t n, Curve& state) {
    Curve c = state;
    for (std::int32_t m = 0; m * 8 < n; ++m) {
        c.E = c.F, c.A = c.B, c.B = c.C;
        c.C = in[m] / 8;
        c.F = ((c.C - c.A) / 2) / 8; // the central slope at B, per output step
        const std::int32_t steps = std::min(8, n - m * 8);
        std::int32_t* o = out + m * 8;
        for (std::uint32_t a = 0; a < std::uint32_t(steps); ++a) {
            const std::uint32_t A = std::uint32_t(c.A), B = std::uint32_t(c.B);
            const std::uint32_t E = std::uint32_t(c.E), F = std::uint32_t(c.F);
            o[a] = std::int32_t((8 - a) * (A + a * E) + a * (B - (8 - a) * F));
        }
    }
    state = c;
}

} // namespace

const ZT_Row ZT_Effect_Oversam::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Oversam>),
    ZT_ROW(ZT_Effect_Oversam, i),
    ZT_ROW(ZT_Effect_Oversam, o),
    ZT_ROW(ZT_Effect_Oversam, k),
    ZT_ROW_BASE(ZT_Effect),
};

bool ZT_Effect_Oversam::fits(const ZT_Buffer* in, const ZT_Buffer* out) {
    return !in || !out || std::int64_t(out->declared) <= std::int64_t(FACTOR) * in->length();
}

void ZT_Effect_Oversam::process() {
    if (!i || !o || o->declared <= 0) return; // a following output receives nothing
    ZT_View in = view(i), out = view(o);
    if (!in.s || !out.s) return;
    // Every frame read lies inside the input block, every write inside the output.
    const std::int32_t n =
        std::int32_t(std::min<std::int64_t>({o->declared, out.n, std::int64_t(FACTOR) * in.n}));
    Curve c{A, B, C, E, F};
    oversample(out.s, in.s, n, c);
    A = c.A, B = c.B, C = c.C, E = c.E, F = c.F;
}

// A buffer pair whose output is longer than eight times the input is refused.
ZT_value ZT_Effect_Oversam::m_i(ZT_Effect_Oversam& self, ZT_value v) {
    if (v.given() && !fits(static_cast<ZT_Buffer*>(v.value.p), self.o)) v = ZT_EMPTY;
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Oversam::m_o(ZT_Effect_Oversam& self, ZT_value v) {
    if (v.given() && !fits(self.i, static_cast<ZT_Buffer*>(v.value.p))) v = ZT_EMPTY;
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Oversam::m_k(ZT_Effect_Oversam& self, ZT_value v) {
    return ZT_int_param(self.k, v);
}
