/*
 * Finds classes and parameters by name with linear walks over tables that end in a closing row,
 * and destroys objects on command.
 */
#include "Object.h"

extern "C" {
const char* ZT_specialobject = nullptr;
std::int64_t procfreq = 0;
}

const ZT_Row ZT_Object::params[] = {
    ZT_ROW_NOCREATE,
    ZT_ROW(ZT_Object, delete),
    ZT_ROW_END,
};

ZT_value ZT_Object::m_delete(ZT_Object& self, ZT_value) {
    // The reference dangles from here on, so the caller must not use the object again.
    delete &self;
    return ZT_EMPTY;
}

namespace {
bool name_end(char c) {
    return c == ' ' || c == 0;
}
} // namespace

bool ZT_same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        bool ea = name_end(*a), eb = name_end(*b);
        // Both names must end together: "ZT_Wid" ends where "ZT_Wid_Pic" goes on, so they differ.
        if (ea || eb) return ea && eb;
        if (*a != *b) return false;
    }
}

const ZT_Class* ZT_find_class(const ZT_Class* registry, const char* token) {
    for (const ZT_Class* c = registry; c->name; ++c)
        if (ZT_same_name(c->name, token)) return c;
    return nullptr;
}

ZT_Handler ZT_find_param(const ZT_Row* table, const char* name) {
    if (!table) return nullptr;
    for (const ZT_Row* row = table + 1;;) {
        if (!row->handler && !row->base) return nullptr;
        if (!row->name) {
            // Base rows come after the class's own, so a derived handler wins over a base one of
            // the same name.
            row = row->base + 1;
        } else if (ZT_same_name(row->name, name)) {
            return row->handler;
        } else {
            ++row;
        }
    }
}
