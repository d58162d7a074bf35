// ZT_Effect_Copy: copies one buffer into another by the output mode, optionally taking every
// is-th input sample to every os-th output position. A copy of a buffer onto itself in mode
// "set" does nothing but take its view, which is how a graph settles pending crossfades.
#pragma once

#include "Effect.h"

class ZT_API ZT_Effect_Copy : public ZT_Effect {
public:
    ZT_Buffer* i = nullptr;          // "i": input
    ZT_Buffer* o = nullptr;          // "o": output
    std::atomic<std::int32_t> is{1}; // "is": input stride, samples
    std::atomic<std::int32_t> os{1}; // "os": output stride, samples

    void process() override;

    static ZT_value m_i(ZT_Effect_Copy& self, ZT_value v);
    static ZT_value m_o(ZT_Effect_Copy& self, ZT_value v);
    static ZT_value m_is(ZT_Effect_Copy& self, ZT_value v);
    static ZT_value m_os(ZT_Effect_Copy& self, ZT_value v);
    static const ZT_Row params[];
};
