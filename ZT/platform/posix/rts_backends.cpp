// The stream back ends of Linux.
#include "Rts.h"
#include "rts_jack.h"

ZT_result ZT_Rts_classInitAll(ZT_Rts_Process process) {
    return ZT_Rts_Jack::classInit(process);
}
