/*
 * Copies samples between two buffers, with an optional stride on either side. process() takes both
 * views, lets count() bound the number of samples by the two lengths and strides, then runs the
 * contiguous loop when both strides are 1 and the strided one otherwise.
 */
#include "Copy.h"

#include "Blocks.h"

#include <algorithm>

namespace {

// The second operand is ignored; the Constant{0} that process() passes only fills the signature of
// the table's routines.
struct First {
    static std::int32_t y(std::int32_t a, std::int32_t) { return a; }
};

// Every is-th input sample to every os-th output position, n of them.
template <int M>
void strided(std::int32_t* out, const std::int32_t* in, std::int32_t n, std::int32_t is,
             std::int32_t os) {
    for (std::int32_t j = 0; j < n; ++j)
        out[j * os] = zt_blocks::combine<M>(out[j * os], in[j * is]);
}

using Strided = void (*)(std::int32_t*, const std::int32_t*, std::int32_t, std::int32_t,
                         std::int32_t);
constexpr Strided strided_modes[ZT_MODES] = {&strided<0>, &strided<1>, &strided<2>,
                                             &strided<3>, &strided<4>, &strided<5>};
constexpr auto unit_modes = zt_blocks::table<zt_blocks::Constant, First>();

// How many samples fit: n = length / is, shortened so that no output position leaves the
// output (a negative output stride leaves it at the second sample, a stride below 1 reads
// nothing).
std::int32_t count(std::int32_t in_len, std::int32_t out_len, std::int32_t is, std::int32_t os) {
    // This also keeps a zero stride out of the division below.
    if (is < 1) return 0;
    std::int32_t n = in_len / is;
    // With 10 output samples and a stride of 3, positions 0, 3, 6 and 9 fit: 9 / 3 + 1 = 4.
    if (os > 0) return std::min(n, (out_len - 1) / os + 1);
    if (os < 0) return std::min(n, 1);
    // A zero output stride puts all n samples on position 0, so "add" sums them there and "set"
    // keeps the last.
    return n;
}

} // namespace

const ZT_Row ZT_Effect_Copy::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Copy>),
    ZT_ROW(ZT_Effect_Copy, i),
    ZT_ROW(ZT_Effect_Copy, o),
    ZT_ROW(ZT_Effect_Copy, is),
    ZT_ROW(ZT_Effect_Copy, os),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Copy::process() {
    ZT_View v[2];
    if (!take({i, o}, v)) return;
    int m = mode.load(std::memory_order_relaxed);
    // Tested only after take(), since taking the view is the effect wanted here. Other modes go
    // on: at unit strides "add" doubles each sample.
    if (v[0].s == v[1].s && m == ZT_SET) return;
    std::int32_t in_step = is.load(std::memory_order_relaxed);
    std::int32_t out_step = os.load(std::memory_order_relaxed);
    std::int32_t n = count(v[0].n, v[1].n, in_step, out_step);
    if (in_step == 1 && out_step == 1)
        unit_modes[std::size_t(m)](v[1].s, v[0].s, zt_blocks::Constant{0}, n);
    else
        strided_modes[m](v[1].s, v[0].s, n, in_step, out_step);
}

ZT_value ZT_Effect_Copy::m_i(ZT_Effect_Copy& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Copy::m_o(ZT_Effect_Copy& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}

ZT_value ZT_Effect_Copy::m_is(ZT_Effect_Copy& self, ZT_value v) {
    return ZT_word_param(self.is, v);
}
ZT_value ZT_Effect_Copy::m_os(ZT_Effect_Copy& self, ZT_value v) {
    return ZT_word_param(self.os, v);
}
