/*
 * Keeps the lists of modes and channels that a device stream owns, and gives the base behaviour of
 * the stream operations, which only do bookkeeping and touch no device. Records are allocated by
 * the add functions, linked into a chain through an item inside the record, found again by
 * position, and deleted by the clear functions. The current mode is a bare pointer into the modes
 * chain, so it is reset before those records are deleted in exit.
 */
#include "Rts.h"

#include <cstdio>
#include <cstring>
#include <new>

ZT_Chain ZT_Rts_instances;

namespace {

void copyName(char (&out)[64], const char* name) {
    std::snprintf(out, sizeof out, "%s", name ? name : "");
}

} // namespace

// The item is given this as its data, which is how a walk over the chain gets back to the mode.
ZT_Rts::Mode::Mode(std::int32_t r, std::int32_t f, std::int32_t b, std::int32_t c)
    : item(this), rate(r), frames(f), bits(b), channels(c) {
    describe(description, sizeof description, r, b, c);
}

void ZT_Rts::Mode::describe(char* out, std::size_t size, std::int32_t rate, std::int32_t bits,
                            std::int32_t channels) {
    static const char* const words[] = {"mono", "stereo", "trio", "quadro"};
    // The parts are collected first so that commas fall only between those present: 44100 Hz, 0
    // bits and 6 channels give " 44.1 kHz, 6 ch".
    char parts[3][24] = {};
    int n = 0;
    if (rate) std::snprintf(parts[n++], sizeof parts[0], "%5.1f kHz", rate / 1000.0);
    if (bits) std::snprintf(parts[n++], sizeof parts[0], "%d bit", int(bits));
    if (channels >= 1 && channels <= 4)
        std::snprintf(parts[n++], sizeof parts[0], "%s", words[channels - 1]);
    else if (channels)
        std::snprintf(parts[n++], sizeof parts[0], "%d ch", int(channels));
    // With no room at all, not even the terminating zero may be written.
    if (!size) return;
    out[0] = '\0';
    for (int i = 0; i < n; ++i) {
        const std::size_t used = std::strlen(out);
        // snprintf cuts the text to the space left and still terminates it, so used stays below
        // size on the next pass.
        std::snprintf(out + used, size - used, "%s%s", i ? ", " : "", parts[i]);
    }
}

ZT_Rts::Chan::Chan(const char* n, std::uint32_t f, std::int32_t fr)
    : item(this), frames(fr), format(f) {
    copyName(name, n);
}

// Only prepares instanceItem; the instance does not join ZT_Rts_instances here.
ZT_Rts::ZT_Rts(const char* n) : instanceItem(this) {
    copyName(name, n);
}

ZT_Rts::~ZT_Rts() {
    ZT_Rts_instances.remove(&instanceItem);
    clearChans(outputs);
    clearChans(inputs);
    clearModes(modes);
}

ZT_result ZT_Rts::init() {
    return ZT_OK;
}

ZT_result ZT_Rts::exit() {
    // Cleared first, so that a thread loading the current mode from now on gets null and not a
    // mode being deleted.
    current.store(nullptr);
    clearModes(modes);
    clearChans(inputs);
    clearChans(outputs);
    return ZT_OK;
}

ZT_result ZT_Rts::mode(Mode* m) {
    // The mode is neither copied nor taken over; it must outlive its time as the current one.
    current.store(m);
    return ZT_OK;
}

// Modes and inputs stay, so another mode can be chosen without a new init.
ZT_result ZT_Rts::free() {
    current.store(nullptr);
    clearChans(outputs);
    return ZT_OK;
}

ZT_result ZT_Rts::activate() {
    active = true;
    return ZT_OK;
}

ZT_result ZT_Rts::deactivate() {
    active = false;
    return ZT_OK;
}

ZT_result ZT_Rts::idle() {
    return ZT_OK;
}

ZT_Rts::Mode* ZT_Rts::addMode(std::int32_t rate, std::int32_t frames, std::int32_t bits,
                              std::int32_t channels) {
    Mode* m = new (std::nothrow) Mode(rate, frames, bits, channels);
    // Once inserted, the mode belongs to the chain and is deleted by clearModes; a failed
    // allocation leaves the chain unchanged.
    if (m) modes.insert(&m->item);
    return m;
}

namespace {

ZT_Rts::Chan* addChan(ZT_Chain& list, const char* name, std::uint32_t format, std::int32_t frames) {
    ZT_Rts::Chan* c = new (std::nothrow) ZT_Rts::Chan(name, format, frames);
    if (c) list.insert(&c->item);
    return c;
}

ZT_Chain_Item* itemAt(ZT_Chain& list, std::int32_t n) {
    if (n < 0) return nullptr;
    ZT_Chain_Item* i = list.first();
    for (; i != list.end() && n > 0; i = i->next)
        --n;
    // Running into the end means n was too large: position 2 in a chain of two gives null.
    return i == list.end() ? nullptr : i;
}

} // namespace

ZT_Rts::Chan* ZT_Rts::addInput(const char* name, std::uint32_t format, std::int32_t frames) {
    return addChan(inputs, name, format, frames);
}

ZT_Rts::Chan* ZT_Rts::addOutput(const char* name, std::uint32_t format, std::int32_t frames) {
    return addChan(outputs, name, format, frames);
}

ZT_Rts::Mode* ZT_Rts::modeAt(std::int32_t n) {
    ZT_Chain_Item* i = itemAt(modes, n);
    return i ? static_cast<Mode*>(i->data) : nullptr;
}

ZT_Rts::Chan* ZT_Rts::inputAt(std::int32_t n) {
    ZT_Chain_Item* i = itemAt(inputs, n);
    return i ? static_cast<Chan*>(i->data) : nullptr;
}

ZT_Rts::Chan* ZT_Rts::outputAt(std::int32_t n) {
    ZT_Chain_Item* i = itemAt(outputs, n);
    return i ? static_cast<Chan*>(i->data) : nullptr;
}

void ZT_Rts::clearModes(ZT_Chain& list) {
    while (list.first() != list.end()) {
        ZT_Chain_Item* i = list.first();
        // The item is a member of the record deleted next, so it must leave the chain while its
        // links still exist.
        list.remove(i);
        delete static_cast<Mode*>(i->data);
    }
}

// The cast relies on the list holding only Chan records; a chain of modes must go to clearModes.
void ZT_Rts::clearChans(ZT_Chain& list) {
    while (list.first() != list.end()) {
        ZT_Chain_Item* i = list.first();
        list.remove(i);
        delete static_cast<Chan*>(i->data);
    }
}

void ZT_Rts::channelName(char (&out)[64], bool output, int index) {
    static const char* const inputNames[] = {"Left", "Right"};
    static const char* const outputNames[] = {"Left front", "Right front", "Left back",
                                              "Right back"};
    if (!output && index >= 0 && index < 2)
        std::snprintf(out, sizeof out, "%s", inputNames[index]);
    else if (output && index >= 0 && index < 4)
        std::snprintf(out, sizeof out, "%s", outputNames[index]);
    else
        std::snprintf(out, sizeof out, "%s %d", output ? "Output" : "Input", index + 1);
}
