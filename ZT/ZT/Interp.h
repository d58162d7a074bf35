// The command interpreter: runs one-line text commands that create, wire, change, query
// and delete objects, in one left-to-right pass over the text, which is never modified.
#pragma once

#include "Object.h"
#include "Value.h"
#include "ZT_api.h"
#include "ZT_cfuncs.h"

#include <cstdarg>

// Result modes of ZT_interp, which may be combined.
enum : int {
    ZT_RESULT_TEXT = 1, // results appended as text to the caller's buffer
    ZT_RESULT_ARGS = 2, // results written through pointers taken from the argument list
};

// Runs a command with results written through pointers in the argument list.
extern "C" ZT_API ZT_result ZT_exec(const char* command, ...);

// The interpreter core. With ZT_RESULT_TEXT the text buffer is cleared over *capacity bytes
// and, on success, *capacity receives the length of the text. `args` is a cursor over the
// caller's arguments, advanced as placeholders and result pointers consume them.
extern "C" ZT_API ZT_result ZT_interp(int flags, const char* command, char* text, int* capacity,
                                      va_list* args);

// Where the interpreter takes arguments from. Each call consumes the next argument; false
// means there is none, which ends the command with ZT_ERROR_PARAM_REQUIRED.
class ZT_Args {
public:
    virtual bool integer(int& v) = 0;      // "%i"
    virtual bool real(double& v) = 0;      // "%f"
    virtual bool text(const char*& v) = 0; // "%s"
    virtual bool object(void*& v) = 0;     // "%o"
    virtual bool result(void*& v) = 0;     // where the next reported result goes (mode 2)

protected:
    ~ZT_Args() = default;
};

// A command without arguments, as typed by a person: every placeholder is refused.
class ZT_No_Args final : public ZT_Args {
public:
    bool integer(int&) override { return false; }
    bool real(double&) override { return false; }
    bool text(const char*&) override { return false; }
    bool object(void*&) override { return false; }
    bool result(void*&) override { return false; }
};

// Arguments from a C variable argument list (none when the list is null).
class ZT_Va_Args final : public ZT_Args {
public:
    explicit ZT_Va_Args(va_list* ap) : ap_(ap) {}
    bool integer(int& v) override { return ap_ && (v = va_arg(*ap_, int), true); }
    bool real(double& v) override { return ap_ && (v = va_arg(*ap_, double), true); }
    bool text(const char*& v) override { return ap_ && (v = va_arg(*ap_, const char*), true); }
    bool object(void*& v) override { return ap_ && (v = va_arg(*ap_, void*), true); }
    bool result(void*& v) override { return ap_ && (v = va_arg(*ap_, void*), true); }

private:
    va_list* ap_;
};

// The interpreter over any argument source and class registry (tests bring their own).
ZT_result ZT_interp_args(int flags, const char* command, char* text, int* capacity, ZT_Args& args,
                         const ZT_Class* registry = _ZT);
