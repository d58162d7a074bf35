/*
 * The shell's directives for buffers and sound pipes, and the graph that .stream uses to push
 * audio through a pipe. Each directive checks its word count, turns reference words into objects
 * with object(), and reads numbers through number() or inside(); the first check that fails has
 * written the error, and the directive returns false. Stream_Graph works in chunks: it fills the
 * input buffer, sets the pipe's block length, processes once and gathers the outputs.
 */
#include "shell_audio.h"

#include "Buffer.h"
#include "Effect.h"
#include "Host_samples.h"
#include "Interp.h"
#include "Soundpipe.h"

#include <algorithm>
#include <charconv>

namespace {

// The whole word must be a number: "12x" stops early at the x and fails, and so does a value too
// large for 64 bits.
bool integer(std::string_view t, std::int64_t& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size();
}

// A word read as a number in [lo, hi], or an error naming what it should be.
bool number(std::string_view t, std::int64_t lo, std::int64_t hi, const char* what, std::int64_t& v,
            std::string& error) {
    if (integer(t, v) && v >= lo && v <= hi) return true;
    error = std::string(what) + " '" + std::string(t) + "' is not an integer from " +
            std::to_string(lo) + " to " + std::to_string(hi);
    return false;
}

// An object of class C named by a reference word ("0x..."). Only references that commands
// gave out are meaningful; the class is checked, the address cannot be.
template <class C> C* object(std::string_view t, const char* what, std::string& error) {
    std::uintptr_t p = 0;
    bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    if (hex) {
        auto [end, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), p, 16);
        hex = ec == std::errc() && end == t.data() + t.size();
    }
    // A word that is not hex, or an address of 0, gives null without a cast. The cast itself gives
    // null when the object is of another class, so both cases share one error.
    C* c = hex && p ? dynamic_cast<C*>(reinterpret_cast<ZT_Object*>(p)) : nullptr;
    if (!c) error = "'" + std::string(t) + "' is not a " + what;
    return c;
}

// The first-half index range [index, index + count) must lie inside the buffer.
bool inside(const ZT_Buffer& b, std::string_view index, std::int64_t count, std::int64_t& at,
            std::string& error) {
    // With 100 samples allocated, index 98 and a count of 2 just fit, while 99 and 2 do not.
    if (!integer(index, at) || at < 0 || at + count > b.allocated) {
        error = "index " + std::string(index) + " with " + std::to_string(count) +
                " samples is outside the buffer of " + std::to_string(b.allocated) + " samples";
        return false;
    }
    return true;
}

} // namespace

bool d_poke(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    if (w.size() < 3) return error = "usage: .poke BUF INDEX V...", false;
    ZT_Buffer* b = object<ZT_Buffer>(w[0], "buffer", error);
    std::int64_t at = 0;
    if (!b || !inside(*b, w[1], std::int64_t(w.size() - 2), at, error)) return false;
    // All values are parsed before the first is stored, so a bad word leaves the buffer as it was.
    std::vector<std::int32_t> values;
    for (std::size_t k = 2; k < w.size(); ++k) {
        std::int64_t v = 0;
        if (!number(w[k], INT32_MIN, INT32_MAX, "sample", v, error)) return false;
        values.push_back(std::int32_t(v));
    }
    std::copy(values.begin(), values.end(), b->samples() + at);
    return true;
}

bool d_peek(Shell&, const Shell::Words& w, std::string& result, std::string& error) {
    if (w.size() < 2 || w.size() > 3) return error = "usage: .peek BUF INDEX [COUNT]", false;
    ZT_Buffer* b = object<ZT_Buffer>(w[0], "buffer", error);
    std::int64_t count = 1, at = 0;
    if (!b || (w.size() == 3 && !number(w[2], 1, INT32_MAX, "count", count, error)) ||
        !inside(*b, w[1], count, at, error))
        return false;
    for (std::int64_t k = 0; k < count; ++k) {
        if (k) result += ' ';
        result += std::to_string(b->samples()[at + k]);
    }
    return true;
}

