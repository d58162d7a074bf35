// A host binding's side of the editor's changes, recorded: what the application tells the
// host of the user's edits (begin, changed with the host value, end), in order.
#pragma once

#include "Application.h"

#include <cstdint>
#include <string>
#include <vector>

struct App_Host_Record : ZT_Application::Host {
    struct Event {
        char what; // 'b' begin, 'c' changed, 'e' end
        std::int32_t index;
        float value; // changed only
    };
    std::vector<Event> events;

    void beginEdit(std::int32_t i) override { events.push_back({'b', i, 0.0f}); }
    void changed(std::int32_t i, float v) override { events.push_back({'c', i, v}); }
    void endEdit(std::int32_t i) override { events.push_back({'e', i, 0.0f}); }

    // The kinds and indices in order, e.g. "b7 c7 c7 e7".
    std::string story() const {
        std::string s;
        for (const Event& e : events)
            s += (s.empty() ? "" : " ") + std::string(1, e.what) + std::to_string(e.index);
        return s;
    }
};
