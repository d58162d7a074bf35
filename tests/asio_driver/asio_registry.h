// The registry entries that make test driver k an ASIO driver, in one registry view
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY): HKLM\SOFTWARE\ASIO\<name> (CLSID, Description) and
// HKLM\SOFTWARE\Classes\CLSID\{...}\InprocServer32 (the DLL's Windows path, Apartment).
#pragma once

#include <windows.h>

#include <string>

namespace TestAsio {

bool writeDriverKeys(REGSAM view, int k, const std::string& dllPath, std::string* error);
// Removes what writeDriverKeys wrote; absent keys are no error.
void removeDriverKeys(REGSAM view, int k);

} // namespace TestAsio