bool d_run(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    if (w.empty() || w.size() > 2) return error = "usage: .run PIPE [N]", false;
    ZT_Soundpipe* p = object<ZT_Soundpipe>(w[0], "sound pipe", error);
    // Without N one block is run; an N of 0 is accepted and runs none.
    std::int64_t n = 1;
    if (!p || (w.size() == 2 && !number(w[1], 0, INT32_MAX, "count", n, error))) return false;
    for (std::int64_t k = 0; k < n; ++k)
        p->process();
    return true;
}

bool d_reset(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    if (w.size() != 1) return error = "usage: .reset PIPE", false;
    ZT_Soundpipe* p = object<ZT_Soundpipe>(w[0], "sound pipe", error);
    if (p) p->reset();
    return p != nullptr;
}

bool d_clock(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    if (w.size() != 2) return error = "usage: .clock PIPE RATE", false;
    ZT_Soundpipe* p = object<ZT_Soundpipe>(w[0], "sound pipe", error);
    std::int64_t rate = 0;
    if (!p || !number(w[1], INT32_MIN, INT32_MAX, "rate", rate, error)) return false;
    // Stops at the first effect that refuses, and those before it keep the new rate.
    for (ZT_Chain_Item* i = p->effects.first(); i != p->effects.end(); i = i->next)
        if (ZT_exec("ZT_Effect %o -clock %i", i->data, int(rate)) != ZT_OK)
            return error = "cannot set the clock of an effect", false;
    return true;
}

bool d_stream(Shell&, const Shell::Words& w, std::string&, std::string& error) {
    if (w.size() != 5 && w.size() != 6)
        return error = "usage: .stream PIPE IN OUT [OUT2] INFILE OUTFILE", false;
    ZT_Soundpipe* p = object<ZT_Soundpipe>(w[0], "sound pipe", error);
    // A null pipe leaves in null as well and skips the loop below, so the message about the first
    // bad word is not overwritten.
    ZT_Buffer* in = p ? object<ZT_Buffer>(w[1], "buffer", error) : nullptr;
    ZT_Buffer* outs[2] = {};
    // Four of the words are PIPE, IN, INFILE and OUTFILE, so five words mean one output and six
    // mean two.
    int count = int(w.size()) - 4;
    for (int k = 0; in && k < count; ++k)
        if (!(outs[k] = object<ZT_Buffer>(w[2 + std::size_t(k)], "buffer", error))) return false;
    if (!in) return false;
    // Lives until the directive returns, and its destructor puts the pipe's block length back on
    // every return below.
    Stream_Graph graph(*p, *in, outs, count);
    if (graph.most() <= 0)
        return error = "the pipe's block length is 0, or a buffer has no samples", false;
    return stream_files(graph, std::string(w[w.size() - 2]), std::string(w.back()), error);
}

Stream_Graph::Stream_Graph(ZT_Soundpipe& pipe, ZT_Buffer& in, ZT_Buffer* const* outs, int count)
    : pipe_(pipe), in_(in), outs_(outs), count_(count), block_(pipe.bl.load()) {
    // A chunk never exceeds the block length, nor the storage of a buffer it fills or reads.
    most_ = std::min(block_, in.allocated);
    // For a block of 4410 with buffers of 4096 and 8192 samples, most_ ends as 4096.
    for (int k = 0; k < count; ++k)
        most_ = std::min(most_, outs[k]->allocated);
}

// chunk() changes the pipe's block length, so the one found at construction is set again here.
Stream_Graph::~Stream_Graph() {
    ZT_Soundpipe::m_bl(pipe_, ZT_value::integer(block_));
}

// frames must not exceed most(), or the buffers would be overrun. Output k of frame i lands at i *
// count_ + k, so with two outputs frame 3 of the second goes to out[7]. The factor 2^-28 makes a
// sample of 268435456 come out as 1.0.
void Stream_Graph::chunk(const float* in, float* out, int frames) {
    ZT_from_host(in, in_.samples(), frames);
    // Set for each chunk before processing, because a chunk may be shorter than the pipe's own
    // block and the pipe should process just the frames that were filled.
    ZT_Soundpipe::m_bl(pipe_, ZT_value::integer(frames));
    pipe_.process();
    // As ZT_to_host does, into the file's interleaved frames.
    for (int k = 0; k < count_; ++k)
        for (int i = 0; i < frames; ++i)
            out[i * count_ + k] = float(outs_[k]->samples()[i]) * 0x1p-28f;
}
