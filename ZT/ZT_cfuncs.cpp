/*
 * Defines the result codes, shows messages and error reports, and finds embedded data. Each
 * service uses its hook when one is set and the system function otherwise. A failed resource
 * lookup goes through ZT_error_func, and so through the message hook as well, before null is
 * returned.
 */
#include "ZT_cfuncs.h"

#include "ZT_system.h"

#include <atomic>
#include <cstdio>

#define ZT_DEFINE_RESULT(code, text) extern "C" const char* const code = text;
// Expands the header's list a second time, now as definitions, so that declarations and texts
// cannot drift apart.
ZT_RESULT_CODES(ZT_DEFINE_RESULT)
#undef ZT_DEFINE_RESULT

namespace {

// Shared by every report; a report that does not fit is cut to its size.
char report_text[2048];

std::atomic<ZT_Message_Hook> message_hook{nullptr};
std::atomic<ZT_Resource_Hook> resource_hook{nullptr};

const char* or_empty(const char* s) {
    // A null argument for %s is undefined in the printf family, so it is printed as empty.
    return s ? s : "";
}

} // namespace

void ZT_set_message_hook(ZT_Message_Hook hook) {
    message_hook.store(hook);
}
void ZT_set_resource_hook(ZT_Resource_Hook hook) {
    resource_hook.store(hook);
}

int ZT_show_message(const char* text, const char* caption) {
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // changes the hook in between.
    if (ZT_Message_Hook hook = message_hook.load()) return hook(text, caption);
    return ZT_sys_message_box(text, caption);
}

int ZT_show_error(const char* text, const char* caption) {
    if (ZT_Message_Hook hook = message_hook.load()) return hook(text, caption);
    return ZT_sys_error_box(text, caption);
}

extern "C" int ZT_error_func(const char* file, int line, const char* proc, const char* date,
                             const char* time, const char* message) {
    std::snprintf(report_text, sizeof report_text,
                  "Error: %s\nFile: %s\nLine: %d\nProc: %s\nDate: %s\nTime: %s", or_empty(message),
                  or_empty(file), line, or_empty(proc), or_empty(date), or_empty(time));
    return ZT_show_message(report_text, "ERROR");
}

extern "C" const unsigned char* ZT_resource(const char* name) {
    std::size_t size = 0;
    return ZT_resource_sized(name, &size);
}

const unsigned char* ZT_resource_sized(const char* name, std::size_t* size) {
    // The report sites are fixed: file, line and procedure are part of what users see.
    static const char file[] = "projects/ZT/ZT_cfuncs";
    const unsigned char* data = nullptr;
    *size = 0;
    ZT_Resource_Hook hook = resource_hook.load();
    // A null name is searched for as an empty one. If that is not found, the report shows the
    // general message, whereas a given name is itself the message.
    ZT_Res_Status status =
        (hook ? hook : ZT_sys_find_resource)("DATA", name ? name : "", &data, size);
    switch (status) {
    case ZT_Res_Status::found: return data;
    case ZT_Res_Status::not_found:
        ZT_error_func(file, 121, "ZT_resource", __DATE__, __TIME__,
                      name ? name : ZT_ERROR_RESOURCE_CANNOT_FIND);
        return nullptr;
    case ZT_Res_Status::cannot_load:
        ZT_error_func(file, 130, "ZT_resource", __DATE__, __TIME__, ZT_ERROR_RESOURCE_CANNOT_LOAD);
        return nullptr;
    case ZT_Res_Status::cannot_lock:
        ZT_error_func(file, 138, "ZT_resource", __DATE__, __TIME__, ZT_ERROR_RESOURCE_CANNOT_LOCK);
        return nullptr;
    }
    return nullptr;
}

extern "C" void ZT_initall() {}
