// ZT_Rts_Jack: the stream back end of a JACK server (jackd, or PipeWire's JACK).
//
// One instance, "JACK", exists when a server is reachable at classInit; the server is never
// started by the back end. The server has one mode: its sample rate and buffer size, 32-bit
// real samples, as many channels as it has physical capture ports. `mode` opens a client
// (clientName()), registers one port per channel, connects physical capture port k to input
// k and output k to physical playback port k, and the server then drives the process
// callback once per cycle. libjack is loaded at run time, so a program linking this back end
// starts on a machine without JACK (and then has no instance).
//
// Channels: inputs "Left", "Right", then "Input 3", "Input 4", ...; outputs "Left front",
// "Right front", "Left back", "Right back", then "Output 5", ... (the ports bear the same
// names). JACK's own samples: float32, one buffer per port (step 4). A channel's data points
// into its port's buffer during a process call only; its frames are the server's buffer
// size, rewritten (before a call) only when that size changes.
//
// A client is open only while a mode runs: classInit and init open one for their question
// and close it at once, so an idle program takes no place in the server's graph.
#pragma once

#include "ZT/Rts/Rts.h"

#include <atomic>
#include <cstdint>

class ZT_API ZT_Rts_Jack : public ZT_Rts {
public:
    // Stores the process callback and, when a server is reachable and the instance does not
    // exist yet, creates the instance "JACK" (appended to `instances` and ZT_Rts_instances).
    // ZT_OK also when there is no server or no libjack (then no instance);
    // ZT_ERROR_MEMORY_CANNOT_ALLOCATE.
    static ZT_result classInit(ZT_Rts_Process process);

    // Lists the server's mode and its physical capture ports as the input channels (again
    // from scratch when called twice); this instance becomes the current one.
    // ZT_ERROR_AUDIO_CANNOT_OPEN without a server, ZT_ERROR_AUDIO while a mode runs.
    ZT_result init() override;
    // Closes any client, then the base behaviour.
    ZT_result exit() override;
    // Opens the client in mode m, creates the output channels (one per physical playback
    // port), registers the ports, activates and connects. ZT_ERROR_AUDIO_CANNOT_OPEN when
    // the client does not open, m is not one of this instance's modes or the server no
    // longer runs at m's rate; ZT_ERROR_AUDIO when a mode runs already, or a port, the
    // activation or a connection fails. Everything is undone on failure.
    ZT_result mode(Mode* m) override;
    // Deactivates (no process call after it returns), unregisters, closes the client and
    // deletes the output channels. ZT_OK, or ZT_ERROR_AUDIO when the server refused a step
    // (everything is released all the same). After the server stopped: ZT_OK.
    ZT_result free() override;

    ZT_Rts_Jack();
    ~ZT_Rts_Jack() override; // closes any client, leaves the back end's list

    // Readable from any thread while a mode runs; calls, late and serverStopped restart
    // with each mode.
    std::atomic<std::uint64_t> calls{0};       // process callbacks so far
    std::atomic<std::uint64_t> late{0};        // xruns the server reported
    std::atomic<bool> serverStopped{false};    // the server shut down under the running mode
    std::atomic<std::int32_t> bufferFrames{0}; // the server's buffer size, kept up to date

    ZT_Chain_Item classItem; // membership in `instances` (data: this)

    static ZT_Chain instances;           // the back end's instances
    static ZT_Rts_Jack* currentInstance; // the instance whose init ran last, or none
    static const char* library;          // the file loaded: "libjack.so.0" (tests: a missing one)

    // The name of the process's JACK clients: "varnel-" and the process id.
    static const char* clientName();

private:
    struct Link; // the open client, its ports and the channels they serve
    Link* link = nullptr;

    ZT_result closeLink();
    friend struct ZT_Rts_Jack_Callbacks;
};
