// ZT_Effect_Oper and ZT_Effect_Koef: a buffer combined sample by sample with a second buffer
// (Oper) or with a constant coefficient (Koef) by "add", "sub", "mul" or "div", the result
// then written by the output mode.
//
// "mul" is the Q7.24 product: sat(floor(a × b / 2^24)), so 2^24 is a gain of one. "div" is
// its inverse on magnitudes biased by one, saturated: |a| + 1 over |b| + 1, times 2^24.
#pragma once

#include "Effect.h"

// The operation names, in index order.
extern const char* const ZT_oper_names[4];

class ZT_API ZT_Effect_Oper : public ZT_Effect {
public:
    ZT_Buffer* i1 = nullptr;  // "i1": first input
    ZT_Buffer* i2 = nullptr;  // "i2": second input
    ZT_Buffer* o = nullptr;   // "o": output
    std::atomic<int> oper{0}; // "oper": index into ZT_oper_names; "add" saturates here

    void process() override;

    static ZT_value m_i1(ZT_Effect_Oper& self, ZT_value v);
    static ZT_value m_i2(ZT_Effect_Oper& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Oper& self, ZT_value v);
    static ZT_value m_oper(ZT_Effect_Oper& self, ZT_value v);
    static const ZT_Row params[];
};

class ZT_API ZT_Effect_Koef : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;   // "i": input
    ZT_Buffer* o = nullptr;   // "o": output
    std::atomic<int> oper{0}; // "oper": index into ZT_oper_names; "add" wraps here
    // "k": K = trunc(k × 2^31 / 127), clamped to 32 bits. As a "mul" gain it is Q7.24
    // (k = 1.0 gives about 128/127); "add" and "sub" use K itself.
    std::atomic<std::int32_t> k{0};

    // Whether blocks use the loops built for AVX2 rather than the plain ones: the same
    // results, faster. Set at load time from the processor; tests clear it to try the other.
    static bool wide;
    // Whether, when wide, "mul" by a coefficient below 2^24 uses the loop built for AVX-512,
    // sixteen samples at a time: again the same results. Set at load time from the
    // processor; tests clear it to try the AVX2 one.
    static bool widest;

    void process() override;

    // K for a coefficient k: computed here, never per sample.
    static std::int32_t coefficient(double k);

    static ZT_value m_i(ZT_Effect_Koef& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Koef& self, ZT_value v);
    static ZT_value m_oper(ZT_Effect_Koef& self, ZT_value v);
    static ZT_value m_k(ZT_Effect_Koef& self, ZT_value v);
    static const ZT_Row params[];
};
