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
// The commands compile the groups into a flat table of words, per group: for each tap its
// delay in samples and its amplitude, then -1, the output gain, the index of the group's
// output buffer (-1 for none) and the feedback gain. Settings that would take a delay
// outside 0 .. 65534 or the table past its 16384 words are refused, so the loop reads and
// writes only inside the ring, the table and the buffers.
//
// Commands may edit the line while another thread processes it: the groups are touched only
// by the commands, which hand each new table over through three slots (the commands write
// one, the block reads another, the third holds the latest table), exchanged atomically and
// without a lock. Each block takes the latest table and the views of its output buffers.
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

    // One compiled table with the output buffers its groups name.
    struct Table {
        std::int32_t length = 0; // words: 4 a group, 2 a tap in range
        std::int32_t words[TABLE];
        ZT_Buffer* outputs[TABLE / 4];
    };

    ZT_Buffer* i = nullptr;                     // "i": input
    std::vector<std::unique_ptr<Group>> groups; // in processing order
    Group* current = nullptr;                   // "g": target of the group settings
    std::unique_ptr<std::int32_t[]> ring;       // the delay memory
    std::uint32_t position = 0;                 // slot of the next sample; moves down
    std::int32_t length = 0;                    // words of the table of the last block

    ZT_Effect_Deline();

    void prepare() override;
    void process() override;
    void clockChanged() override { publish(); } // delays in seconds change with the clock
    void reset() override;

    // The delay of a tap in samples at the current clock, truncated toward zero.
    std::int32_t delay(const Tap& t) const;
    // Compiles the groups into the commands' slot and makes it the latest table; every
    // handler that changes a group or a tap calls it.
    void publish();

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

    std::unique_ptr<Table[]> slots_; // three tables
    int written_ = 0;                // the commands' slot
    int read_ = 2;                   // the block's slot
    std::atomic<int> latest_{1};     // the third slot, + FRESH when not yet read
    static constexpr int FRESH = 4;
    // The samples each group writes to in this block, indexed from the table.
    std::unique_ptr<std::int32_t*[]> outputs_;
};
