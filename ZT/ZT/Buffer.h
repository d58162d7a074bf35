// ZT_Buffer: one block of one signal. The first half of its storage holds the samples that
// effects read and write; the second half is the scratch in which the effect views stage a
// switch-on or switch-off crossfade (see Effect.h).
#pragma once

#include "Chain.h"
#include "Object.h"
#include "Soundpipe.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

// Where a switch's crossfade stands in a block: its direction (0 none, +1 switching on, -1
// switching off), the frames of it that earlier blocks covered, and its whole length in
// frames (0: the one block it takes, as long as each buffer is).
struct ZT_Fade {
    int phase = 0;
    std::int32_t at = 0;
    std::int32_t length = 0;
    bool operator==(const ZT_Fade&) const = default;
};

class ZT_API ZT_Buffer : public ZT_Object {
public:
    std::int32_t declared = 0;  // "l": -1 follow the pipe's block length, 0 none, n > 0 fixed
    std::int32_t allocated = 0; // samples in each half of the storage
    const char* name = nullptr; // "t": the buffer's name, for reference only
    std::unique_ptr<std::int32_t[]> storage; // 2 × allocated samples
    std::int32_t* second = nullptr;          // start of the second half
    std::int32_t ring = 0;                   // a position in the first half, for ring users
    std::int32_t limit = 1073741823;         // "limit": stored and reported, never applied
    ZT_Soundpipe* followed = nullptr;        // the pipe whose block length a -1 buffer follows
    ZT_Fade xfade;           // view state: the crossfade pending in the second half, if any
    std::int32_t staged = 0; // the samples of the second half that the pending crossfade covers
    ZT_Chain_Item item;      // membership in a pipe's list of buffers
    ZT_Chain_Item follower;  // membership in the followed pipe's list of followers

    // A buffer of the given declared length, attached to the current pipe if there is one.
    explicit ZT_Buffer(std::int32_t length = -1);
    ~ZT_Buffer() override;

    std::int32_t* samples() const { return storage.get(); }
    // The current length: the declared one, or the followed pipe's block length for -1.
    // Inline, as span() is, since every view of every block asks.
    std::int32_t length() const {
        if (declared != -1) return declared;
        return followed ? followed->bl.load(std::memory_order_relaxed) : 0;
    }
    // What an effect may touch in this block: the current length, kept inside the storage.
    std::int32_t span() const { return std::clamp(length(), 0, allocated); }
    // Sets the declared length and reallocates; false (nothing changed) when refused.
    bool setLength(std::int32_t d);

    static ZT_Object* create();
    static ZT_value m_l(ZT_Buffer& self, ZT_value v);
    static ZT_value m_t(ZT_Buffer& self, ZT_value v);
    static ZT_value m_limit(ZT_Buffer& self, ZT_value v);
    static ZT_value m_delete(ZT_Buffer& self, ZT_value v);
    static const ZT_Row params[];

private:
    std::string ownName_; // a name given as text is kept here, since command texts are passing
};
