// ZT_Rts: a duplex real-time audio stream on one device, the model that every back end
// presents. A back end makes one instance per device (`classInit`); `init` finds the modes
// the device can run and its input channels; `mode` opens the device in one mode, creates
// the output channels and starts streaming, after which the back end calls the process
// callback once per device buffer with every channel's data pointer set for that buffer;
// `free` stops and closes; `exit` forgets modes and channels. The application moves samples
// between the device's channels and its own with `copyBuffer`, which converts formats.
#pragma once

#include "Chain.h"
#include "ZT_cfuncs.h"

#include <atomic>
#include <cstdint>

// The application's function called once per device buffer, on the back end's thread.
using ZT_Rts_Process = void (*)();

// Format word of a channel: how its samples lie in memory.
//   bits 0..7    step: bytes from one sample to the next (the frame size when interleaved)
//   bits 8..15   significant bits of an integer sample (16, 18, 20, 24, 32); 32 or 64 for a real
//   bits 16..23  spare high bits of an integer sample's container (container bytes =
//                (significant + spare) / 8, 1 to 4); they hold the sign extension
//   bits 24..31  0 for an integer sample, not 0 for an IEEE real sample
// Integer samples are little-endian and signed, their significant bits the container's low bits.
namespace ZT_Rts_Format {
constexpr std::uint32_t make(std::uint32_t step, std::uint32_t bits, std::uint32_t spare = 0,
                             bool real = false) {
    return (step & 0xFFu) | (bits & 0xFFu) << 8 | (spare & 0xFFu) << 16 | (real ? 1u << 24 : 0u);
}
constexpr std::uint32_t integer(std::uint32_t step, std::uint32_t bits, std::uint32_t spare = 0) {
    return make(step, bits, spare, false);
}
constexpr std::uint32_t real(std::uint32_t step, std::uint32_t bits = 32) {
    return make(step, bits, 0, true);
}
constexpr std::uint32_t step(std::uint32_t f) {
    return f & 0xFFu;
}
constexpr std::uint32_t bits(std::uint32_t f) {
    return f >> 8 & 0xFFu;
}
constexpr std::uint32_t spare(std::uint32_t f) {
    return f >> 16 & 0xFFu;
}
constexpr bool isReal(std::uint32_t f) {
    return (f >> 24) != 0;
}
constexpr std::uint32_t containerBytes(std::uint32_t f) {
    return (bits(f) + spare(f)) / 8;
}
} // namespace ZT_Rts_Format

class ZT_API ZT_Rts {
public:
    // One way the device can run. Reached from its item (`item.data` is the mode).
    struct ZT_API Mode {
        ZT_Chain_Item item;    // membership in the instance's modes
        std::int32_t rate;     // Hz
        std::int32_t frames;   // frames per device buffer
        std::int32_t bits;     // significant bits per device sample
        std::int32_t channels; // output channels (wave) or input channels (ASIO)
        char description[64];  // " 48.0 kHz, 24 bit, stereo"; see describe()

        Mode(std::int32_t rate, std::int32_t frames, std::int32_t bits, std::int32_t channels);
        Mode(const Mode&) = delete;
        Mode& operator=(const Mode&) = delete;
        // Writes the readable summary of a mode: the rate as "%5.1f kHz", the bits as
        // "%d bit", the channels as mono/stereo/trio/quadro or "%d ch", each only when not 0,
        // joined by ", ".
        static void describe(char* out, std::size_t size, std::int32_t rate, std::int32_t bits,
                             std::int32_t channels);
    };

    // One channel of the device, or a channel record of the application in the same terms
    // (only data, frames and format matter to copyBuffer). Reached from its item.
    struct ZT_API Chan {
        ZT_Chain_Item item;       // membership in the instance's inputs or outputs
        char name[64];            // at most 63 characters
        void* data = nullptr;     // first sample in the current buffer; set before each call
        std::int32_t frames = 0;  // samples of this channel per buffer
        std::uint32_t format = 0; // ZT_Rts_Format word

        explicit Chan(const char* name = "", std::uint32_t format = 0, std::int32_t frames = 0);
        Chan(const Chan&) = delete;
        Chan& operator=(const Chan&) = delete;
    };

    std::atomic<Mode*> current{nullptr}; // the running mode; none when stopped
    ZT_Chain modes;                      // owned; found by init
    bool active = false;        // set by activate, cleared by deactivate; unused by back ends
    char name[64] = {};         // the device's name
    ZT_Chain inputs;            // owned Chan records; found by init
    ZT_Chain outputs;           // owned Chan records; created by mode
    ZT_Chain_Item instanceItem; // membership in ZT_Rts_instances (data: this)

    explicit ZT_Rts(const char* name);
    virtual ~ZT_Rts(); // removes itself from ZT_Rts_instances and deletes what it owns
    ZT_Rts(const ZT_Rts&) = delete;
    ZT_Rts& operator=(const ZT_Rts&) = delete;

    // The stream operations, in slot order; each answers a result code.
    virtual ZT_result init();        // base: ZT_OK
    virtual ZT_result exit();        // base: deletes every mode, input and output; ZT_OK
    virtual ZT_result mode(Mode* m); // base: records m as the current mode; ZT_OK
    virtual ZT_result free();        // base: no current mode, outputs deleted; ZT_OK
    virtual ZT_result activate();    // base: active = true; ZT_OK
    virtual ZT_result deactivate();  // base: active = false; ZT_OK
    virtual ZT_result idle();        // base: ZT_OK

    // Copies src's samples into dst, converting the format; ZT_OK, or none when it refuses.
    // Channels of different lengths are refused, and so is every copy after such a refusal,
    // for the life of the library. Allocates nothing; safe on a back end's callback thread.
    static ZT_result copyBuffer(Chan* dst, const Chan* src);

    // Helpers of the back ends. Each answers null when the record cannot be allocated.
    Mode* addMode(std::int32_t rate, std::int32_t frames, std::int32_t bits, std::int32_t channels);
    Chan* addInput(const char* name, std::uint32_t format = 0, std::int32_t frames = 0);
    Chan* addOutput(const char* name, std::uint32_t format = 0, std::int32_t frames = 0);
    // The n-th mode, input or output from 0, or null.
    Mode* modeAt(std::int32_t n);
    Chan* inputAt(std::int32_t n);
    Chan* outputAt(std::int32_t n);
    static void clearModes(ZT_Chain& list);
    static void clearChans(ZT_Chain& list);
    // The back ends' name of their input or output channel `index` (from 0), into out:
    // "Left", "Right", "Input 3", ... / "Left front", "Right front", "Left back",
    // "Right back", "Output 5", ...
    static void channelName(char (&out)[64], bool output, int index);
};

// Every instance of every back end, in the order of their classInit calls (item data: the
// instance).
extern ZT_API ZT_Chain ZT_Rts_instances;

// Starts every back end of this platform (their classInit, in a fixed order) with one process
// callback: JACK on Linux; the wave interface, then the ASIO drivers on Windows. Answers the
// first failure, or ZT_OK.
ZT_API ZT_result ZT_Rts_classInitAll(ZT_Rts_Process process);
