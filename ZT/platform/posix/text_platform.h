// The text widget's renderer without a window system: FreeType (ZT_Wid_Text_Ft).
#pragma once

#include "text_ft.h"

using ZT_Wid_Text_Platform = ZT_Wid_Text_Ft;
