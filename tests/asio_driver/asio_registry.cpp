// Writing and removing the test drivers' registry entries.
#include "asio_registry.h"

#include "test_asio_driver.h"

namespace TestAsio {
namespace {

// Builds the registry paths of test driver k and writes or deletes the keys under them.
// writeDriverKeys makes three calls to setStrings, each creating one key with its values, and
// stops at the first that fails; keys already written stay until removeDriverKeys is called. The
// view must be the same for both, as it selects the 32-bit or 64-bit branch of the registry.
std::string asioKey(int k) {
    return std::string("SOFTWARE\\ASIO\\") + varnelTestAsioName(k);
}
std::string classKey(int k) {
    return std::string("SOFTWARE\\Classes\\CLSID\\") + varnelTestAsioClsidText(k);
}

// Sets string values (a null name: the default value) in HKLM\path of the view.
bool setStrings(REGSAM view, const std::string& path,
                std::initializer_list<std::pair<const char*, std::string>> values,
                std::string* error) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | view,
                                  nullptr, &key, nullptr);
    for (const auto& [name, value] : values) {
        if (status != ERROR_SUCCESS) break;
        // The size counts the terminating null, as REG_SZ data requires.
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1));
    }
    // key is still null if the creation failed, and status then holds that error for the message.
    if (key) RegCloseKey(key);
    if (status == ERROR_SUCCESS) return true;
    *error = "cannot write HKLM\\" + path + " (" + (view == KEY_WOW64_64KEY ? "64" : "32") +
             "-bit view): error " + std::to_string(status);
    return false;
}

} // namespace

bool writeDriverKeys(REGSAM view, int k, const std::string& dllPath, std::string* error) {
    const std::string clsid = varnelTestAsioClsidText(k), name = varnelTestAsioName(k);
    return setStrings(view, asioKey(k), {{"CLSID", clsid}, {"Description", name}}, error) &&
           setStrings(view, classKey(k), {{nullptr, name}}, error) &&
           setStrings(view, classKey(k) + "\\InprocServer32",
                      {{nullptr, dllPath}, {"ThreadingModel", "Apartment"}}, error);
}

void removeDriverKeys(REGSAM view, int k) {
    // RegDeleteKeyExA won't delete a key that has subkeys, so InprocServer32 goes before its
    // parent.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (classKey(k) + "\\InprocServer32").c_str(), view, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, classKey(k).c_str(), view, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, asioKey(k).c_str(), view, 0);
}

} // namespace TestAsio
