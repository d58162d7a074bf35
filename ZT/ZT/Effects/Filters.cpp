#include "Filters.h"

#include "Blocks.h"
#include "Num.h"

#include <cmath>

namespace {

using zt_blocks::s;
using zt_blocks::u;

constexpr double pi = 3.14159265358979323846;

// The low 32 bits of trunc(v); 0 for a value that is not finite. fmod is exact, so every
// build agrees; the remainder, moved down by 2^31, fits the signed conversion.
std::uint32_t low_bits(double v) {
    if (!std::isfinite(v)) return 0;
    double m = std::fmod(std::trunc(v), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return u(ZT_trunc(m - 2147483648.0)) + 0x80000000u;
}

// One block of the one-pole update. The signed step d × α is one unsigned product: d moved
// into the unsigned range by + 2^31, the product's high word, minus what the shift added.
// High writes x - s by "set"; otherwise s is written by the mode M. Answers the new state.
template <bool High, int M>
std::int32_t onepole(std::int32_t* out, const std::int32_t* in, std::int32_t n, std::uint32_t k,
                     std::int32_t state) {
    const std::uint32_t bias = k >> 1;
    std::uint32_t st = u(state);
    for (std::int32_t j = 0; j < n; ++j) {
        const std::uint32_t x = u(in[j]);
        const std::uint64_t moved = std::uint64_t(x - st + 0x80000000u);
        st += std::uint32_t((moved * k) >> 32) - bias;
        if constexpr (High)
            out[j] = s(x - st);
        else
            out[j] = zt_blocks::combine<M>(out[j], s(st));
    }
    return s(st);
}

using Onepole = std::int32_t (*)(std::int32_t*, const std::int32_t*, std::int32_t, std::uint32_t,
                                 std::int32_t);
// The low-pass in each mode, then the high-pass (always "set").
constexpr Onepole onepole_routines[ZT_MODES + 1] = {
    &onepole<false, 0>, &onepole<false, 1>, &onepole<false, 2>, &onepole<false, 3>,
    &onepole<false, 4>, &onepole<false, 5>, &onepole<true, 0>,
};

// ⌊a × c / 2^31⌋ of a 64-bit product, as a wrapping word.
inline std::uint32_t mul31(std::int32_t a, std::int32_t c) {
    return u(std::int32_t((std::int64_t(a) * c) >> 31));
}

struct Bapass_State {
    std::int32_t x1, x2, y1, y2;
};

// One block of the band-pass; the mode M shapes only what is written, y1 and y2 keep y.
template <int M>
void bapass(std::int32_t* out, const std::int32_t* in, std::int32_t n, std::int32_t c0,
            std::int32_t c1, std::int32_t c2, Bapass_State& st) {
    Bapass_State v = st;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t x = in[j];
        const std::uint32_t y = 2 * u(v.y1) - 2 * mul31(v.y1, c0) - u(v.y2) + mul31(v.y2, c1) +
                                mul31(s(u(x) - u(v.x2)), c2);
        v.x2 = v.x1, v.x1 = x;
        v.y2 = v.y1, v.y1 = s(y);
        out[j] = zt_blocks::combine<M>(out[j], s(y));
    }
    st = v;
}

using Bapass = void (*)(std::int32_t*, const std::int32_t*, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, Bapass_State&);
constexpr Bapass bapass_routines[ZT_MODES] = {&bapass<0>, &bapass<1>, &bapass<2>,
                                              &bapass<3>, &bapass<4>, &bapass<5>};

} // namespace

const ZT_Row ZT_Effect_Lopass::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Lopass>),
    ZT_ROW(ZT_Effect_Onepole, i),
    ZT_ROW(ZT_Effect_Onepole, o),
    ZT_ROW(ZT_Effect_Onepole, f),
    ZT_ROW_BASE(ZT_Effect),
};

