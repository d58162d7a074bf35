#include "Freqmul.h"

#include "Blocks.h"
#include "Buffer.h"
#include "Num.h"

#include <algorithm>
#include <cstring>

namespace {

using zt_blocks::s;
using zt_blocks::u;

// Reads n samples out of the ring from idx on, k apart, into the output by the mode M.
template <int M>
void read_out(std::int32_t* out, const std::int32_t* ring, std::uint32_t mask, std::uint32_t idx,
              std::uint32_t k, std::int32_t n) {
    for (std::int32_t j = 0; j < n; ++j) {
        out[j] = zt_blocks::combine<M>(out[j], ring[idx]);
        idx = (idx + k) & mask;
    }
}

using Read_Out = void (*)(std::int32_t*, const std::int32_t*, std::uint32_t, std::uint32_t,
                          std::uint32_t, std::int32_t);
constexpr Read_Out read_routines[ZT_MODES] = {&read_out<0>, &read_out<1>, &read_out<2>,
                                              &read_out<3>, &read_out<4>, &read_out<5>};

// The real delay as a ring distance; a delay beyond 32 bits saturates, then wraps the ring.
std::uint32_t ring_delay(double samples) {
    return u(ZT_trunc(samples));
}

// The k - 1 repetitions of the period [m, h) that ends at the crossing p → x, written from h
// on; answers the write position after them. Odd repetitions are the plain period; even ones
// the period mirrored about the crossing (it starts at x, since B[h - 1] is p), ramped back
// to the period's start level, except the last, which crossfades into the plain period.
std::uint32_t repeat(std::int32_t* B, std::uint32_t mask, std::uint32_t h, std::uint32_t m,
                     std::int32_t x, std::int32_t p, std::uint32_t k) {
    const std::uint32_t n = (h - m) & mask, joint = u(x) + u(p);
    const std::int64_t len = n, level = std::int64_t(x) + p;
    std::uint32_t w = h;
    for (std::uint32_t j = 0; j < k - 1; ++j)
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::int32_t orig = B[(m + i) & mask];
            const std::int64_t mirr = s(joint - u(B[(h - 1 - i) & mask]));
            std::int64_t v = orig;
            if (!(j & 1) && j == k - 2)
                v = (std::int64_t(i) * orig + (len - i) * mirr) / len;
            else if (!(j & 1))
                v = std::clamp<std::int64_t>((mirr * len - level * i) / len, INT32_MIN, INT32_MAX);
            B[w] = std::int32_t(v);
            w = (w + 1) & mask;
        }
    return w;
}

} // namespace

bool ZT_Effect_Freqmul_Base::samples(const std::int32_t*& in, std::int32_t*& out,
                                     std::int32_t& n) const {
    if (!i || !o || !i->samples() || !o->samples()) return false;
    n = std::min(i->span(), o->span());
    in = i->samples(), out = o->samples();
    return n > 0;
}

