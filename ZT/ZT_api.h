// Marks the framework's exported names: visible from the plug-in module and from the
// programs that link the framework.
#pragma once

#if defined(_WIN32)
#define ZT_API __declspec(dllexport)
#else
#define ZT_API __attribute__((visibility("default")))
#endif
