/*
 * Overwrites one buffer with zeros per block, running a kernel that ignores both its arguments
 * through the shared block loop.
 */
#include "Zero.h"

#include "Blocks.h"

namespace {
struct Zero {
    static std::int32_t y(std::int32_t, std::int32_t) { return 0; }
};
} // namespace

const ZT_Row ZT_Effect_Zero::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Zero>),
    ZT_ROW(ZT_Effect_Zero, o),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Zero::process() {
    ZT_View v[1];
    // When take answers 0, nothing is written; otherwise the buffer serves as both pointer
    // arguments.
    if (std::int32_t n = take({o}, v))
        zt_blocks::run<Zero, ZT_SET>(v[0].s, v[0].s, zt_blocks::Constant{0}, n);
}

ZT_value ZT_Effect_Zero::m_o(ZT_Effect_Zero& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
