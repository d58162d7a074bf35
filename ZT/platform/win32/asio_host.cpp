/*
 * Reads the installed ASIO drivers from the registry, creates one of them through COM and forwards
 * the host's calls to it. An entry found in a list that was read goes to loadDriver, then
 * initDriver runs before the other calls. The driver pointer and the COM entry made for it are
 * shared state of the module without a lock, and releaseDriver undoes both.
 */
#include "asio_host.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace ZT_Asio {
namespace {

// Owns the one reference that CoCreateInstance returned; releaseDriver gives it back.
Driver* loaded = nullptr;
bool comEntered = false; // this module's CoInitialize succeeded and awaits its CoUninitialize

// A string value of an open key, or false when it is absent or not a string.
bool readString(HKEY key, const char* sub, const char* value, char* out, DWORD size) {
    DWORD type = 0;
    DWORD bytes = size;
    if (RegGetValueA(key, sub, value, RRF_RT_REG_SZ, &type, out, &bytes) != ERROR_SUCCESS)
        return false;
    out[size - 1] = '\0';
    return true;
}

bool parseClsid(const char* text, CLSID& clsid) {
    wchar_t wide[64];
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64)) return false;
    return SUCCEEDED(CLSIDFromString(wide, &clsid));
}

// Whether the class's in-process server is a file that exists.
bool serverExists(const char* clsidText) {
    // Room for the fixed 41 characters of the path, a class id of 38 with its braces, and the NUL.
    char sub[96];
    std::snprintf(sub, sizeof sub, "SOFTWARE\\Classes\\CLSID\\%s\\InprocServer32", clsidText);
    char path[MAX_PATH];
    // The null value name reads the key's default value, where COM registers the path of the DLL.
    if (!readString(HKEY_LOCAL_MACHINE, sub, nullptr, path, sizeof path)) return false;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

void DriverList::read() {
    count = 0;
    HKEY asio = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO", 0, KEY_READ, &asio) != ERROR_SUCCESS)
        return;
    char key[256];
    for (DWORD i = 0; count < capacity; ++i) {
        // Set again for each subkey, because RegEnumKeyExA overwrites it with the length of the
        // name it returned.
        DWORD length = sizeof key;
        const LONG r = RegEnumKeyExA(asio, i, key, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) continue;
        char clsidText[64];
        // Filled in place before the entry is accepted: count stays put on a rejection, so the
        // next subkey reuses the slot.
        Entry& e = entries[count];
        if (!readString(asio, key, "CLSID", clsidText, sizeof clsidText) ||
            !parseClsid(clsidText, e.clsid) || !serverExists(clsidText))
            continue;
        // Cuts a longer name to 31 characters, so find matches only the shortened form.
        std::snprintf(e.name, sizeof e.name, "%s", key);
        ++count;
    }
    RegCloseKey(asio);
}

const DriverList::Entry* DriverList::find(const char* name) const {
    for (int i = 0; i < count; ++i)
        if (name && std::strcmp(entries[i].name, name) == 0) return &entries[i];
    return nullptr;
}

bool loadDriver(const DriverList::Entry& entry) {
    releaseDriver();
    // Drivers are apartment-threaded objects; a thread already in the multithreaded
    // apartment cannot create them, and CoCreateInstance then says so.
    const HRESULT entered = CoInitialize(nullptr);
    // S_FALSE, for a thread already in an apartment of this kind, counts as success too and needs
    // its own CoUninitialize.
    comEntered = SUCCEEDED(entered);
    void* object = nullptr;
    // The class id is also the driver's interface id.
    if (FAILED(
            CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, entry.clsid, &object)) ||
        !object) {
        // Nothing is loaded yet, so this only balances the CoInitialize above.
        releaseDriver();
        return false;
    }
    loaded = static_cast<Driver*>(object);
    return true;
}

void releaseDriver() {
    if (loaded) {
        Driver* d = loaded;
        loaded = nullptr;
        // Must come before CoUninitialize, which may unload the driver's DLL when it is the
        // thread's last.
        d->Release();
    }
    if (comEntered) {
        comEntered = false;
        CoUninitialize();
    }
}

Driver* loadedDriver() {
    return loaded;
}

Error initDriver(DriverInfo& info) {
    // Clears what an earlier driver left, so a failure shows no stale name or message.
    info = DriverInfo{};
    info.asioVersion = 2;
    if (!loaded) return notPresent;
    if (!loaded->init(GetDesktopWindow())) {
        // The driver stays loaded after a failed init, until releaseDriver or the next loadDriver.
        loaded->getErrorMessage(info.errorMessage);
        info.errorMessage[sizeof info.errorMessage - 1] = '\0';
        return notPresent;
    }
    loaded->getDriverName(info.name);
    info.name[sizeof info.name - 1] = '\0';
    info.driverVersion = loaded->getDriverVersion();
    return ok;
}

Error getChannels(std::int32_t& inputs, std::int32_t& outputs) {
    // Without a driver the caller's variables are left as they were.
    return loaded ? loaded->getChannels(&inputs, &outputs) : notPresent;
}

Error getBufferSize(std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                    std::int32_t& granularity) {
    return loaded ? loaded->getBufferSize(&minimum, &maximum, &preferred, &granularity)
                  : notPresent;
}

Error canSampleRate(double rate) {
    return loaded ? loaded->canSampleRate(rate) : notPresent;
}

Error setSampleRate(double rate) {
    return loaded ? loaded->setSampleRate(rate) : notPresent;
}

Error getChannelInfo(ChannelInfo& info) {
    return loaded ? loaded->getChannelInfo(&info) : notPresent;
}

Error createBuffers(BufferInfo* list, std::int32_t count, std::int32_t frames,
                    Callbacks* callbacks) {
    return loaded ? loaded->createBuffers(list, count, frames, callbacks) : notPresent;
}

Error disposeBuffers() {
    return loaded ? loaded->disposeBuffers() : notPresent;
}

Error start() {
    return loaded ? loaded->start() : notPresent;
}

Error stop() {
    return loaded ? loaded->stop() : notPresent;
}

} // namespace ZT_Asio
