#include "Tokenizer.h"

#include "Num.h"

#include <array>

namespace {

// Character classes: 0 other, 1 sign, 2 zero, 3 other digit, 4 point, 5 exponent letter,
// 6 hexadecimal mark, 7 other hexadecimal letter, 8 end of token (blank, terminating zero).
constexpr std::array<unsigned char, 256> make_classes() {
    std::array<unsigned char, 256> c{};
    c['+'] = c['-'] = 1;
    c['0'] = 2;
    for (int d = '1'; d <= '9'; ++d)
        c[d] = 3;
    c['.'] = 4;
    c['e'] = c['E'] = 5;
    c['x'] = c['X'] = 6;
    for (int l = 'a'; l <= 'd'; ++l)
        c[l] = c[l - 'a' + 'A'] = 7;
    c['f'] = c['F'] = 7;
    c[' '] = c[0] = 8;
    return c;
}
constexpr std::array<unsigned char, 256> classes = make_classes();

constexpr unsigned char T = TS_TEXT;
constexpr unsigned char transitions[12][9] = {
    //  0  1  2  3  4  5  6  7  8
    {T, 1, 2, 5, 7, T, T, T, T},   // start
    {T, T, 6, 6, 7, T, T, T, T},   // sign
    {T, T, 5, 5, 7, 8, 3, T, 5},   // leading zero
    {T, T, 4, 4, T, 4, T, 4, T},   // hexadecimal prefix
    {T, T, 4, 4, T, 4, T, 4, 4},   // hexadecimal digits
    {T, T, 5, 5, 7, 8, T, T, 5},   // unsigned decimal
    {T, T, 6, 6, 7, 8, T, T, 6},   // signed decimal
    {T, T, 7, 7, T, 8, T, T, 7},   // fraction
    {T, 9, 10, 10, T, T, T, T, T}, // exponent mark
    {T, T, 10, 10, T, T, T, T, T}, // exponent sign
    {T, T, 10, 10, T, T, T, T, 7}, // exponent digits
    {T, T, T, T, T, T, T, T, T},   // text
};

} // namespace

ZT_Token ZT_read_token(const char* p) {
    ZT_Token t;
    t.begin = p;
    unsigned char state = TS_START;
    for (;; ++p) {
        unsigned char cls = classes[static_cast<unsigned char>(*p)];
        state = transitions[state][cls];
        if (cls == 8) break;
    }
    t.end = p;
    t.state = static_cast<ZT_Token_State>(state);
    switch (state) {
    case TS_UNSIGNED:
        t.value = ZT_value::integer(static_cast<std::int32_t>(ZT_read_unsigned(t.begin, p)));
        break;
    case TS_SIGNED: t.value = ZT_value::integer(ZT_read_signed(t.begin, p)); break;
    case TS_HEX:
        t.value = ZT_value::ref(reinterpret_cast<void*>(ZT_read_hex(t.begin + 2, p)));
        break;
    case TS_FRACTION: t.value = ZT_value::real(ZT_read_real(t.begin, p)); break;
    default: t.value = ZT_value::text(t.begin); break;
    }
    return t;
}
