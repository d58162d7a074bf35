// ZT_value: the tagged value that carries every parameter setting into a handler and every
// answer out of it, always passed by copy.
#pragma once

#include "ZT_api.h"

#include <cstdint>

class ZT_API ZT_value {
public:
    // What the value word holds.
    enum Kind : std::int32_t {
        NOVALUE = 0, // a placeholder that carried no argument
        NONE = 1,    // none; a query
        INT = 2,     // signed 32-bit integer
        REAL = 3,    // 32-bit IEEE real
        TEXT = 4,    // zero-terminated string, not owned
        REF = 5,     // an object's address or a hexadecimal number; with a length of 0 or
                     // more, the address of a data block of that many bytes
    };

    // One pointer-sized word; integers and reals use its low 32 bits and the rest is zero.
    union Word {
        std::uintptr_t u;
        std::int32_t i;
        float f;
        void* p;
        const char* s;
    };

    Word value;
    std::int32_t kind;
    std::int32_t length; // -1, except for a data block

    constexpr ZT_value() : value{0}, kind(NONE), length(-1) {}
    constexpr ZT_value(Word w, std::int32_t k, std::int32_t len = -1)
        : value(w), kind(k), length(len) {}

    static ZT_value integer(std::int32_t v);
    static ZT_value real(float v);
    static ZT_value text(const char* s);
    static ZT_value ref(const void* p);
    static ZT_value block(const void* p, std::int32_t bytes);

    // The setting as an integer: reals truncate toward zero (saturating), references give
    // their low 32 bits, anything else 0.
    std::int32_t asInt() const;
    // The setting as a real: integers convert, anything else but a real gives 0.
    float asReal() const;
    // Whether the value word is non-zero (the rule of flag parameters).
    bool flag() const { return value.u != 0; }
    // Whether a handler receives a setting (kind 2 or more) rather than a query.
    bool given() const { return kind > NONE; }
    // Whether the value is an integer or a real.
    bool isNumber() const { return kind == INT || kind == REAL; }

    // Called by widgets bound to this value after they copied their new value into it.
    virtual void changed(void* data);
};

// The constant "none" value: value 0, kind 1, length -1.
extern "C" ZT_API const ZT_value ZT_EMPTY;
