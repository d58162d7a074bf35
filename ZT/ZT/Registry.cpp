// The class registry: every class that a command can name, in registry order.
#include "Buffer.h"
#include "Effect.h"
#include "Effects/Arith.h"
#include "Effects/Clamp.h"
#include "Effects/Copy.h"
#include "Effects/Zero.h"
#include "Object.h"
#include "Soundpipe.h"

extern "C" const ZT_Class _ZT[] = {
    {"ZT_Object", ZT_Object::params},
    {"ZT_Soundpipe", ZT_Soundpipe::params},
    {"ZT_Buffer", ZT_Buffer::params},
    {"ZT_Effect", ZT_Effect::params},
    {"ZT_Effect_Zero", ZT_Effect_Zero::params},
    {"ZT_Effect_Gtzero", ZT_Effect_Gtzero::params},
    {"ZT_Effect_Ltzero", ZT_Effect_Ltzero::params},
    {"ZT_Effect_Copy", ZT_Effect_Copy::params},
    {"ZT_Effect_Oper", ZT_Effect_Oper::params},
    {"ZT_Effect_Koef", ZT_Effect_Koef::params},
    {nullptr, nullptr},
};
