/*
 * Converts between numbers and text with digit loops and the standard charconv functions, keeping
 * no state between calls. The integer and hexadecimal readers do not check their characters, so
 * the caller passes only digits, with a leading sign for the signed one; empty text gives 0. The
 * writers are given no size, so out must have room for the whole number.
 */
#include "Num.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

std::int32_t ZT_trunc(double v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::uint32_t ZT_read_unsigned(const char* begin, const char* end) {
    std::uint64_t v = 0;
    for (const char* p = begin; p < end; ++p) {
        v = v * 10 + std::uint64_t(*p - '0');
        // Stopping here keeps v below 2^32 before each multiplication, so the 64-bit product
        // cannot overflow however long the text is.
        if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return std::uint32_t(v);
}

std::int32_t ZT_read_signed(const char* begin, const char* end) {
    bool negative = begin < end && *begin == '-';
    if (begin < end && (*begin == '-' || *begin == '+')) ++begin;
    std::uint64_t v = 0;
    // The negative side reaches one further: "-2147483648" stops at 2147483648, which is negated
    // in 64 bits because it does not fit an int32_t.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (const char* p = begin; p < end; ++p) {
        v = v * 10 + std::uint64_t(*p - '0');
        if (v >= limit) {
            v = limit;
            break;
        }
    }
    return negative ? std::int32_t(-std::int64_t(v)) : std::int32_t(v);
}

std::uintptr_t ZT_read_hex(const char* begin, const char* end) {
    constexpr std::uintptr_t max = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t v = 0;
    for (const char* p = begin; p < end; ++p) {
        char c = *p;
        unsigned d = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        // The shift would push out any bit set in the top four, so the value saturates first.
        if (v > (max >> 4)) return max;
        v = (v << 4) | d;
    }
    return v;
}

namespace {

// True when the exponent part of a real's text is negative (the value is tiny, not huge).
bool exponent_negative(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
        if (*p == 'e' || *p == 'E') return p + 1 < end && p[1] == '-';
    return false;
}

} // namespace

float ZT_read_real(const char* begin, const char* end) {
    bool negative = begin < end && *begin == '-';
    // from_chars accepts no plus sign, so the sign is taken off here and applied at the end.
    if (begin < end && (*begin == '-' || *begin == '+')) ++begin;
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // A double separates more cases: "1e-50" fits it and narrows to 0, while "1e-400" fits
        // neither type and the sign of its exponent decides.
        double d = 0.0;
        auto r = std::from_chars(begin, end, d, std::chars_format::general);
        if (r.ec == std::errc())
            v = static_cast<float>(d);
        else
            v = exponent_negative(begin, end) ? 0.0f : std::numeric_limits<float>::infinity();
    } else if (ec != std::errc()) {
        // Text that does not convert (".", "-.", "-.e5") is 0 whatever its sign, never -0.
        return 0.0f;
    }
    (void)ptr;
    return negative ? -v : v;
}

char* ZT_write_int(char* out, std::int32_t v) {
    return std::to_chars(out, out + ZT_NUM_TEXT_MAX, v).ptr;
}

char* ZT_write_hex(char* out, std::uintptr_t v) {
    static const char digits[] = "0123456789ABCDEF";
    char tmp[2 * sizeof v];
    int n = 0;
    // The body runs once even for 0, which gives "0". Digits come lowest first, 0x1A as 'A' then
    // '1', so they are copied out backwards.
    do {
        tmp[n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    while (n)
        *out++ = tmp[--n];
    return out;
}

char* ZT_write_real(char* out, double v) {
    // printf writes "inf" and "nan" (with a sign for negative values); to_chars agrees.
    return std::to_chars(out, out + ZT_NUM_TEXT_MAX, v, std::chars_format::fixed, 6).ptr;
}
