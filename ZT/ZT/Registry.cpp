// The class registry: every class that a command can name, in registry order.
#include "Object.h"

extern "C" const ZT_Class _ZT[] = {
    {"ZT_Object", ZT_Object::params},
    {nullptr, nullptr},
};
