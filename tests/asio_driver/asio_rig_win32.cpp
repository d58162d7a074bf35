// The test drivers' registration for test programs (asio_rig_win32.h).
#include "asio_rig_win32.h"

#include "asio_registry.h"
#include "test_asio_driver.h"

#include <cstdlib>

// Registers the test drivers for a test program and takes them out again. asioRigRegister gets
// both DLL paths from the environment, converts them to Windows paths and writes each driver's
// keys in both registry views.
std::string asioRigWindowsPath(const std::string& linuxPath) {
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool asioRigRegister(int count, std::string* error) {
    const char* dll32 = std::getenv("VARNEL_TEST_ASIO_DLL32");
    const char* dll64 = std::getenv("VARNEL_TEST_ASIO_DLL64");
    if (!dll32 || !dll64 || !*dll32 || !*dll64) {
        *error = "VARNEL_TEST_ASIO_DLL32 and VARNEL_TEST_ASIO_DLL64 must name the test drivers";
        return false;
    }
    if (count < 1 || count > varnelTestAsioDrivers) {
        *error = "the test DLL serves drivers 1 to 4";
        return false;
    }
    // A failure part of the way leaves the earlier drivers registered; asioRigUnregister clears
    // them.
    for (int k = 1; k <= count; ++k)
        if (!TestAsio::writeDriverKeys(KEY_WOW64_32KEY, k, asioRigWindowsPath(dll32), error) ||
            !TestAsio::writeDriverKeys(KEY_WOW64_64KEY, k, asioRigWindowsPath(dll64), error))
            return false;
    return true;
}

// Needs no count from the registration: it goes through every driver number, and absent keys do no
// harm.
void asioRigUnregister() {
    for (int k = 1; k <= varnelTestAsioDrivers; ++k) {
        TestAsio::removeDriverKeys(KEY_WOW64_32KEY, k);
        TestAsio::removeDriverKeys(KEY_WOW64_64KEY, k);
    }
}
