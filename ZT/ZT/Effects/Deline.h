// ZT_Effect_Deline: a multi-tap delay line with feedback. One input feeds a ring of 65536
// samples. Taps are organised in groups: a group sums its taps (each a delay and an
// amplitude), writes the sum times its output gain into its own output buffer, and feeds the
// sum times its feedback gain back into the ring. A group is one echo voice; the groups
// together form the feedback network.
//
// The line is built through its parameters: "g" adds a group and makes it current, "d" adds
// a tap to the current group and makes it current, the others set the current group or tap.
// Groups and taps are records owned by the line; their handles (their addresses) are
// answered as object references so that a later command can select them again.
//
// Before every block the groups are compiled into a flat table of words, per group: for each
// tap its delay in samples and its amplitude, then -1, the output gain, the index of the
// group's output in this block (-1 for none) and the feedback gain. Settings that would take
// a delay outside 0 .. 65534 or the table past its 16384 words are refused, so the loop
// reads and writes only inside the ring, the table and the buffers.
#pragma once

#include "Effect.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZT_API ZT_Effect_Deline : public ZT_Effect {
public:
    static constexpr std::uint32_t RING = 65536;        // samples of delay memory
    static constexpr std::int32_t TABLE = 16384;        // words of the compiled table
    static constexpr std::int32_t LONGEST = 65534;      // the longest delay, samples
    static constexpr std::int32_t GAIN_ONE = 8388607;   // 1.0 in the Q23 group gains
    static constexpr std::int32_t AMP_ONE = 2147483647; // 1.0 in the Q31 tap amplitudes

    struct Tap {
        std::int32_t da = 0;  // "da": amplitude, Q31
        float dt = 0.f;       // "dt": delay, in samples or in seconds
        bool samples = false; // dt is in samples (given as an integer), else in seconds
    };
    struct Group {
        std::int32_t gf = 0;        // "gf": feedback gain, Q23
        std::int32_t ga = GAIN_ONE; // "ga": output gain, Q23
        ZT_Buffer* go = nullptr;    // "go": output buffer, none for no output
        std::vector<std::unique_ptr<Tap>> taps;
        Tap* current = nullptr; // "d": target of "dt" and "da"
    };

    ZT_Buffer* i = nullptr;                     // "i": input
    std::vector<std::unique_ptr<Group>> groups; // in processing order
    Group* current = nullptr;                   // "g": target of the group settings
    std::unique_ptr<std::int32_t[]> ring;       // the delay memory
    std::uint32_t position = 0;                 // slot of the next sample; moves down
    std::unique_ptr<std::int32_t[]> table;      // the compiled groups, see above
    std::int32_t length = 0;                    // words compiled: 4 a group, 2 a tap

    ZT_Effect_Deline();

    void prepare() override;
    void process() override;
    void clockChanged() override { ready = false; }
    void reset() override;

    // The delay of a tap in samples at the current clock (out of range when unusable).
    std::int64_t delay(const Tap& t) const;

    static ZT_value m_i(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_g(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_go(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_ga(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_gf(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_gc(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_d(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_dt(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_da(ZT_Effect_Deline& self, ZT_value v);
    static ZT_value m_delete(ZT_Effect_Deline& self, ZT_value v);
    static const ZT_Row params[];

private:
    // The words the groups and taps take in the table.
    std::int32_t words() const;
    // The samples each group writes to in this block, indexed from the table.
    std::unique_ptr<std::int32_t*[]> outputs_;
};
