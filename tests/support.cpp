/*
 * Records message boxes through a hook while a capture object lives, and runs interpreter commands
 * into a buffer of chosen capacity.
 */
#include "support.h"

#include "ZT_system.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

std::vector<Report_Capture::Box> Report_Capture::boxes;

namespace {
int capture_box(const char* text, const char* caption) {
    Report_Capture::boxes.push_back({text, caption});
    return 1;
}
} // namespace

// The list is static: a new capture empties it, and destroying any capture removes the hook for
// all.
Report_Capture::Report_Capture() {
    boxes.clear();
    ZT_set_message_hook(capture_box);
}
Report_Capture::~Report_Capture() {
    ZT_set_message_hook(nullptr);
}

Text_Run run_text(const std::string& command, int capacity, const ZT_Class* registry) {
    // The 'x' fill makes a missing terminator visible: after a failure, strnlen below then returns
    // the whole capacity. A capacity of 0 passes a null buffer instead.
    std::vector<char> buf(std::size_t(capacity > 0 ? capacity : 1), 'x');
    int cap = capacity;
    ZT_No_Args none;
    testing::internal::CaptureStdout();
    ZT_result r = ZT_interp_args(ZT_RESULT_TEXT, command.c_str(),
                                 capacity > 0 ? buf.data() : nullptr, &cap, none, registry);
    Text_Run out{r, "", cap, testing::internal::GetCapturedStdout()};
    if (r == ZT_OK)
        out.text.assign(buf.data(), std::size_t(cap));
    else if (capacity > 0)
        out.text.assign(buf.data(), strnlen(buf.data(), buf.size()));
    return out;
}

std::string ref_text(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", (unsigned long long)(std::uintptr_t)p);
    return buf;
}
