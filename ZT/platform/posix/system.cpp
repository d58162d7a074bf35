// System services without a window system: reports go to standard error, resources come
// from the table that each binary links.
#include "ZT_cfuncs.h"
#include "ZT_system.h"

#include <cstdio>

extern "C" {
void* hInstance = nullptr;
}

// A binary that embeds no resources links this empty table.
extern const ZT_Res_Entry ZT_res_table[];
__attribute__((weak)) extern const ZT_Res_Entry ZT_res_table[] = {{nullptr, nullptr, nullptr, 0}};

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII only, so that the process's locale never changes which resource is found.
bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

} // namespace

int ZT_sys_message_box(const char* text, const char* caption) {
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    return 1;
}

int ZT_sys_error_box(const char* text, const char* caption) {
    return ZT_sys_message_box(text, caption);
}

bool ZT_sys_replace_file(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

ZT_Res_Status ZT_sys_find_resource(const char* type, const char* name, const unsigned char** data,
                                   std::size_t* size) {
    for (const ZT_Res_Entry* e = ZT_res_table; e->name; ++e) {
        if (same_name(e->type, type) && same_name(e->name, name)) {
            *data = e->data;
            *size = e->size;
            return ZT_Res_Status::found;
        }
    }
    return ZT_Res_Status::not_found;
}
