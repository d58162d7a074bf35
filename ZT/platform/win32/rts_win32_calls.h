// The winmm calls of the wave back end (rts_win32.h), as a table of function pointers that
// starts as winmm's own functions. Tests replace an entry to stand in for the device (a
// device that never stops, for instance) and copy ZT_Rts_Win32_winmm back afterwards. The
// callback thread reads the entries it uses while the stream runs: change only entries that
// the running stream does not call, or change them while stopped.
#pragma once

#include <windows.h>

#include <mmsystem.h>

struct ZT_Rts_Win32_Calls {
    decltype(&waveInOpen) inOpen;
    decltype(&waveInClose) inClose;
    decltype(&waveInPrepareHeader) inPrepare;
    decltype(&waveInUnprepareHeader) inUnprepare;
    decltype(&waveInAddBuffer) inAddBuffer;
    decltype(&waveInStart) inStart;
    decltype(&waveInStop) inStop;
    decltype(&waveInReset) inReset;
    decltype(&waveOutOpen) outOpen;
    decltype(&waveOutClose) outClose;
    decltype(&waveOutPrepareHeader) outPrepare;
    decltype(&waveOutUnprepareHeader) outUnprepare;
    decltype(&waveOutWrite) outWrite;
    decltype(&waveOutReset) outReset;
};

// The table the back end calls through.
extern ZT_Rts_Win32_Calls ZT_Rts_Win32_calls;
// winmm's functions, to restore the table from.
extern const ZT_Rts_Win32_Calls ZT_Rts_Win32_winmm;
