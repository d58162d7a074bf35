/*
 * Keeps construction and virtual destruction out of line; neither calls build or destroy.
 */
#include "Apptpl.h"

ZT_Apptpl::ZT_Apptpl() = default;
ZT_Apptpl::~ZT_Apptpl() = default;
