// The file dialog without a window system of our own: zenity or kdialog, run as programs.
#pragma once

#include "dlg_posix.h"

using ZT_Dlg_File_Platform = ZT_Dlg_File_Posix;
