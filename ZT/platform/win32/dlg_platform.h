// The file dialog on Windows: the common Open and Save As dialogs.
#pragma once

#include "dlg_win32.h"

using ZT_Dlg_File_Platform = ZT_Dlg_File_Win32;
