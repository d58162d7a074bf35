// ZT_Effect: the base of every signal-processing class. It gives an effect its place in a
// sound pipe's processing order, its switch with a crossfade at each change, its output mode,
// its sample clock, and the views through which it reads and writes buffers.
//
// Switch phases. Commands set `on` at any time; the pipe latches it once per block, so all
// views of an effect in one block see one phase. A change of the latched switch starts a
// crossfade of a fixed length in frames (the pipe's, ZT_Soundpipe::allocated), counted from
// the block in which it takes effect, so that it sounds the same whatever the blocks' lengths:
// the effect is switching on (+1) or off (-1) until the whole length has passed, over as many
// blocks as that takes, and steady (0) otherwise; switched off, it is reset and no longer
// processed once its fade has ended. A switch reversed before the end of its fade goes back
// from the weight it has reached. A switching effect works in the buffers' second halves,
// which start as copies of the first; the next view of the buffer by an effect in another
// phase, or at another place in its fade, merges them back with the fade's linear weights.
// Effects that switch together share the second half and fade together.
//
// Steady effects. An effect on as latched, with no fade running and prepared, is steady: its
// block is its process() alone. The pipe offers the next effect, when it is steady too and of
// the same class, to the first one's processWith, which a class overrides where running both
// blocks in one loop gains (two chains of dependent samples interleaved, say), with the
// results of one block after the other.
#pragma once

#include "Buffer.h"
#include "Chain.h"
#include "Object.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ZT_Buffer;
class ZT_Soundpipe;

// The samples an effect works on in this block: n samples from s (none when s is null).
struct ZT_View {
    std::int32_t* s = nullptr;
    std::int32_t n = 0;
};

// Output modes: how an effect combines its result y with the sample already in its output.
enum ZT_Mode : int { ZT_SET, ZT_ADD, ZT_SUB, ZT_STN, ZT_ADN, ZT_SBN, ZT_MODES };
extern const char* const ZT_mode_names[ZT_MODES];

class ZT_API ZT_Effect : public ZT_Object {
public:
    ZT_Chain_Item item;            // membership in the pipe's effects list
    bool ready = false;            // prepared; a derived class clears it to ask again
    std::atomic<int> mode{ZT_SET}; // "mode": index into ZT_mode_names
    std::int32_t clock = 0;        // "clock": samples per second
    bool latched = true;           // the switch as latched at the start of the last block
    std::atomic<bool> on{true};    // "on": the switch as commands set it
    ZT_Soundpipe* pipe = nullptr;  // the pipe the effect joined at construction
    ZT_Fade fade;                  // this block's phase and where its crossfade stands

    // Joins the current pipe, before its insertion point or at the end.
    ZT_Effect();
    ~ZT_Effect() override;

    virtual void process() {}
    // The blocks of this effect and of the next one in the pipe at once, with the results of
    // the two one after the other: true when done, false (the default) with both undone.
    // Asked only while both are steady, so that either block is no more than process().
    virtual bool processWith(ZT_Effect&) { return false; }
    virtual void prepare() { ready = true; }
    virtual void clockChanged() {}
    virtual void reset() {}

    // One block of `frames` frames as pipe p runs it: latch the switch (a change starts a
    // crossfade as long as p.allocated), prepare and process when on or switching, and reset
    // at the end of the block in which a switch-off's fade ends.
    void block(ZT_Soundpipe& p, std::int32_t frames);
    // Whether the next block would only process: on as latched, no fade running, prepared.
    bool steady() const {
        return latched && !fade.phase && ready && on.load(std::memory_order_relaxed);
    }

    // The samples of a buffer to use in this block (see above); none for no buffer or one
    // without samples. n is the buffer's current length kept inside its storage. Inline up
    // to the crossfade's staging, which only a change of phase between views asks for.
    ZT_View view(ZT_Buffer* b) {
        if (!b) return {};
        const std::int32_t n = b->span();
        if (!n) return {};
        if (!(fade == b->xfade)) stage(*b, n);
        return {fade.phase ? b->second : b->samples(), n};
    }

    // Takes one view per buffer when each is set and has samples in this block, and answers
    // the count they share; otherwise takes none and answers 0 (the block is skipped).
    template <std::size_t N> std::int32_t take(ZT_Buffer* const (&b)[N], ZT_View (&v)[N]) {
        for (ZT_Buffer* x : b)
            if (!has_samples(x)) return 0;
        std::int32_t n = INT32_MAX;
        for (std::size_t k = 0; k < N; ++k) {
            v[k] = view(b[k]);
            if (v[k].n < n) n = v[k].n;
        }
        return n;
    }

    static ZT_value m_before(ZT_Effect& self, ZT_value v);
    static ZT_value m_mode(ZT_Effect& self, ZT_value v);
    static ZT_value m_clock(ZT_Effect& self, ZT_value v);
    static ZT_value m_on(ZT_Effect& self, ZT_value v);
    static ZT_value m_delete(ZT_Effect& self, ZT_value v);
    static const ZT_Row params[];

private:
    static bool has_samples(const ZT_Buffer* b) { return b && b->span() > 0; }
    // Merges the crossfade pending on b and stages this effect's phase on its n samples.
    void stage(ZT_Buffer& b, std::int32_t n);
};

// Shared handler bodies of the effects' parameters.
// A buffer reference: stored unchanged, answered as a reference.
ZT_value ZT_buffer_param(ZT_Buffer*& field, ZT_value v);
// A name out of a list (exact, case-sensitive); an unknown name leaves the setting as it is.
ZT_value ZT_name_param(std::atomic<int>& field, ZT_value v, const char* const* names, int count);
// An integer setting given as an integer or a real (truncated toward zero).
ZT_value ZT_int_param(std::atomic<std::int32_t>& field, ZT_value v);
// An integer setting that takes the value word as an integer, whatever its kind.
ZT_value ZT_word_param(std::atomic<std::int32_t>& field, ZT_value v);
