// The test driver's sample formats: the size of one sample of an ASIO type in a buffer half,
// the exact encoding of a 16-bit value in it, and its value read back as a double (integers
// / 2^(bits-1), floats as they are). Types by their ASIO numbers; the big-endian family is the
// little-endian one minus 16.
#pragma once

#include <cstdint>
#include <cstring>

namespace TestAsio {

// The layout of one sample type: bytes in the buffer, significant bits of an integer type
// (0 for floats and one-bit types), the left shift that puts a 16-bit value in it.
struct Format {
    int bytes;
    int bits;
    int shift;
    bool isFloat;
    bool bigEndian;
    bool oneBit; // one byte per frame, always zero here
};

inline bool formatOf(int type, Format* f) {
    const bool big = type >= 0 && type < 16;
    const int t = big ? type + 16 : type;
    switch (t) {
    case 16: *f = {2, 16, 0, false, big, false}; return true;
    case 17: *f = {3, 24, 8, false, big, false}; return true;
    case 18: *f = {4, 32, 16, false, big, false}; return true;
    case 19: *f = {4, 0, 0, true, big, false}; return true;
    case 20: *f = {8, 0, 0, true, big, false}; return true;
    case 24: *f = {4, 16, 0, false, big, false}; return true;
    case 25: *f = {4, 18, 2, false, big, false}; return true;
    case 26: *f = {4, 20, 4, false, big, false}; return true;
    case 27: *f = {4, 24, 8, false, big, false}; return true;
    case 32:
    case 33:
    case 40: *f = {1, 0, 0, false, false, true}; return true;
    default: return false;
    }
}

// Writes x exactly in format f at p.
inline void encodeSample(const Format& f, std::int16_t x, unsigned char* p) {
    unsigned char le[8] = {};
    if (f.oneBit) {
        p[0] = 0;
        return;
    }
    if (f.isFloat && f.bytes == 4) {
        const float v = static_cast<float>(x) / 32768.0f;
        std::memcpy(le, &v, 4);
    } else if (f.isFloat) {
        const double v = static_cast<double>(x) / 32768.0;
        std::memcpy(le, &v, 8);
    } else {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) << f.shift;
        for (int i = 0; i < f.bytes; ++i)
            le[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    for (int i = 0; i < f.bytes; ++i)
        p[i] = le[f.bigEndian ? f.bytes - 1 - i : i];
}

// The sample at p as a double: an integer over 2^(bits-1), a float as it is.
inline double decodeSample(const Format& f, const unsigned char* p) {
    if (f.oneBit) return p[0];
    unsigned char le[8] = {};
    for (int i = 0; i < f.bytes; ++i)
        le[i] = p[f.bigEndian ? f.bytes - 1 - i : i];
    if (f.isFloat && f.bytes == 4) {
        float v;
        std::memcpy(&v, le, 4);
        return v;
    }
    if (f.isFloat) {
        double v;
        std::memcpy(&v, le, 8);
        return v;
    }
    std::uint32_t u = 0;
    for (int i = 0; i < f.bytes; ++i)
        u |= static_cast<std::uint32_t>(le[i]) << (8 * i);
    // Sign-extend from the significant bits (a 32-bit word holds them in its low bits).
    const int unused = 32 - f.bits;
    const std::int32_t v = static_cast<std::int32_t>(u << unused) >> unused;
    return static_cast<double>(v) / static_cast<double>(1ull << (f.bits - 1));
}

// A sample as the host's stream model carries it from one type to another: an integer as a
// Q31 word (its significant bits at the top), a real limited to -1..1. These are the host's
// rules written out plainly, so that the driver can check a host's conversions.
struct Carried {
    bool real;
    std::int32_t q31;
    double x;
};

inline double limited(double x) {
    return x > -1.0 ? (x < 1.0 ? x : 1.0) : -1.0; // a NaN reads as -1
}

// A little-endian sample of type f at p.
inline Carried readCarried(const Format& f, const unsigned char* p) {
    if (f.isFloat && f.bytes == 4) {
        float v;
        std::memcpy(&v, p, 4);
        return {true, 0, limited(v)};
    }
    if (f.isFloat) {
        double v;
        std::memcpy(&v, p, 8);
        return {true, 0, limited(v)};
    }
    std::uint32_t u = 0;
    for (int i = 0; i < f.bytes; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    const int pad = 32 - 8 * f.bytes;
    const std::int32_t container = static_cast<std::int32_t>(u << pad) >> pad;
    return {false,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(container) << (32 - f.bits)), 0.0};
}

// c written as a little-endian sample of type f at p.
inline void writeCarried(const Format& f, const Carried& c, unsigned char* p) {
    const double full = 2147483647.0;
    if (f.isFloat) {
        const double x = c.real ? c.x : limited(static_cast<double>(c.q31) / full);
        if (f.bytes == 4) {
            const float v = static_cast<float>(x);
            std::memcpy(p, &v, 4);
        } else {
            std::memcpy(p, &x, 8);
        }
        return;
    }
    const std::int32_t q = c.real ? static_cast<std::int32_t>(c.x * full) : c.q31;
    const std::uint32_t w = static_cast<std::uint32_t>(q >> (32 - f.bits));
    for (int i = 0; i < f.bytes; ++i)
        p[i] = static_cast<unsigned char>(w >> (8 * i));
}

// The bytes a host following those rules writes to an output of type `out` for the input
// sample at `in` of type `from`, through a record of type `via`.
inline void convertVia(const Format& from, const unsigned char* in, const Format& via,
                       const Format& out, unsigned char* result) {
    unsigned char record[8] = {};
    writeCarried(via, readCarried(from, in), record);
    writeCarried(out, readCarried(via, record), result);
}

} // namespace TestAsio
