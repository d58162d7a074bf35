// `varnel devices [--json]`: starts the platform's stream back ends, initialises every
// instance they made and lists it with its modes and input channels, then lets it go.
#include "devices.h"

#include "ZT_system.h"
#include "cli.h"
#include "live_platform.h"
#include "text_out.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char devices_usage[] =
    "usage: varnel devices [--json]\n"
    "  Lists the audio devices that the stream back ends find (Linux: a running JACK server;\n"
    "  Windows: the wave interface, then every installed ASIO driver), each with its modes\n"
    "  (index, description, rate, frames per buffer, bits, channels) and its input channels\n"
    "  (name and, where the back end has set it, sample format: \"16-bit integer, step 4\",\n"
    "  \"32-bit float, step 4\"; the wave back end sets its formats only when a mode\n"
    "  starts). A wave mode counts its output channels, a JACK or ASIO mode its inputs.\n"
    "  When no device is found, says why.\n"
    "  --json    one JSON object instead of text\n"
    "  Exit status: 0 when at least one device has a mode (something 'varnel live' can\n"
    "  run), 1 when none has, 2 for a usage error.\n";

namespace live_devices {

namespace {

int to_stderr(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "ZT", text ? text : "");
    return 1;
}

} // namespace

void report_to_stderr() {
    ZT_set_message_hook(to_stderr);
}

// Maps ZT_OK to null, so that callers can test the result as a plain condition and append it as
// text when it is set.
ZT_result start(ZT_Rts_Process process) {
    const ZT_result r = ZT_Rts_classInitAll(process);
    return r == ZT_OK ? nullptr : r;
}

int count() {
    return ZT_Rts_instances.count;
}

// Walks n links from the head. With three instances, at(3) reaches end() with n at 0 and at(5)
// reaches it with n at 2; both answer null, as does a negative n, for which the loop never runs.
ZT_Rts* at(int n) {
    ZT_Chain_Item* i = ZT_Rts_instances.first();
    for (; i != ZT_Rts_instances.end() && n > 0; i = i->next)
        --n;
    return n == 0 && i != ZT_Rts_instances.end() ? static_cast<ZT_Rts*>(i->data) : nullptr;
}

std::string no_device_reason(ZT_result failure) {
    // A null failure means that the back ends started and simply made no instance, which needs a
    // different explanation.
    if (failure) return std::string("the audio back ends did not start: ") + failure;
    return live_no_device_reason();
}

std::string format_words(std::uint32_t f) {
    if (!f) return "";
    const unsigned bits = ZT_Rts_Format::bits(f), step = ZT_Rts_Format::step(f);
    std::string s =
        std::to_string(bits) + (ZT_Rts_Format::isReal(f) ? "-bit float" : "-bit integer");
    // The container's size is the sample's bits plus the spare ones, so 24 and 8 read "in 32
    // bits". A float never gets this part.
    if (!ZT_Rts_Format::isReal(f) && ZT_Rts_Format::spare(f))
        s += " in " + std::to_string(bits + ZT_Rts_Format::spare(f)) + " bits";
    return s + ", step " + std::to_string(step);
}

} // namespace live_devices

