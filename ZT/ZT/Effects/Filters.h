// The recursive filters: ZT_Effect_Lopass, a one-pole low-pass; ZT_Effect_Hipass, its
// complement (the input minus the low-pass); and ZT_Effect_Bapass, a two-pole band-pass
// between f × q and f / q. Coefficients are computed when a setting or the clock changes; a
// reset clears the memory and keeps the coefficients.
#pragma once

#include "Effect.h"

#include <cstdint>

// What the one-pole filters share: buffers, corner frequency, coefficient and state.
class ZT_API ZT_Effect_Onepole : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;         // "i": input
    ZT_Buffer* o = nullptr;         // "o": output
    std::atomic<std::int32_t> f{0}; // "f": corner frequency, Hz
    // The smoothing factor α = 2πf / (2πf + fs) as a fraction of 2^32 (unsigned 0.32).
    std::atomic<std::uint32_t> k{0};
    std::int32_t s = 0; // the low-pass output of the previous sample

    void process() override;
    void clockChanged() override;
    void reset() override { s = 0; }

    // k for a corner frequency and a clock: computed here, never per sample; keeps k when
    // either is 0.
    void recompute();

    static ZT_value m_i(ZT_Effect_Onepole& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Onepole& self, ZT_value v);
    static ZT_value m_f(ZT_Effect_Onepole& self, ZT_value v);

protected:
    explicit ZT_Effect_Onepole(bool high) : high_(high) {}

private:
    bool high_; // writes the input minus the low-pass, always by "set"
};

class ZT_API ZT_Effect_Lopass : public ZT_Effect_Onepole {
public:
    ZT_Effect_Lopass() : ZT_Effect_Onepole(false) {}
    static const ZT_Row params[];
};

class ZT_API ZT_Effect_Hipass : public ZT_Effect_Onepole {
public:
    ZT_Effect_Hipass() : ZT_Effect_Onepole(true) {}
    static const ZT_Row params[];
};

class ZT_API ZT_Effect_Bapass : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;    // "i": input
    ZT_Buffer* o = nullptr;    // "o": output
    std::atomic<float> f{0.f}; // "f": centre frequency, Hz
    std::atomic<float> q{0.f}; // "q": edge ratio; the band runs from f × q to f / q
    // Coefficients of y = 2·y1 - 2·y1·c0 - y2 + y2·c1 + (x - x2)·c2, the products taken as
    // ⌊p / 2^31⌋: c0 is (2g + 1) / (g + h) in Q2.30, c1 and c2 are 2g and g over (g + h) in
    // Q1.31.
    std::atomic<std::int32_t> c0{0}, c1{0}, c2{0};
    std::int32_t x1 = 0, x2 = 0; // the last and the second-last input
    std::int32_t y1 = 0, y2 = 0; // the last and the second-last output of the filter itself

    void process() override;
    void clockChanged() override { recompute(); }
    void reset() override { x1 = x2 = y1 = y2 = 0; }

    // The coefficients for f, q and the clock; kept when q is 0 or 1, f is 0 or the clock 0.
    void recompute();

    static ZT_value m_i(ZT_Effect_Bapass& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Bapass& self, ZT_value v);
    static ZT_value m_f(ZT_Effect_Bapass& self, ZT_value v);
    static ZT_value m_q(ZT_Effect_Bapass& self, ZT_value v);
    static const ZT_Row params[];
};
