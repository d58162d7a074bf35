// ZT_Apptpl: the contract between a host binding and an application. The binding builds
// the application once, attaches it to and detaches it from editor windows any number of
// times, and destroys it once; an application may also keep its state as one chunk.
#pragma once

#include "Value.h"
#include "ZT_api.h"
#include "ZT_cfuncs.h"

#include <cstdint>

class ZT_Win;

class ZT_API ZT_Apptpl {
public:
    std::int32_t width = 0;  // editor width in pixels, set by build
    std::int32_t height = 0; // editor height in pixels, set by build

    ZT_Apptpl();
    virtual ~ZT_Apptpl();

    // Creates everything: graph, widgets, parameters; sets width and height.
    virtual ZT_result build() = 0;
    // Puts every widget on the given editor window, or takes every widget off it.
    virtual ZT_result attachWindow(ZT_Win* window) = 0;
    virtual ZT_result detachWindow() = 0;
    // Deletes everything build created.
    virtual ZT_result destroy() = 0;

    // Whether the state is kept as one chunk; by default it is not.
    virtual bool hasStateChunk() { return false; }
    // The state as one block of data; by default "none" (pointer 0, length -1).
    virtual ZT_value stateChunk() { return ZT_EMPTY; }
    // Restores the state from a block of data (pointer and size); by default nothing.
    virtual void restoreChunk(ZT_value) {}
};
