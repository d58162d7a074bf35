#include "Arith.h"

#include "Blocks.h"
#include "Num.h"

#include <algorithm>

const char* const ZT_oper_names[4] = {"add", "sub", "mul", "div"};

namespace {

using zt_blocks::s;
using zt_blocks::u;

std::int32_t sat(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

struct Add_Wrap {
    static std::int32_t y(std::int32_t a, std::int32_t b) { return s(u(a) + u(b)); }
};
struct Add_Sat {
    static std::int32_t y(std::int32_t a, std::int32_t b) { return sat(std::int64_t(a) + b); }
};
struct Sub {
    static std::int32_t y(std::int32_t a, std::int32_t b) { return s(u(a) - u(b)); }
};
// Q7.24 product; >> on a negative 64-bit value is an arithmetic shift (floor).
struct Mul {
    static std::int32_t y(std::int32_t a, std::int32_t b) {
        return sat((std::int64_t(a) * b) >> 24);
    }
};

// The quotient (|a| + 1) × 2^24 / (|b| + 1), negative when exactly one operand is; the +1
// keeps the divisor from being zero. Koef counts zero as negative, Oper as positive.
template <bool ZeroNegative> struct Div {
    static bool negative(std::int32_t v) { return ZeroNegative ? v <= 0 : v < 0; }
    static std::uint64_t magnitude(std::int32_t v) {
        return v < 0 ? std::uint64_t(-std::int64_t(v)) : std::uint64_t(v);
    }
    static std::int32_t y(std::int32_t a, std::int32_t b) {
        bool neg = negative(a) != negative(b);
        std::uint64_t q = ((magnitude(a) + 1) << 24) / (magnitude(b) + 1);
        if (q >= 0x80000000u) return neg ? INT32_MIN : INT32_MAX;
        return neg ? -std::int32_t(q) : std::int32_t(q);
    }
};

constexpr auto oper_routines =
    zt_blocks::table<zt_blocks::Samples, Add_Sat, Sub, Mul, Div<false>>();
constexpr auto koef_routines =
    zt_blocks::table<zt_blocks::Constant, Add_Wrap, Sub, Mul, Div<true>>();

std::size_t routine(const std::atomic<int>& oper, const std::atomic<int>& mode) {
    return std::size_t(oper.load(std::memory_order_relaxed) * ZT_MODES +
                       mode.load(std::memory_order_relaxed));
}

} // namespace

const ZT_Row ZT_Effect_Oper::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Oper>),
    ZT_ROW(ZT_Effect_Oper, i1),
    ZT_ROW(ZT_Effect_Oper, i2),
    ZT_ROW(ZT_Effect_Oper, o),
    ZT_ROW(ZT_Effect_Oper, oper),
    ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Oper::process() {
    ZT_View v[3];
    if (std::int32_t n = take({i1, i2, o}, v))
        oper_routines[routine(oper, mode)](v[2].s, v[0].s, v[1].s, n);
}

ZT_value ZT_Effect_Oper::m_i1(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_buffer_param(self.i1, v);
}
ZT_value ZT_Effect_Oper::m_i2(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_buffer_param(self.i2, v);
}
ZT_value ZT_Effect_Oper::m_o(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Oper::m_oper(ZT_Effect_Oper& self, ZT_value v) {
    return ZT_name_param(self.oper, v, ZT_oper_names, 4);
}

const ZT_Row ZT_Effect_Koef::params[] = {
    ZT_ROW_CREATE(ZT_new<ZT_Effect_Koef>), ZT_ROW(ZT_Effect_Koef, i), ZT_ROW(ZT_Effect_Koef, o),
    ZT_ROW(ZT_Effect_Koef, oper),          ZT_ROW(ZT_Effect_Koef, k), ZT_ROW_BASE(ZT_Effect),
};

void ZT_Effect_Koef::process() {
    ZT_View v[2];
    if (std::int32_t n = take({i, o}, v))
        koef_routines[routine(oper, mode)](
            v[1].s, v[0].s, zt_blocks::Constant{k.load(std::memory_order_relaxed)}, n);
}

// 1/127 first, then 2^31 (exact); values of k that do not fit saturate.
std::int32_t ZT_Effect_Koef::coefficient(double k) {
    return ZT_trunc(k / 127.0 * 2147483648.0);
}

ZT_value ZT_Effect_Koef::m_i(ZT_Effect_Koef& self, ZT_value v) {
    return ZT_buffer_param(self.i, v);
}
ZT_value ZT_Effect_Koef::m_o(ZT_Effect_Koef& self, ZT_value v) {
    return ZT_buffer_param(self.o, v);
}
ZT_value ZT_Effect_Koef::m_oper(ZT_Effect_Koef& self, ZT_value v) {
    return ZT_name_param(self.oper, v, ZT_oper_names, 4);
}
ZT_value ZT_Effect_Koef::m_k(ZT_Effect_Koef& self, ZT_value v) {
    if (v.kind == ZT_value::INT) self.k.store(coefficient(v.value.i), std::memory_order_relaxed);
    if (v.kind == ZT_value::REAL) self.k.store(coefficient(v.value.f), std::memory_order_relaxed);
    return ZT_value::integer(self.k.load(std::memory_order_relaxed));
}
