// Preset files: the product string with its terminating zero, then the 32-bit value word of
// each of the 27 parameters in index order, little-endian (switches 0 or 1, reals IEEE 754
// single precision). Nothing else: no version, count or checksum.
#include "Application.h"

#include "Interp.h"
#include "Win.h"
#include "ZT_system.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t header_size = sizeof ZT_productString; // the string and its zero
constexpr long values_size = 4 * ZT_Application::paramCount;
static_assert(header_size <= 256, "the preset header is at most 256 bytes");

// Shows the message of a failed load or save, if there is one.
void report(const char* message) {
    if (message) ZT_show_error(message, "Error");
}

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

} // namespace

const char* ZT_Application::loadPresetFile(const char* path) {
    File file{std::fopen(path, "rb")};
    if (!file.f) return "Cannot open this file.";
    if (std::fseek(file.f, 0, SEEK_END) != 0 ||
        std::ftell(file.f) != static_cast<long>(header_size) + values_size)
        return "Bad content in preset file.";
    char header[header_size + 1] = {};
    if (std::fseek(file.f, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, header_size, file.f) != header_size)
        return "Cannot read header in preset file.";
    if (std::strcmp(header, ZT_productString) != 0) return "Wrong header in preset file.";
    // The whole file is read before anything changes, so a file that fails changes nothing.
    unsigned char words[values_size];
    if (std::fread(words, 1, sizeof words, file.f) != sizeof words)
        return "Cannot read params from preset file.";
    std::uint32_t changed = 0;
    for (int i = 0; i < paramCount; ++i) {
        Param& p = *params[i];
        std::int32_t w;
        std::memcpy(&w, words + 4 * i, 4);
        if (p.word() != w) changed |= 1u << i;
        p.setWord(w);
        p.onChange(p.data());
    }
    // The host learns of every value the file changed, as of a press in the editor.
    for (int i = 0; i < paramCount && host; ++i)
        if (changed >> i & 1u) host->changed(i, getParameter(i));
    return nullptr;
}

const char* ZT_Application::savePresetFile(const char* path) {
    // Written beside the target and renamed into place, so that a failed save never
    // destroys an existing preset.
    const std::string temp = std::string(path) + ".part";
    const char* message = nullptr;
    {
        File file{std::fopen(temp.c_str(), "wb")};
        if (!file.f) return "Cannot open preset file.";
        if (std::fwrite(ZT_productString, 1, header_size, file.f) != header_size) {
            message = "Cannot write header to preset file.";
        } else {
            for (int i = 0; i < paramCount && !message; ++i) {
                const std::int32_t word = params[i]->word(); // whole, though the host may write
                if (std::fwrite(&word, 1, 4, file.f) != 4)
                    message = "Cannot write params to preset file.";
            }
        }
        if (!message && std::fflush(file.f) != 0) message = "Cannot write params to preset file.";
        if (std::fclose(file.f) != 0 && !message) message = "Cannot write params to preset file.";
        file.f = nullptr;
    }
    if (!message && !ZT_sys_replace_file(temp.c_str(), path)) message = "Cannot open preset file.";
    if (message) std::remove(temp.c_str());
    return message;
}

void ZT_Application::loadPreset() {
    if (const char* path = dialog.open()) report(loadPresetFile(path));
}

void ZT_Application::savePreset() {
    if (const char* path = dialog.save()) report(savePresetFile(path));
}

namespace {

// The button shows state 1 while its action runs; afterwards the window forgets the press,
// whose release went to the modal dialog.
template <typename Action> void button_action(ZT_Application& a, int button, Action act) {
    if (a.widgets[button]) ZT_exec("ZT_Wid_Butt %o -val %i", a.widgets[button], 1);
    act();
    if (a.widgets[button]) ZT_exec("ZT_Wid_Butt %o -val %i", a.widgets[button], 0);
    if (a.window) {
        a.window->captured = nullptr;
        a.window->hover = nullptr;
    }
}

} // namespace

void ZT_Application::LoadParam::changed(void* data) {
    auto& a = *static_cast<ZT_Application*>(data);
    button_action(a, W_LOAD, [&a] { a.loadPreset(); });
}

void ZT_Application::SaveParam::changed(void* data) {
    auto& a = *static_cast<ZT_Application*>(data);
    button_action(a, W_SAVE, [&a] { a.savePreset(); });
}
