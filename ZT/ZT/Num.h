// Numbers between the framework and text, independent of the process's C locale (hosts
// switch locales, and under some a library strtof reads ".5" as 0), and the one conversion
// of reals to integers.
#pragma once

#include <cstdint>

// Truncates toward zero and saturates: NaN gives 0, values at or beyond the ends of the
// 32-bit range (infinities included) give INT32_MIN or INT32_MAX. Every real that outside
// input can reach becomes an integer through this.
std::int32_t ZT_trunc(double v);

// Text [begin, end) as numbers. Decimal and hexadecimal readers saturate at the ends of
// their range; the real reader accepts an optional sign, digits, a point and an exponent,
// rounds correctly, gives an infinity past the float range and 0 for text that does not
// convert.
std::uint32_t ZT_read_unsigned(const char* begin, const char* end);
std::int32_t ZT_read_signed(const char* begin, const char* end);
std::uintptr_t ZT_read_hex(const char* begin, const char* end);
float ZT_read_real(const char* begin, const char* end);

// Writers: each returns the end of what it wrote into out (no terminating zero).
// "%d", "%X" and "%f" of printf in the C locale.
constexpr int ZT_NUM_TEXT_MAX = 352; // the longest "%f" of a float, with room to spare
char* ZT_write_int(char* out, std::int32_t v);
char* ZT_write_hex(char* out, std::uintptr_t v);
char* ZT_write_real(char* out, double v);
