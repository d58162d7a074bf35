// The class registry: every class that a command can name, in registry order.
#include "Buffer.h"
#include "Effect.h"
#include "Effects/Ampdet.h"
#include "Effects/Arith.h"
#include "Effects/Clamp.h"
#include "Effects/Copy.h"
#include "Effects/Deline.h"
#include "Effects/Dist.h"
#include "Effects/Filters.h"
#include "Effects/Freqmul.h"
#include "Effects/Oversam.h"
#include "Effects/Shift.h"
#include "Effects/Zero.h"
#include "Fourier/Transform.h"
#include "Object.h"
#include "Soundpipe.h"
#include "Wid.h"
#include "Wid_Pic.h"

// Pairs each class name with the address of that class's static parameter table, which is all a
// lookup by name needs. ZT_find_class walks the rows from the top and returns the first match, so
// a name listed twice would reach only its first table. The row with a null name is what stops
// that walk and must stay last. Inheritance does not depend on the order here, because each table
// links to its base itself; whether a class can be created is likewise decided by its table's row
// 0.
extern "C" const ZT_Class _ZT[] = {
    {"ZT_Object", ZT_Object::params},
    {"ZT_Soundpipe", ZT_Soundpipe::params},
    {"ZT_Buffer", ZT_Buffer::params},
    {"ZT_Effect", ZT_Effect::params},
    {"ZT_Effect_Zero", ZT_Effect_Zero::params},
    {"ZT_Effect_Hipass", ZT_Effect_Hipass::params},
    {"ZT_Effect_Lopass", ZT_Effect_Lopass::params},
    {"ZT_Effect_Freqmul", ZT_Effect_Freqmul::params},
    {"ZT_Effect_Nefreqmul", ZT_Effect_Nefreqmul::params},
    {"ZT_Effect_Gtzero", ZT_Effect_Gtzero::params},
    {"ZT_Effect_Ltzero", ZT_Effect_Ltzero::params},
    {"ZT_Effect_Bapass", ZT_Effect_Bapass::params},
    {"ZT_Effect_Ampdet", ZT_Effect_Ampdet::params},
    {"ZT_Effect_Copy", ZT_Effect_Copy::params},
    {"ZT_Effect_Oper", ZT_Effect_Oper::params},
    {"ZT_Effect_Koef", ZT_Effect_Koef::params},
    {"ZT_Effect_Dist", ZT_Effect_Dist::params},
    {"ZT_Effect_Deline", ZT_Effect_Deline::params},
    {"ZT_Effect_Oversam", ZT_Effect_Oversam::params},
    {"ZT_Effect_Shift", ZT_Effect_Shift::params},
    {"ZT_Effect_Nshift", ZT_Effect_Nshift::params},
    {"ZT_Fourier_Transform", ZT_Fourier_Transform::params},
    {"ZT_Wid", ZT_Wid::params},
    {"ZT_Wid_Pic", ZT_Wid_Pic::params},
    {nullptr, nullptr},
};
