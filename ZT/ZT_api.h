// Marks the framework's public names. The framework is a static library; which names leave
// a module is decided by that module's export list (the plug-in exports only its entries),
// so on Windows the mark adds no export of its own.
#pragma once

#if defined(_WIN32)
#define ZT_API
#else
#define ZT_API __attribute__((visibility("default")))
#endif
