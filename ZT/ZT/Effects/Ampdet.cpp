#include "Ampdet.h"

#include "Blocks.h"
#include "Num.h"

#include <algorithm>
#include <array>
#include <typeinfo>
#include <utility>

namespace {

using zt_blocks::s;
using zt_blocks::u;

// |x| in 32 bits: the magnitude of -2^31 stays its bit pattern.
inline std::int32_t magnitude(std::int32_t x) {
    return s(x < 0 ? 0u - u(x) : u(x));
}

// One step of the follower: e + floor((r - e) × k / 2^31), the difference taken modulo
// 2^32; rising (r ≥ e as unsigned numbers) picks the rise coefficient. The choice is a
// select between two registers, not a branch and not a load, since e is a chain from
// sample to sample.
inline std::int32_t follow(std::int32_t e, std::int32_t r, std::int32_t rise, std::int32_t fall) {
    std::int64_t d = s(u(r) - u(e));
    return s(u(e) + std::uint32_t((d * (u(r) >= u(e) ? rise : fall)) >> 31));
}

// One detector's block as its views give it: the input, the envelope output, the rectified
// output or none, the samples they share, the output mode and the coefficients (fall, rise).
struct Block {
    const std::int32_t* x = nullptr;
    std::int32_t* out = nullptr;
    std::int32_t* rect = nullptr;
    std::int32_t n = 0;
    int mode = ZT_SET;
    std::int32_t k[2] = {0, 0};
};

// Sample j of one detector: rectified, followed, written by the output mode M.
template <int M, bool Rect> inline void step(const Block& b, std::int32_t j, std::int32_t& e) {
    const std::int32_t r = magnitude(b.x[j]);
    if constexpr (Rect) b.rect[j] = r;
    e = follow(e, r, b.k[1], b.k[0]);
    b.out[j] = zt_blocks::combine<M>(b.out[j], e);
}

// The envelope by the output mode M from sample `from` on, and the rectified samples too
// when Rect. The block is copied into locals, since the compiler cannot tell that the
// outputs do not overlap it.
template <int M, bool Rect>
void envelope(const Block& block, std::int32_t from, std::int32_t& env) {
    const Block b = block;
    std::int32_t e = env;
    for (std::int32_t j = from; j < b.n; ++j)
        step<M, Rect>(b, j, e);
    env = e;
}

// Two detectors' envelopes at once, sample by sample in turn: the two chains are
// independent, so that each one's multiply runs while the other waits for its own. Each
// sample touches only its own index of its detector's arrays, the first detector's before
// the second's, so that the result is that of the first block followed by the second
// however the two share their buffers.
template <int M, bool Rect>
void envelope_pair(const Block& first, std::int32_t& env_a, const Block& second,
                   std::int32_t& env_b) {
    const Block a = first, b = second;
    const std::int32_t n = std::min(a.n, b.n);
    std::int32_t ea = env_a, eb = env_b;
    for (std::int32_t j = 0; j < n; ++j) {
        step<M, Rect>(a, j, ea);
        step<M, Rect>(b, j, eb);
    }
    envelope<M, Rect>(a, n, ea);
    envelope<M, Rect>(b, n, eb);
    env_a = ea, env_b = eb;
}

void rectify(const std::int32_t* x, std::int32_t* rect, std::int32_t n) {
    for (std::int32_t j = 0; j < n; ++j)
        rect[j] = magnitude(x[j]);
}

using Envelope = void (*)(const Block&, std::int32_t, std::int32_t&);
using Pair = void (*)(const Block&, std::int32_t&, const Block&, std::int32_t&);
template <bool Rect, std::size_t... M>
constexpr std::array<Envelope, ZT_MODES> modes(std::index_sequence<M...>) {
    return {&envelope<int(M), Rect>...};
}
template <bool Rect, std::size_t... M>
constexpr std::array<Pair, ZT_MODES> pair_modes(std::index_sequence<M...>) {
    return {&envelope_pair<int(M), Rect>...};
}
// By whether the rectified output is written, then by the output mode.
constexpr std::array<Envelope, ZT_MODES> envelopes[2] = {
    modes<false>(std::make_index_sequence<ZT_MODES>{}),
    modes<true>(std::make_index_sequence<ZT_MODES>{}),
};
constexpr std::array<Pair, ZT_MODES> pairs[2] = {
    pair_modes<false>(std::make_index_sequence<ZT_MODES>{}),
    pair_modes<true>(std::make_index_sequence<ZT_MODES>{}),
};

// The views of one block in process()'s order: the input first, since without it no view
// is taken and so no buffer's crossfade moves.
Block views_of(ZT_Effect_Ampdet& d) {
    Block b;
    ZT_View in = d.view(d.i);
    if (!in.s) return b;
    ZT_View env = d.view(d.o), rect = d.view(d.a);
    b.n = in.n;
    if (env.s) b.n = std::min(b.n, env.n);
    if (rect.s) b.n = std::min(b.n, rect.n);
    b.x = in.s, b.out = env.s, b.rect = rect.s;
    b.mode = d.mode.load(std::memory_order_relaxed);
    b.k[0] = d.k[0].load(std::memory_order_relaxed);
    b.k[1] = d.k[1].load(std::memory_order_relaxed);
    return b;
}

// A block without an envelope output only rectifies, and its envelope does not move.
void run(const Block& b, std::int32_t& e) {
    if (!b.x) return;
    if (!b.out) {
        if (b.rect) rectify(b.x, b.rect, b.n);
        return;
    }
    envelopes[b.rect != nullptr][std::size_t(b.mode)](b, 0, e);
}

// π × 2^31 and π, as the coefficient's formula takes them.
constexpr double PI = 3.141592653589793;
constexpr double PI_2_31 = PI * 2147483648.0;

} // namespace

