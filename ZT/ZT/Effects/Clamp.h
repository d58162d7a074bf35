// ZT_Effect_Gtzero and ZT_Effect_Ltzero: clamp a buffer from below (the larger of each sample
// and the limit) or from above (the smaller). Both always write with "set".
#pragma once

#include "Effect.h"

// What the two share: buffers, limit and the block; each picks its comparison.
class ZT_API ZT_Effect_Clamp : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;         // "i": input
    ZT_Buffer* o = nullptr;         // "o": output
    std::atomic<std::int32_t> l{0}; // "l": the limit, sample units

    void process() override;

    static ZT_value m_i(ZT_Effect_Clamp& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Clamp& self, ZT_value v);
    static ZT_value m_l(ZT_Effect_Clamp& self, ZT_value v);

protected:
    explicit ZT_Effect_Clamp(bool below) : below_(below) {}

private:
    bool below_; // clamps from below (Gtzero) rather than from above (Ltzero)
};

class ZT_API ZT_Effect_Gtzero : public ZT_Effect_Clamp {
public:
    ZT_Effect_Gtzero() : ZT_Effect_Clamp(true) {}
    static const ZT_Row params[];
};

class ZT_API ZT_Effect_Ltzero : public ZT_Effect_Clamp {
public:
    ZT_Effect_Ltzero() : ZT_Effect_Clamp(false) {}
    static const ZT_Row params[];
};
