// The framework's shared failure vocabulary and its services for every subsystem:
// result codes, the error report, embedded data resources and library initialisation.
#pragma once

#include "ZT_api.h"

#include <cstddef>
#include <cstdint>

// A result code is a pointer to its constant message text; callers compare a returned code
// with these variables by identity, never by text.
#define ZT_RESULT_CODES(X)                                                                         \
    X(ZT_OK, "Operation OK")                                                                       \
    X(ZT_ERROR_UNKNOWN, "Unknown error")                                                           \
    X(ZT_ERROR_FILE_CANNOT_OPEN, "Cannot open file")                                               \
    X(ZT_ERROR_FILE_CANNOT_READ, "Cannot read file")                                               \
    X(ZT_ERROR_FILE_CANNOT_CLOSE, "Cannot close file")                                             \
    X(ZT_ERROR_MEMORY_CANNOT_ALLOCATE, "Cannot allocate memory")                                   \
    X(ZT_ERROR_MEMORY_CANNOT_REALLOC, "Cannot re-allocate memory")                                 \
    X(ZT_ERROR_MEMORY_CANNOT_FREE, "Cannot free memory")                                           \
    X(ZT_ERROR_PARAM_REQUIRED, "Argument required")                                                \
    X(ZT_ERROR_RESOURCE_CANNOT_LOAD, "Cannot load resource")                                       \
    X(ZT_ERROR_RESOURCE_CANNOT_FIND, "Cannot find resource")                                       \
    X(ZT_ERROR_RESOURCE_CANNOT_LOCK, "Cannot lock resource")                                       \
    X(ZT_ERROR_AUDIO, "Audio operating error")                                                     \
    X(ZT_ERROR_AUDIO_CANNOT_OPEN, "Cannot open audio device")                                      \
    X(ZT_ERROR_AUDIO_CANNOT_INPUT_STOP, "Cannot stop input audio device")                          \
    X(ZT_ERROR_AUDIO_CANNOT_INPUT_CLOSE, "Cannot close input audio device")                        \
    X(ZT_ERROR_AUDIO_CANNOT_OUTPUT_RESET, "Cannot reset output audio device")                      \
    X(ZT_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE, "Cannot close output audio device")                      \
    X(ZT_ERROR_COMMAND_NOT_FOUND, "Command not found")                                             \
    X(ZT_ERROR_COMMAND_NOT_PARAM, "Param not found")                                               \
    X(ZT_ERROR_COMMAND_NOT_SPACE, "Not enough space for command result")

using ZT_result = const char*;

#define ZT_DECLARE_RESULT(code, text) extern "C" ZT_API const char* const code;
ZT_RESULT_CODES(ZT_DECLARE_RESULT)
#undef ZT_DECLARE_RESULT

// Formats the six-line report ("Error: ...\nFile: ...\nLine: ...\nProc: ...\nDate: ...\n
// Time: ...") into one shared buffer and shows it with the caption "ERROR" and an OK button:
// a message box on Windows, standard error elsewhere. Returns the box's answer. The caller
// carries on with its own failure path.
extern "C" ZT_API int ZT_error_func(const char* file, int line, const char* proc, const char* date,
                                    const char* time, const char* message);

// Reports from the calling site, with the build date and time of the library.
#define ZT_REPORT(file, proc, message)                                                             \
    ZT_error_func(file, __LINE__, proc, __DATE__, __TIME__, message)

// Start of the bytes of the module's embedded resource of type "DATA" with this name (names
// compare without case), or null after a report. The bytes stay valid for the library's life.
extern "C" ZT_API const unsigned char* ZT_resource(const char* name);
// The same, also giving the resource's size in bytes (0 after a report), so that readers of
// a resource never read past its end.
ZT_API const unsigned char* ZT_resource_sized(const char* name, std::size_t* size);

// Called once when the library is loaded; everything is set up by static initialisation.
extern "C" ZT_API void ZT_initall();

// The module handle of the library (a Windows HINSTANCE; unused elsewhere).
extern "C" ZT_API void* hInstance;