const ZT_Row ZT_Effect_Ampdet::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Ampdet>),
    ZT_ROW(ZT_Effect_Ampdet, i),
    ZT_ROW(ZT_Effect_Ampdet, o),
    ZT_ROW(ZT_Effect_Ampdet, a),
    ZT_ROW(ZT_Effect_Ampdet, f1),
    ZT_ROW(ZT_Effect_Ampdet, f2),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Ampdet::process() {
    run(views_of(*this), e);
}

// Both blocks' views first, in the order in which the two would take them one after the
// other; then the two envelopes together when both are followed in one mode and both or
// neither write the rectified samples, else one block after the other.
bool ZT_Effect_Ampdet::processWith(ZT_Effect& next) {
    if (typeid(next) != typeid(ZT_Effect_Ampdet)) return false;
    auto& other = static_cast<ZT_Effect_Ampdet&>(next);
    const Block a = views_of(*this), b = views_of(other);
    if (a.out && b.out && a.mode == b.mode && (a.rect != nullptr) == (b.rect != nullptr)) {
        pairs[a.rect != nullptr][std::size_t(a.mode)](a, e, b, other.e);
        return true;
    }
    run(a, e);
    run(b, other.e);
    return true;
}
std::int32_t ZT_Effect_Ampdet::coefficient(double f, std::int32_t clock) {
    if (f == 0.0) return INT32_MAX;
    return ZT_trunc(PI_2_31 * f / (PI * f + double(clock) / 2.0));
}

// Also after "f1" or "f2": without a clock (or with one below 0) the coefficients stay.
void ZT_Effect_Ampdet::clockChanged() {
    if (clock <= 0) return;
    k[1].store(coefficient(f1, clock), std::memory_order_relaxed);
    k[0].store(coefficient(f2, clock), std::memory_order_relaxed);
}

ZT_value ZT_Effect_Ampdet::frequency(ZT_Effect_Ampdet& self, float& f, ZT_value v) {
    if (v.kind == ZT_value::INT || v.kind == ZT_value::REAL) {
        f = v.asReal();
        self.clockChanged();
    }
    return ZT_value::real(f);
}

ZT_value ZT_Effect_Ampdet::m_i(ZT_Effect_Ampdet& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Ampdet::m_o(ZT_Effect_Ampdet& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Ampdet::m_a(ZT_Effect_Ampdet& self, ZT_value v) {
    return ZT_buffer_param(self.a, v);
}
ZT_value ZT_Effect_Ampdet::m_f1(ZT_Effect_Ampdet& self, ZT_value v) {
    return frequency(self, self.f1, v);
}
ZT_value ZT_Effect_Ampdet::m_f2(ZT_Effect_Ampdet& self, ZT_value v) {
    return frequency(self, self.f2, v);
}
