// Registers the project's test ASIO drivers (varnel_test_asio.dll) in the Wine prefix of the
// running test, in both registry views: each view names the DLL of its own bitness, so that
// 32-bit and 64-bit hosts alike find and create them. The DLLs' Linux paths come from the
// environment variables VARNEL_TEST_ASIO_DLL32 and VARNEL_TEST_ASIO_DLL64.
#pragma once

#include <string>

// Drivers 1..count (at most 4); false with the reason in `error`.
bool asioRigRegister(int count, std::string* error);
// Removes all four drivers from both views.
void asioRigUnregister();
// A Linux path as Wine's Windows path of it: /a/b -> Z:\a\b.
std::string asioRigWindowsPath(const std::string& linuxPath);
