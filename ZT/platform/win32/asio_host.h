// The host side of the ASIO interface: the list of installed drivers (the subkeys of
// HKLM\SOFTWARE\ASIO, in the view of the process's own bitness), loading one of them by name
// through COM, and the driver calls the stream back end makes, each answering the driver's
// error code, or ZT_Asio::notPresent when no driver is loaded. One driver is loaded at a time,
// as the interface requires: loading another releases the first.
//
// Loading, the calls and the release belong to one application thread (the driver lives in
// that thread's COM apartment); only the callbacks run on the driver's own thread.
#pragma once

#include "asio_abi.h"

#include <cstdint>

namespace ZT_Asio {

// What initialising a driver tells the host.
struct DriverInfo {
    std::int32_t asioVersion = 0;   // of the interface: 2
    std::int32_t driverVersion = 0; // the driver's own
    char name[32] = {};
    char errorMessage[124] = {}; // why init failed, as the driver says
};

// The drivers installed, in the registry's order. Entries whose class id is not one, or
// whose server DLL does not exist, are left out.
struct DriverList {
    static constexpr int capacity = 32;
    struct Entry {
        char name[32]; // the subkey's name, at most 31 characters
        CLSID clsid;
    };
    Entry entries[capacity] = {};
    int count = 0;

    // Reads the list afresh; an absent ASIO key gives an empty list.
    void read();
    // The entry of that name, or null.
    const Entry* find(const char* name) const;
};

// Creates the driver of that list entry (after releasing any loaded one), in the calling
// thread's COM apartment. False, with nothing loaded, when COM or the driver refuses.
bool loadDriver(const DriverList::Entry& entry);
// Releases the loaded driver, if any (its Release; then the thread leaves COM again).
void releaseDriver();
// The loaded driver, or null.
Driver* loadedDriver();

// The driver's initialisation: init (given the desktop window, since the program may have
// none of its own), then its name and version; the error message when init answers 0, and
// then notPresent. `info` is filled as far as the driver got.
Error initDriver(DriverInfo& info);
Error getChannels(std::int32_t& inputs, std::int32_t& outputs);
Error getBufferSize(std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                    std::int32_t& granularity);
Error canSampleRate(double rate);
Error setSampleRate(double rate);
Error getChannelInfo(ChannelInfo& info);
Error createBuffers(BufferInfo* list, std::int32_t count, std::int32_t frames,
                    Callbacks* callbacks);
Error disposeBuffers();
Error start();
Error stop();

} // namespace ZT_Asio