ZT_value ZT_Effect_Freqmul_Base::m_i(ZT_Effect_Freqmul_Base& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Freqmul_Base::m_o(ZT_Effect_Freqmul_Base& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
// A factor below 1 would repeat a period without end; it is refused and k stays.
ZT_value ZT_Effect_Freqmul_Base::m_k(ZT_Effect_Freqmul_Base& self, ZT_value v) {
    if ((v.kind == ZT_value::INT || v.kind == ZT_value::REAL) && v.asInt() >= 1)
        self.k.store(v.asInt(), std::memory_order_relaxed);
    return ZT_value::integer(self.k.load(std::memory_order_relaxed));
}

const ZT_Row ZT_Effect_Freqmul::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Freqmul>),
    ZT_ROW(ZT_Effect_Freqmul_Base, i),
    ZT_ROW(ZT_Effect_Freqmul_Base, o),
    ZT_ROW(ZT_Effect_Freqmul_Base, k),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Freqmul::process() {
    const std::int32_t* in;
    std::int32_t* out;
    std::int32_t n;
    if (!samples(in, out, n)) return;
    const std::uint32_t k = u(this->k.load(std::memory_order_relaxed)), mask = RING - 1;
    std::uint32_t w = this->w, m = this->m;
    std::int32_t p = previous;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t x = in[j];
        w = (w + 1) & mask;
        if (p < 0 && x >= 0) { // an upward crossing: the period [m, w) k - 1 more times
            const std::uint32_t e = w;
            for (std::uint32_t c = 0; c < k - 1; ++c)
                for (std::uint32_t q = m; q != e; q = (q + 1) & mask)
                    ring[w] = ring[q], w = (w + 1) & mask;
            m = w;
        }
        ring[w] = x;
        p = x;
    }
    this->w = w, this->m = m, previous = p;
    // Just under 20 ms behind the writer, plus one block of the reader's advance.
    const std::uint32_t d =
        ring_delay(double(clock) * double(ZT_FREQMUL_LATENCY) + double(u(n) * k));
    read_out<ZT_SET>(out, ring, mask, (r - d) & mask, k, n);
    r = (r + u(n) * k) & mask;
}

const ZT_Row ZT_Effect_Nefreqmul::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Nefreqmul>),
    ZT_ROW(ZT_Effect_Freqmul_Base, i),
    ZT_ROW(ZT_Effect_Freqmul_Base, o),
    ZT_ROW(ZT_Effect_Freqmul_Base, k),
    ZT_ROW(ZT_Effect_Nefreqmul, rand),
    ZT_ROW(ZT_Effect_Nefreqmul, stab),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Nefreqmul::process() {
    const std::int32_t* in;
    std::int32_t* out;
    std::int32_t n;
    if (!samples(in, out, n)) return;
    const std::uint32_t k = u(this->k.load(std::memory_order_relaxed)), mask = RING - 1;
    const double low = rand.load(std::memory_order_relaxed);
    const double keep = stab.load(std::memory_order_relaxed);
    const double longest = double(clock) * double(ZT_FREQMUL_LATENCY);
    std::uint32_t w = this->w, m = this->m;
    std::int32_t p = previous;
    double a = slope;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t x = in[j];
        w = (w + 1) & mask;
        if (p < 0 && x >= 0) {
            // A crossing whose slope fits the average, or one that ends an over-long period.
            const double g = s(u(x) - u(p)), ratio = g / a;
            if (a <= 0.1 || (low <= ratio && ratio <= 1.0) || double((w - m) & mask) > longest) {
                w = repeat(ring, mask, w, m, x, p, k);
                m = w;
                a = (double(1.0f) - keep) * g + keep * a;
            }
        }
        ring[w] = x;
        p = x;
    }
    this->w = w, this->m = m, previous = p, slope = a;
    const std::uint32_t d = ring_delay(longest * double(std::uint64_t(k)));
    read_routines[mode.load(std::memory_order_relaxed)](out, ring, mask, (r - d) & mask, k, n);
    r = (r + u(n) * k) & mask;
}

void ZT_Effect_Nefreqmul::reset() {
    std::memset(ring, 0, sizeof ring);
    slope = 0.0;
}

namespace {
// A real setting given as an integer or a real, kept in double precision.
ZT_value double_param(std::atomic<double>& field, ZT_value v) {
    if (v.kind == ZT_value::INT || v.kind == ZT_value::REAL)
        field.store(v.kind == ZT_value::INT ? double(v.value.i) : double(v.value.f),
                    std::memory_order_relaxed);
    return ZT_value::real(float(field.load(std::memory_order_relaxed)));
}
} // namespace

ZT_value ZT_Effect_Nefreqmul::m_rand(ZT_Effect_Nefreqmul& self, ZT_value v) {
    return double_param(self.rand, v);
}
ZT_value ZT_Effect_Nefreqmul::m_stab(ZT_Effect_Nefreqmul& self, ZT_value v) {
    return double_param(self.stab, v);
}
