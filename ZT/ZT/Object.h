// The object model: the root class of everything a command creates, the parameter tables
// through which the interpreter reaches an object's settings, and the class registry.
//
// An object reference is the object's address (of its ZT_Object part, which every class
// keeps as its first base). The creator keeps the reference and is the only one to delete it.
#pragma once

#include "Value.h"
#include "ZT_api.h"

#include <cstdint>
#include <new>

class ZT_Object;

// A parameter handler: stores a given setting (kind 2 or more) and answers the current one.
using ZT_Handler = ZT_value (*)(ZT_Object&, ZT_value);
// A creation function: a new object with the class's defaults (or an existing one), or null.
using ZT_Create = ZT_Object* (*)();

// One row of a parameter table. Row 0 is {"", create}; rows 1..n are {name, handler}; the
// closing row has no name and links to the base class's table (none for ZT_Object).
struct ZT_Row {
    const char* name;
    ZT_Handler handler;
    ZT_Create create;
    const ZT_Row* base;
};

// One row of the registry: a class name and its parameter table; closed by a row with no name.
struct ZT_Class {
    const char* name;
    const ZT_Row* table;
};

class ZT_API ZT_Object {
public:
    const ZT_Row* classTable = nullptr; // table of the class named by the creating command
    const char* command = nullptr;      // the creating command text; not owned, not copied

    ZT_Object() = default;
    ZT_Object(const ZT_Object&) = delete;
    ZT_Object& operator=(const ZT_Object&) = delete;
    virtual ~ZT_Object() = default;

    // "delete": destroys the object through its virtual destructor; answers ZT_EMPTY.
    static ZT_value m_delete(ZT_Object& self, ZT_value v);

    static const ZT_Row params[];
};

// Adapts a handler written for its own class, ZT_value m_x(C&, ZT_value), to a table row.
template <class F> struct ZT_Handler_Class;
template <class C> struct ZT_Handler_Class<ZT_value (*)(C&, ZT_value)> { using type = C; };
template <auto M> ZT_value ZT_call(ZT_Object& o, ZT_value v) {
    using C = typename ZT_Handler_Class<decltype(M)>::type;
    return M(static_cast<C&>(o), v);
}
template <class C> ZT_Object* ZT_new() {
    return new (std::nothrow) C();
}

#define ZT_ROW_CREATE(fn)                                                                          \
    ZT_Row {                                                                                       \
        "", nullptr, fn, nullptr                                                                   \
    }
#define ZT_ROW_NOCREATE                                                                            \
    ZT_Row {                                                                                       \
        "", nullptr, nullptr, nullptr                                                              \
    }
#define ZT_ROW(cls, name)                                                                          \
    ZT_Row {                                                                                       \
#name, &ZT_call < &cls::m_##name>, nullptr, nullptr                                        \
    }
#define ZT_ROW_BASE(base)                                                                          \
    ZT_Row {                                                                                       \
        nullptr, nullptr, nullptr, base::params                                                    \
    }
#define ZT_ROW_END                                                                                 \
    ZT_Row {                                                                                       \
        nullptr, nullptr, nullptr, nullptr                                                         \
    }

// The registry of every class a command can name, in a fixed order.
extern "C" ZT_API const ZT_Class _ZT[];

// The text word that followed the class name of the command now creating an object, or
// null. Only set for the duration of the creation call.
extern "C" ZT_API const char* ZT_specialobject;

// Kept for the library's users; nothing reads or writes it.
extern "C" ZT_API std::int64_t procfreq;

// Two names are equal when they have the same characters up to their ends; a name ends at a
// blank or at the terminating zero.
bool ZT_same_name(const char* a, const char* b);

// The first row of the registry whose name equals the token, or null.
const ZT_Class* ZT_find_class(const ZT_Class* registry, const char* token);

// The handler of a parameter, searching the table from row 1 and then its base tables;
// null when the name is not found (or the table is none).
ZT_Handler ZT_find_param(const ZT_Row* table, const char* name);
