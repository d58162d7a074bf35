// The tokenizer of the command language: one call reads one token, classifying its
// characters with a fixed state machine, and converts it to a value.
#pragma once

#include "Value.h"

// Token states; the state after the ending character decides the token's kind.
enum ZT_Token_State : unsigned char {
    TS_START,
    TS_SIGN,
    TS_ZERO,
    TS_HEXPREFIX,
    TS_HEX,
    TS_UNSIGNED,
    TS_SIGNED,
    TS_FRACTION,
    TS_EXPMARK,
    TS_EXPSIGN,
    TS_EXPDIGITS,
    TS_TEXT,
};

struct ZT_Token {
    ZT_value value;    // integer, real, reference, or text (the token's first character)
    const char* begin; // first character of the token
    const char* end;   // its ending character: the blank or the terminating zero
    ZT_Token_State state;

    bool last() const { return *end == 0; } // the command ends after this token
};

// Reads the token that starts at p. Only the blank separates tokens.
ZT_Token ZT_read_token(const char* p);
