// ZT_Soundpipe: one processing graph. It links (without owning) the buffers and the ordered
// effects of the graph and runs every effect once per block. Buffers and effects join the
// current pipe when they are constructed, so a graph is built by making a pipe current,
// creating its members by command, and ending the pipe.
#pragma once

#include "Chain.h"
#include "Object.h"

#include <atomic>
#include <cstdint>

class ZT_Effect;

class ZT_API ZT_Soundpipe : public ZT_Object {
public:
    // "bl": samples in the current block. Set by the processing thread every block and read
    // by following buffers from any thread; while a switch-off runs the last part of its fade,
    // the frames of that part (ZT_Effect::block).
    std::atomic<std::int32_t> bl{0};
    // The longest storage of the buffers that follow the block length: every switch's
    // crossfade lasts this many frames, over as many blocks as it takes. 0 while no buffer
    // follows: a switch then crossfades over the one block in which it takes effect.
    std::atomic<std::int32_t> allocated{0};
    ZT_Chain effects;               // the effects in processing order
    ZT_Effect* insertion = nullptr; // "be": new effects go before this one, else at the end
    ZT_Chain buffers;               // the buffers attached to this pipe
    ZT_Chain followers;             // the buffers that follow this pipe's block length

    // The pipe that receives buffers and effects as they are constructed, or none.
    static ZT_Soundpipe* current;

    ZT_Soundpipe() = default;
    // Members outlive the pipe only by mistake; they are let go so that none points here.
    ~ZT_Soundpipe() override;

    // Runs one block: every effect that is on or switching, in list order; two steady effects
    // of one class in a row may run together (ZT_Effect::processWith). Returns 0.
    int process();
    // Zeroes every member buffer's samples, then resets every effect in list order.
    void reset();
    // Whether the effect is in this pipe's list (found without touching the reference).
    bool holds(const void* effect) const;
    // Works out `allocated` again, after a following buffer came, went or took new storage.
    void refit();

    static ZT_Object* create();
    static ZT_value m_bl(ZT_Soundpipe& self, ZT_value v);
    static ZT_value m_be(ZT_Soundpipe& self, ZT_value v);
    static ZT_value m_b(ZT_Soundpipe& self, ZT_value v);
    static ZT_value m_e(ZT_Soundpipe& self, ZT_value v);
    static const ZT_Row params[];

private:
    // The block of the effect at i, or of it and the next together; the item of the last run.
    ZT_Chain_Item* run(ZT_Chain_Item* i, std::int32_t frames);
};
