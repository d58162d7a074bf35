/*
 * Limits a block of samples from one side: process() takes the input and output views, reads the
 * limit once and runs the loop that below_ selects. A limit changed while a block runs therefore
 * acts from the next block on.
 */
#include "Clamp.h"

#include "Blocks.h"

#include <algorithm>

namespace {
// With a limit of 0, -5 becomes 0 and 7 stays 7.
struct Larger {
    static std::int32_t y(std::int32_t x, std::int32_t l) { return std::max(x, l); }
};
struct Smaller {
    static std::int32_t y(std::int32_t x, std::int32_t l) { return std::min(x, l); }
};
// Indexed by whether the effect clamps from below; the mode is always "set".
constexpr zt_blocks::Routine<zt_blocks::Constant> clamp_routines[2] = {
    &zt_blocks::run<Smaller, ZT_SET, zt_blocks::Constant>,
    &zt_blocks::run<Larger, ZT_SET, zt_blocks::Constant>,
};
} // namespace

const ZT_Row ZT_Effect_Gtzero::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Gtzero>),
    ZT_ROW(ZT_Effect_Clamp, i),
    ZT_ROW(ZT_Effect_Clamp, o),
    ZT_ROW(ZT_Effect_Clamp, l),
    ZT_ROW_BASE(ZT_Effect),
};

const ZT_Row ZT_Effect_Ltzero::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Ltzero>),
    ZT_ROW(ZT_Effect_Clamp, i),
    ZT_ROW(ZT_Effect_Clamp, o),
    ZT_ROW(ZT_Effect_Clamp, l),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Clamp::process() {
    ZT_View v[2];
    // A count of zero skips the loop. below_ indexes the table as 0 or 1, so Smaller has to stay
    // first there.
    if (std::int32_t n = take({i, o}, v))
        clamp_routines[below_](v[1].s, v[0].s,
                               zt_blocks::Constant{l.load(std::memory_order_relaxed)}, n);
}

ZT_value ZT_Effect_Clamp::m_i(ZT_Effect_Clamp& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Clamp::m_o(ZT_Effect_Clamp& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Clamp::m_l(ZT_Effect_Clamp& self, ZT_value v) {
    return ZT_int_param(self.l, v);
}
