// The stream back ends of Windows.
#include "Rts.h"
#include "rts_win32.h"

ZT_result ZT_Rts_classInitAll(ZT_Rts_Process process) {
    return ZT_Rts_Win32::classInit(process);
}
