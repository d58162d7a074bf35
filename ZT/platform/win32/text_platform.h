// The text widget's renderer on Windows: GDI (ZT_Wid_Text_Win32).
#pragma once

#include "text_win32.h"

using ZT_Wid_Text_Platform = ZT_Wid_Text_Win32;