const ZT_Row ZT_Effect_Hipass::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Hipass>),
    ZT_ROW(ZT_Effect_Onepole, i),
    ZT_ROW(ZT_Effect_Onepole, o),
    ZT_ROW(ZT_Effect_Onepole, f),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Onepole::process() {
    ZT_View v[2];
    std::int32_t n = take({i, o}, v);
    if (!n) return;
    std::size_t r =
        high_ ? std::size_t(ZT_MODES) : std::size_t(mode.load(std::memory_order_relaxed));
    s = onepole_routines[r](v[1].s, v[0].s, n, k.load(std::memory_order_relaxed), s);
}

void ZT_Effect_Onepole::clockChanged() {
    recompute();
}

// k = trunc(π·2^32·f / (π·f + fs/2)), the factor α = 2πf / (2πf + fs) of an RC stage.
void ZT_Effect_Onepole::recompute() {
    const double fc = f.load(std::memory_order_relaxed);
    if (fc == 0 || clock == 0) return;
    const double scaled_pi = pi * 4294967296.0;
    k.store(low_bits(scaled_pi * fc / (pi * fc + double(clock) / 2)), std::memory_order_relaxed);
}

ZT_value ZT_Effect_Onepole::m_i(ZT_Effect_Onepole& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Onepole::m_o(ZT_Effect_Onepole& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Onepole::m_f(ZT_Effect_Onepole& self, ZT_value v) {
    ZT_value answer = ZT_int_param(self.f, v);
    if (v.isNumber()) self.recompute();
    return answer;
}

const ZT_Row ZT_Effect_Bapass::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Bapass>),
    ZT_ROW(ZT_Effect_Bapass, i),
    ZT_ROW(ZT_Effect_Bapass, o),
    ZT_ROW(ZT_Effect_Bapass, f),
    ZT_ROW(ZT_Effect_Bapass, q),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Bapass::process() {
    ZT_View v[2];
    std::int32_t n = take({i, o}, v);
    if (!n) return;
    Bapass_State st{x1, x2, y1, y2};
    bapass_routines[mode.load(std::memory_order_relaxed)](
        v[1].s, v[0].s, n, c0.load(std::memory_order_relaxed), c1.load(std::memory_order_relaxed),
        c2.load(std::memory_order_relaxed), st);
    x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;
}

// R·y'' + P·y' + y = P·x' by central differences, with ωa, ωb the band edges:
// P = (ωb - ωa) / (ωb·ωa), R = 1 / (ωb·ωa), g = fs·P/2, h = fs²·R.
void ZT_Effect_Bapass::recompute() {
    const double fc = f.load(std::memory_order_relaxed), r = q.load(std::memory_order_relaxed);
    if (r == 0 || r == 1 || fc == 0 || clock == 0) return;
    const double fs = clock, wa = 2 * pi * (fc * r), wb = 2 * pi * (fc / r);
    const double P = (wb - wa) / (wb * wa), R = 1 / (wb * wa);
    const double g = fs * P * 0.5, h = fs * R * fs;
    c0.store(ZT_trunc((2 * g + 1) / (g + h) * 1073741824.0), std::memory_order_relaxed);
    c1.store(ZT_trunc(2 * g / (g + h) * 2147483648.0), std::memory_order_relaxed);
    c2.store(ZT_trunc(g / (g + h) * 2147483648.0), std::memory_order_relaxed);
}

namespace {
// A real setting given as an integer or a real; answered as a real.
ZT_value real_param(std::atomic<float>& field, ZT_value v) {
    if (v.isNumber()) field.store(v.asReal(), std::memory_order_relaxed);
    return ZT_value::real(field.load(std::memory_order_relaxed));
}
} // namespace

ZT_value ZT_Effect_Bapass::m_i(ZT_Effect_Bapass& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Bapass::m_o(ZT_Effect_Bapass& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Bapass::m_f(ZT_Effect_Bapass& self, ZT_value v) {
    ZT_value answer = real_param(self.f, v);
    if (v.given()) self.recompute();
    return answer;
}
ZT_value ZT_Effect_Bapass::m_q(ZT_Effect_Bapass& self, ZT_value v) {
    ZT_value answer = real_param(self.q, v);
    if (v.given()) self.recompute();
    return answer;
}
