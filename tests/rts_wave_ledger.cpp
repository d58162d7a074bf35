/*
 * Stands between the wave back end and winmm: each hook first asks Ledger::fails, which counts the
 * call and says whether to answer with an error instead of forwarding it. Opening the input also
 * swaps in a wrapper that calls the back end's own callback. Hooks and callback share the one
 * global ledger, whose counters are atomic because winmm can call back on another thread.
 */
#include "rts_wave_ledger.h"

#include "rts_win32.h"

#include <algorithm>

Ledger ledger;

namespace {

constexpr MMRESULT injected = MMSYSERR_ERROR;

void CALLBACK measuredInput(HWAVEIN h, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
    if (msg == WIM_DATA) ledger.dataMessages.fetch_add(1);
    // Lives to the end of the function, so the forwarded callback is measured too.
    RT_Measure measure(ledger.counts);
    reinterpret_cast<decltype(&measuredInput)>(ledger.backEndCallback)(h, msg, user, p1, p2);
}

MMRESULT WINAPI inOpen(LPHWAVEIN h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR user,
                       DWORD flags) {
    if (ledger.fails(LC_InOpen)) return injected;
    // Only a function callback can be wrapped. Its address is stored before the open because
    // WIM_OPEN can arrive before waveInOpen returns.
    if ((flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION) {
        ledger.backEndCallback = cb;
        cb = DWORD_PTR(&measuredInput);
    }
    return waveInOpen(h, id, f, cb, user, flags);
}

// A hook that counts the call, fails it on request and otherwise passes it on to winmm.
template <Ledger_Call call, auto entry, class... Args> MMRESULT WINAPI passOn(Args... args) {
    return ledger.fails(call) ? injected : (ZT_Rts_Win32_winmm.*entry)(args...);
}

MMRESULT WINAPI inStart(HWAVEIN h) {
    if (ledger.fails(LC_InStart)) return injected;
    if (ledger.beforeInputStarts) ledger.beforeInputStarts();
    return waveInStart(h);
}
MMRESULT WINAPI outWrite(HWAVEOUT h, LPWAVEHDR w, UINT n) {
    if (ledger.fails(LC_OutWrite)) return injected;
    if (ZT_Rts_Win32* r = ZT_Rts_Win32::currentInstance.load()) {
        // The header written is no longer done: what stays idle after the call's first
        // write must be at least one buffer, after its second at least four.
        int idle = 0;
        for (auto& bytes : r->outHeaders) {
            auto& flags = reinterpret_cast<WAVEHDR*>(bytes)->dwFlags;
            idle += (std::atomic_ref<DWORD>(flags).load() & WHDR_DONE) != 0;
        }
        const auto i = r->calls.load();
        // Six idle buffers allow two writes, leaving five and then four; with five, the second
        // leaves three and counts as crowded. Past maxCalls a write is not tallied and is judged
        // as a first one.
        const int before =
            i <= std::uint32_t(Ledger::maxCalls) ? ledger.writesAfterCall[i].fetch_add(1) : 0;
        if (idle < (before == 0 ? 1 : 4) || before >= 2) ledger.crowdedWrites.fetch_add(1);
    }
    return waveOutWrite(h, w, n);
}

} // namespace

using Calls = ZT_Rts_Win32_Calls;
// Filled by position, so the order must match the struct's members; inStop and inReset have the
// same signature, and swapping them would still compile.
const ZT_Rts_Win32_Calls ledgerCalls = {
    inOpen,
    passOn<LC_InClose, &Calls::inClose>,
    passOn<LC_InPrepare, &Calls::inPrepare>,
    passOn<LC_InUnprepare, &Calls::inUnprepare>,
    passOn<LC_InAddBuffer, &Calls::inAddBuffer>,
    inStart,
    passOn<LC_InStop, &Calls::inStop>,
    passOn<LC_InReset, &Calls::inReset>,
    passOn<LC_OutOpen, &Calls::outOpen>,
    passOn<LC_OutClose, &Calls::outClose>,
    passOn<LC_OutPrepare, &Calls::outPrepare>,
    passOn<LC_OutUnprepare, &Calls::outUnprepare>,
    outWrite,
    passOn<LC_OutReset, &Calls::outReset>,
};

// Drops pending failures too, so request them afterwards. backEndCallback stays, as an open input
// still needs it.
void Ledger::clear() {
    for (auto& c : calls)
        c = 0;
    for (auto& f : failures)
        f = 0;
    for (auto& w : writesAfterCall)
        w = 0;
    stopCount = 0;
    crowdedWrites = 0;
    dataMessages = 0;
    beforeInputStarts = nullptr;
    counts.allocations = counts.frees = counts.locks = 0;
}

bool Ledger::fails(Ledger_Call c) {
    calls[c].fetch_add(1);
    if (c == LC_InStop || c == LC_OutReset || c == LC_InClose || c == LC_OutClose) {
        const int i = stopCount.fetch_add(1);
        if (i < maxStops) stopOrder[i] = c;
    }
    // With 1 left and two callers, one exchange succeeds and returns true; the other reloads 0 and
    // returns false. A -1 skips the loop and is never used up.
    int left = failures[c].load();
    while (left > 0 && !failures[c].compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

std::string Ledger::stopSequence() const {
    std::string s;
    for (int i = 0; i < std::min(stopCount.load(), maxStops); ++i)
        s += std::string(s.empty() ? "" : " ") + name(stopOrder[i]);
    return s;
}

const char* Ledger::name(Ledger_Call c) {
    static const char* const names[LC_Count] = {
        "inOpen",  "inClose", "inPrepare", "inUnprepare", "inAddBuffer",  "inStart",  "inStop",
        "inReset", "outOpen", "outClose",  "outPrepare",  "outUnprepare", "outWrite", "outReset"};
    return c >= 0 && c < LC_Count ? names[c] : "?";
}
