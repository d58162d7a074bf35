// ZT_Rts_Win32: the stream back end of the Windows multimedia wave interface. One instance,
// "Windows", streams through wave device 0 (through the wave mapper, in the format asked for):
// stereo input and two- or four-channel output at one rate and sample width, in buffers of
// 10 ms, eight each way, all in one block of sample memory. Each filled input buffer drives
// one call of the process callback, which fills one output buffer; the callback writes that
// buffer to the device, two at a time while many are idle (at the start), so that a queue of
// output builds up.
//
// The wave headers and the format record are kept as bytes of their sizes (rts_win32.cpp
// checks them against <mmsystem.h>), and the handles as the incomplete types <windows.h>
// gives them, so that this header needs none of it. The winmm calls go through a table that
// tests may replace (rts_win32_calls.h).
#pragma once

#include "ZT/Rts/Rts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct HWAVEIN__;
struct HWAVEOUT__;

class ZT_API ZT_Rts_Win32 : public ZT_Rts {
public:
    static constexpr int bufferCount = 8;
    // WAVEHDR: 32 bytes on 32-bit Windows, 48 on 64-bit (pointer-sized fields).
    static constexpr std::size_t headerSize = sizeof(void*) == 4 ? 32 : 48;
    // WAVEFORMATEXTENSIBLE (packed), which begins with a WAVEFORMATEX.
    static constexpr std::size_t formatSize = 40;

    // The user data of input header k and output header k.
    struct Tag {
        ZT_Rts_Win32* instance;
        std::int32_t index; // 0..7
    };

    // Two handles: a mutex that one `free` at a time holds, and a manual-reset event that the
    // input callback sets when all eight input buffers have come back after the mode was
    // cleared.
    struct StopLock {
        void* mutex = nullptr;
        void* buffersBack = nullptr;
    };

    unsigned char* outBuffers[bufferCount] = {}; // into the sample memory
    unsigned char* inBuffers[bufferCount] = {};  // into the sample memory
    // The 8 output buffers followed by the 8 input buffers, cleared; owned; null while stopped.
    unsigned char* memory = nullptr;
    alignas(void*) unsigned char inHeaders[bufferCount][headerSize] = {};
    alignas(void*) unsigned char outHeaders[bufferCount][headerSize] = {};
    // The format record of the last open: PCM (tag 1) for 16-bit stereo, otherwise the
    // extensible form, which the platform requires for more than 16 bits or two channels.
    alignas(4) unsigned char format[formatSize] = {};
    HWAVEIN__* inHandle = nullptr;   // the open input device, or null
    HWAVEOUT__* outHandle = nullptr; // the open output device, or null
    Tag tags[bufferCount];           // tag k: (this, k)
    ZT_Chain_Item classItem;         // membership in `instances` (data: this)
    StopLock stopLock;
    // (The membership in ZT_Rts_instances is the base's instanceItem.)

    // Counted on the callback thread since the last `mode`: process calls made, and filled
    // input buffers for which no output buffer was idle, so that no call was made.
    std::atomic<std::uint32_t> calls{0};
    std::atomic<std::uint32_t> skipped{0};
    std::size_t memoryBytes = 0; // size of the sample memory; 0 while stopped

    // The back end's own state, shared by its instances: the process callback given to
    // classInit, the instance whose init ran last (the one the callbacks serve), one bit per
    // input buffer handed back while stopping, and every instance made.
    static ZT_Rts_Process process;
    static std::atomic<ZT_Rts_Win32*> currentInstance;
    static std::atomic<std::uint32_t> stopMask;
    static ZT_Chain instances;

    // Stores the callback and makes the instance "Windows", appended to `instances` and to
    // ZT_Rts_instances. ZT_OK, or ZT_ERROR_MEMORY_CANNOT_ALLOCATE.
    static ZT_result classInit(ZT_Rts_Process process);

    ZT_Rts_Win32();
    ~ZT_Rts_Win32() override; // stops a running stream first
    ZT_Rts_Win32(const ZT_Rts_Win32&) = delete;
    ZT_Rts_Win32& operator=(const ZT_Rts_Win32&) = delete;

    // Lists the modes device 0 opens in (32, 24, 16 bits; 48, 96, 192, 44.1 kHz; 4, then 2
    // output channels) and the inputs "Left" and "Right"; makes this the current instance.
    // ZT_ERROR_AUDIO while streaming.
    ZT_result init() override;
    // Stops a running stream first, then the base behaviour.
    ZT_result exit() override;
    // Opens input and output in mode m, queues the input buffers and starts input.
    ZT_result mode(Mode* m) override;
    // Ends the processing, waits for the input buffers, stops and closes both devices.
    ZT_result free() override;

    // The input callback's work for input buffer k (exposed for the callback).
    void inputFilled(std::int32_t k) noexcept;

private:
    ZT_result abandon(ZT_result code);
    void releaseMemory();
    void sendOutput(std::int32_t k) noexcept;
};
