// A ledger of the wave back end's winmm calls (rts_win32_calls.h) for its tests: a table of
// hooks that count every call, pass it on to winmm, or fail it on request. The input
// callback is wrapped too: its data messages are counted, and what it allocates or locks is
// counted into one RT_Counts (rt_count.h). The output writes are counted per process call.
#pragma once

#include "rt_count.h"
#include "rts_win32_calls.h"

#include <atomic>
#include <string>

enum Ledger_Call {
    LC_InOpen,
    LC_InClose,
    LC_InPrepare,
    LC_InUnprepare,
    LC_InAddBuffer,
    LC_InStart,
    LC_InStop,
    LC_InReset,
    LC_OutOpen,
    LC_OutClose,
    LC_OutPrepare,
    LC_OutUnprepare,
    LC_OutWrite,
    LC_OutReset,
    LC_Count
};

struct Ledger {
    static constexpr int maxCalls = 4000; // process calls whose writes are counted
    static constexpr int maxStops = 64;

    std::atomic<int> calls[LC_Count];
    std::atomic<int> failures[LC_Count]; // failures still to answer; -1: every call fails
    // The order of the calls that stop and close the devices (inStop, outReset, the closes).
    std::atomic<int> stopCount{0};
    Ledger_Call stopOrder[maxStops];
    // Output buffers written after process call i (counted by the back end), from i = 1.
    std::atomic<int> writesAfterCall[maxCalls + 1];
    // Writes that left too few output buffers idle for the queue's rule (two writes only
    // while six or more are idle, one while two or more are), or a third write in one call.
    std::atomic<int> crowdedWrites{0};
    // The input callback: its data messages, and what it allocated or locked.
    std::atomic<int> dataMessages{0};
    RT_Counts counts;
    DWORD_PTR backEndCallback = 0;
    // Called by inStart before the input starts, when set (cleared by clear()).
    void (*beforeInputStarts)() = nullptr;

    void clear();
    // Counts the call; true when it must fail.
    bool fails(Ledger_Call c);
    // "inStop inStop outReset ..."
    std::string stopSequence() const;
    static const char* name(Ledger_Call c);
};

extern Ledger ledger;
// The hooks: install with ZT_Rts_Win32_calls = ledgerCalls.
extern const ZT_Rts_Win32_Calls ledgerCalls;
