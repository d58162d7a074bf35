#include "rts_wave_ledger.h"

#include "rts_win32.h"

#include <algorithm>

Ledger ledger;

namespace {

constexpr MMRESULT injected = MMSYSERR_ERROR;

void CALLBACK measuredInput(HWAVEIN h, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
    if (msg == WIM_DATA) ledger.dataMessages.fetch_add(1);
    RT_Measure measure(ledger.counts);
    reinterpret_cast<decltype(&measuredInput)>(ledger.backEndCallback)(h, msg, user, p1, p2);
}

MMRESULT WINAPI inOpen(LPHWAVEIN h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR user,
                       DWORD flags) {
    if (ledger.fails(LC_InOpen)) return injected;
    if ((flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION) {
        ledger.backEndCallback = cb;
        cb = DWORD_PTR(&measuredInput);
    }
    return waveInOpen(h, id, f, cb, user, flags);
}
MMRESULT WINAPI inClose(HWAVEIN h) {
    return ledger.fails(LC_InClose) ? injected : waveInClose(h);
}
MMRESULT WINAPI inPrepare(HWAVEIN h, LPWAVEHDR w, UINT n) {
    return ledger.fails(LC_InPrepare) ? injected : waveInPrepareHeader(h, w, n);
}
MMRESULT WINAPI inUnprepare(HWAVEIN h, LPWAVEHDR w, UINT n) {
    return ledger.fails(LC_InUnprepare) ? injected : waveInUnprepareHeader(h, w, n);
}
MMRESULT WINAPI inAddBuffer(HWAVEIN h, LPWAVEHDR w, UINT n) {
    return ledger.fails(LC_InAddBuffer) ? injected : waveInAddBuffer(h, w, n);
}
MMRESULT WINAPI inStart(HWAVEIN h) {
    if (ledger.fails(LC_InStart)) return injected;
    if (ledger.beforeInputStarts) ledger.beforeInputStarts();
    return waveInStart(h);
}
MMRESULT WINAPI inStop(HWAVEIN h) {
    return ledger.fails(LC_InStop) ? injected : waveInStop(h);
}
MMRESULT WINAPI inReset(HWAVEIN h) {
    return ledger.fails(LC_InReset) ? injected : waveInReset(h);
}
MMRESULT WINAPI outOpen(LPHWAVEOUT h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR user,
                        DWORD flags) {
    return ledger.fails(LC_OutOpen) ? injected : waveOutOpen(h, id, f, cb, user, flags);
}
MMRESULT WINAPI outClose(HWAVEOUT h) {
    return ledger.fails(LC_OutClose) ? injected : waveOutClose(h);
}
MMRESULT WINAPI outPrepare(HWAVEOUT h, LPWAVEHDR w, UINT n) {
    return ledger.fails(LC_OutPrepare) ? injected : waveOutPrepareHeader(h, w, n);
}
MMRESULT WINAPI outUnprepare(HWAVEOUT h, LPWAVEHDR w, UINT n) {
    return ledger.fails(LC_OutUnprepare) ? injected : waveOutUnprepareHeader(h, w, n);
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
        const int before =
            i <= std::uint32_t(Ledger::maxCalls) ? ledger.writesAfterCall[i].fetch_add(1) : 0;
        if (idle < (before == 0 ? 1 : 4) || before >= 2) ledger.crowdedWrites.fetch_add(1);
    }
    return waveOutWrite(h, w, n);
}
MMRESULT WINAPI outReset(HWAVEOUT h) {
    return ledger.fails(LC_OutReset) ? injected : waveOutReset(h);
}

} // namespace

const ZT_Rts_Win32_Calls ledgerCalls = {
    inOpen,  inClose, inPrepare, inUnprepare, inAddBuffer,  inStart,  inStop,
    inReset, outOpen, outClose,  outPrepare,  outUnprepare, outWrite, outReset};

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
