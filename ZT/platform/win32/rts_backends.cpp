// The stream back ends of Windows: the wave interface's one instance first, then one per
// installed ASIO driver.
#include "Rts.h"
#include "rts_asio.h"
#include "rts_win32.h"

ZT_result ZT_Rts_classInitAll(ZT_Rts_Process process) {
    const ZT_result wave = ZT_Rts_Win32::classInit(process);
    const ZT_result asio = ZT_Rts_Asio::classInit(process);
    return wave != ZT_OK ? wave : asio;
}
