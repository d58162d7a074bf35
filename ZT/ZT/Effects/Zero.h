// ZT_Effect_Zero: clears its output buffer every block, whatever the output mode says.
#pragma once

#include "Effect.h"

class ZT_API ZT_Effect_Zero : public ZT_Effect {
public:
    ZT_Buffer* o = nullptr; // "o": the buffer cleared

    void process() override;

    static ZT_value m_o(ZT_Effect_Zero& self, ZT_value v);
    static const ZT_Row params[];
};