namespace {

using namespace live_devices;

// One instance as init left it.
struct Listed {
    // Borrowed from the framework's instance list; devices_main calls its exit() after printing.
    ZT_Rts* device;
    // ZT_OK, or the error text that is shown for this device.
    ZT_result init;
    bool usable() const { return init == ZT_OK && device->modes.count > 0; }
};

// The members of one of an instance's lists (modes, inputs), in order.
template <class T> std::vector<T*> members(ZT_Chain& list) {
    // The cast is unchecked, so T has to be what the list really holds: Mode for modes, Chan for
    // inputs. Only pointers are collected; the items stay the list's own.
    std::vector<T*> v;
    for (ZT_Chain_Item* i = list.first(); i != list.end(); i = i->next)
        v.push_back(static_cast<T*>(i->data));
    return v;
}

// What a mode's channel number counts: printed after the number in the text, and under a key of
// its own in the JSON.
const char* channels_of(const ZT_Rts& d) {
    return live_modes_count_outputs(d) ? "outputs" : "inputs";
}

void print_text(const Listed& l) {
    ZT_Rts& d = *l.device;
    // A device that failed to initialise gets its name and the error, and neither table.
    if (l.init != ZT_OK)
        return (void)std::printf("%s\n  cannot list its modes: %s\n", d.name, l.init);
    const int modes = d.modes.count, inputs = d.inputs.count;
    std::printf("%s (%d mode%s, %d input%s)\n", d.name, modes, modes == 1 ? "" : "s", inputs,
                inputs == 1 ? "" : "s");
    // Having no mode does not end the listing: the inputs, if there are some, still follow.
    if (!d.modes.count)
        std::printf("  no mode: %s\n", live_no_mode_reason(d));
    else {
        // Headings, flags and the cells of each row match by position, so a new column needs an
        // entry in all three.
        Text_Table t({"mode", "description", "rate", "frames", "bits", "channels"},
                     {true, false, true, true, true, false});
        int n = 0;
        for (const ZT_Rts::Mode* m : members<ZT_Rts::Mode>(d.modes))
            t.add({std::to_string(n++), m->description, std::to_string(m->rate),
                   std::to_string(m->frames), std::to_string(m->bits),
                   std::to_string(m->channels) + " " + channels_of(d)});
        t.print("  ");
    }
    // Without this the table would be printed with headings and no rows.
    if (!d.inputs.count) return;
    Text_Table t({"input", "format"});
    for (const ZT_Rts::Chan* c : members<ZT_Rts::Chan>(d.inputs))
        t.add({c->name, format_words(c->format)});
    t.print("  ");
}

// Unlike print_text, this has no early return: a device whose init failed keeps the same keys,
// with its error text and whatever its two lists hold, so that a reader of the JSON meets one
// shape.
std::string json_device(const Listed& l) {
    ZT_Rts& d = *l.device;
    std::string s = "{\"name\": " + json_text(d.name) +
                    ", \"error\": " + (l.init == ZT_OK ? std::string("null") : json_text(l.init)) +
                    ", \"modes\": [";
    int n = 0;
    // n is both the comma test and the index, so it is raised after the whole string is built, by
    // the comma operator at the end of the statement.
    for (const ZT_Rts::Mode* m : members<ZT_Rts::Mode>(d.modes))
        s += std::string(n ? ", " : "") + "{\"index\": " + std::to_string(n) +
             ", \"description\": " + json_text(m->description) +
             ", \"rate\": " + std::to_string(m->rate) +
             ", \"frames\": " + std::to_string(m->frames) +
             ", \"bits\": " + std::to_string(m->bits) +
             ", \"channels\": " + std::to_string(m->channels) +
             ", \"channels_of\": " + json_text(channels_of(d)) + "}",
            ++n;
    s += "], \"inputs\": [";
    // From here n only decides whether a comma goes first, and is read once per item, so it can be
    // raised inside the test.
    n = 0;
    for (const ZT_Rts::Chan* c : members<ZT_Rts::Chan>(d.inputs))
        s += std::string(n++ ? ", " : "") + "{\"name\": " + json_text(c->name) +
             ", \"format\": " + (c->format ? json_text(format_words(c->format)) : "null") +
             ", \"format_word\": " + std::to_string(c->format) + "}";
    return s + "]}";
}

// The reason shown when no device has a mode; empty when one has.
std::string none_usable(const std::vector<Listed>& listed, ZT_result failure) {
    // Three outcomes: no instance at all gives the back ends' reason, one usable device gives the
    // empty string, and devices without a usable mode give the general sentence.
    if (listed.empty()) return "no audio device found: " + no_device_reason(failure);
    for (const Listed& l : listed)
        if (l.usable()) return "";
    return "no audio device with a mode found";
}

} // namespace

int devices_main(int argc, char** argv) {
    // Comes before the back ends start, so that their reports during start and init already go to
    // standard error.
    report_to_stderr();
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        // The words are checked before anything is started, so these early returns leave no device
        // to release. A lone "-" counts as an unknown option too.
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (argv[i][0] == '-')
            return cli_unknown_option("devices", argv[i]);
        else
            return cli_usage_error("devices", std::string("unexpected argument '") + argv[i] + "'");
    }
    // Nothing streams here: the callback is never called.
    const ZT_result failure = start([] {});
    std::vector<Listed> listed;
    // Each instance is initialised once and listed even when that fails. The braces evaluate left
    // to right, and n below count() keeps at(n) from being null.
    for (int n = 0; n < count(); ++n)
        listed.push_back({at(n), at(n)->init()});
    // Reads the mode lists, so it runs before the exit() calls below.
    const std::string none = none_usable(listed, failure);
    // With an empty list the failure is already part of `none`. Otherwise it goes to standard
    // error, which keeps the JSON on standard output whole.
    if (failure && !listed.empty())
        std::fprintf(stderr, "varnel devices: a back end did not start: %s\n", failure);
    if (json) {
        std::string s = "{\"devices\": [";
        for (std::size_t k = 0; k < listed.size(); ++k)
            s += (k ? ", " : "") + json_device(listed[k]);
        // "none" is null when a device is usable; with nothing found the object has an empty
        // "devices" array and the reason here.
        s += "], \"none\": " + (none.empty() ? std::string("null") : json_text(none)) + "}";
        std::printf("%s\n", s.c_str());
    } else {
        for (std::size_t k = 0; k < listed.size(); ++k) {
            if (k) std::printf("\n");
            print_text(listed[k]);
        }
        // The blank line separates the reason from the devices above it, and is left out when
        // there are none.
        if (!none.empty()) std::printf("%s%s\n", listed.empty() ? "" : "\n", none.c_str());
    }
    // Puts the listing out before exit() runs, so that it precedes errors reported there even when
    // standard output is buffered into a pipe.
    std::fflush(stdout);
    int status = none.empty() ? 0 : cli_runtime_failure;
    // One failed exit() makes the status 1 although the listing was printed, and the loop still
    // goes on to the remaining devices.
    for (const Listed& l : listed)
        if (const ZT_result r = l.device->exit(); r != ZT_OK)
            status = cli_runtime_error("devices", std::string(l.device->name) + ": " + r);
    return status;
}
