// `varnel info`: what a host's plug-in scan sees, as text or as one JSON object; with
// --scan, the plug-ins under some folders (info_scan.cpp).
#include "Scan.h"
#include "Search.h"
#include "cli.h"
#include "host_commands.h"
#include "info_scan.h"
#include "text_out.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Handles the `info` command from its arguments to the printed result. info_main reads the options
// and then takes one of three ways: probing one module, scanning folders, or describing a single
// plug-in. For the last it finds a path, loads the module, fills a Vst2_Scan and hands it to
// print_json or print_text. The printing functions only read that record, and both lean on the
// rule that an unanswered property record holds empty defaults.
const char info_usage[] =
    "usage: varnel info [--plugin NAME|PATH] [--json]\n"
    "       varnel info --scan [DIR]... [--timeout SECONDS] [--json]\n"
    "  Prints what a host's scan sees of a VST 2.x plug-in: identity, flags, channels and\n"
    "  every parameter, with its properties when the plug-in gives them. With --scan, lists\n"
    "  every plug-in under the folders instead, each probed in a process of its own.\n"
    "  --plugin NAME|PATH  the plug-in: a path, or a name looked for in VST_PATH,\n"
    "                      LXVST_PATH, ~/.vst, /usr/local/lib/vst, /usr/lib/vst (default\n"
    "                      the built Varnel)\n"
    "  --scan [DIR]...     the folders to list, with their subfolders (default those above)\n"
    "  --timeout SECONDS   how long a probe may take before it is stopped (default 10)\n"
    "  --json              one JSON object instead of text\n";

namespace {

std::string json_properties(const Vst2_Scan::Properties& p) {
    // No record at all gives null, which a reader can tell from a record whose flags are all
    // clear.
    if (!p.answered) return "null";
    auto list = [](std::initializer_list<double> v) {
        std::string s = "[";
        // The string starts with its bracket, so a size above 1 means that a number is already
        // there and a comma is due.
        for (double x : v)
            s += (s.size() > 1 ? ", " : "") + json_number(x);
        return s + "]";
    };
    const VstInt32 f = p.flags;
    std::string s = "{\"long_name\": " + json_text(p.long_name) +
                    ", \"short_name\": " + json_text(p.short_name) +
                    ", \"flags\": " + std::to_string(f) +
                    ", \"switch\": " + (f & vst2_param_is_switch ? "true" : "false");
    // The numbers of a group count only when its flag is set. Without it the key stays and its
    // value is null, so each answered record has the same keys.
    s += ", \"integer_range\": " + (f & vst2_param_integer_range
                                        ? list({double(p.min_integer), double(p.max_integer)})
                                        : "null");
    s += ", \"steps\": " + (f & vst2_param_float_steps
                                ? list({double(p.step), double(p.small_step), double(p.large_step)})
                                : "null");
    s +=
        ", \"integer_steps\": " +
        (f & vst2_param_integer_steps ? list({double(p.step_integer), double(p.large_step_integer)})
                                      : "null");
    s += ", \"display_index\": " +
         (f & vst2_param_display_index ? std::to_string(p.display_index) : "null");
    // Needs no test of the flag: properties_of leaves 0 and an empty label when the plug-in gave
    // no category.
    s += ", \"category\": " + std::to_string(p.category) +
         ", \"category_label\": " + json_text(p.category_label) +
         ", \"category_size\": " + std::to_string(p.category_size) + "}";
    return s;
}

void print_json(const Vst2_Scan& s) {
    std::printf("{\"name\": %s, \"vendor\": %s, \"product\": %s, ", json_text(s.name).c_str(),
                json_text(s.vendor).c_str(), json_text(s.product).c_str());
    std::printf("\"vendor_version\": %d, \"vst_version\": %d, \"category\": %d, "
                "\"category_name\": %s, ",
                int(s.vendor_version), int(s.vst_version), int(s.category),
                json_text(vst2_category_name(s.category)).c_str());
    // The ID is printed as a signed number, so one whose top byte is 0x80 or more comes out
    // negative. The text form beside it shows the same four bytes.
    std::printf("\"unique_id\": %d, \"unique_id_text\": %s, \"flags\": %d, ", int(s.unique_id),
                json_text(s.unique_id_text()).c_str(), int(s.flags));
    std::printf("\"inputs\": %d, \"outputs\": %d, \"initial_delay\": %d, \"programs\": %d, ",
                int(s.inputs), int(s.outputs), int(s.initial_delay), int(s.programs));
    std::printf("\"parameters\": [");
    // Index 0 is the first entry, as vst2_scan numbers the parameters from 0 in order, so only the
    // later ones get a comma in front.
    for (const auto& p : s.parameters)
        std::printf("%s{\"index\": %d, \"name\": %s, \"label\": %s, \"display\": %s, "
                    "\"value\": %s, \"properties\": %s}",
                    p.index ? ", " : "", int(p.index), json_text(p.name).c_str(),
                    json_text(p.label).c_str(), json_text(p.display).c_str(),
                    json_number(p.value).c_str(), json_properties(p.properties).c_str());
    std::printf("]}\n");
}

// The parameters as a table; the properties' columns only when some parameter has them.
void print_parameters(const Vst2_Scan& s) {
    const bool props = s.has_properties();
    std::vector<std::string> header = {"index", "name", "label", "display", "value"};
    if (props) header.insert(header.end(), {"long name", "properties", "category"});
    // The flags cover the five fixed columns, with true for the two that hold numbers: index and
    // value. The optional columns have none.
    Text_Table t(header, {true, false, false, false, true});
    for (const auto& p : s.parameters) {
        char value[32];
        // A value of 0.5 shows as 0.500000. Anything too long for the buffer is cut, not written
        // past its end.
        std::snprintf(value, sizeof value, "%.6f", double(p.value));
        std::vector<std::string> row = {std::to_string(p.index), p.name, p.label, p.display, value};
        const Vst2_Scan::Properties& q = p.properties;
        if (props) {
            std::string category;
            // Categories count from 1, so 0 leaves the cell empty. Category 2 named "Filter" with
            // 4 parameters reads "2 Filter (4)".
            if (q.category > 0)
                category = std::to_string(q.category) + " " + q.category_label + " (" +
                           std::to_string(q.category_size) + ")";
            // These three cells must match the three added headings in number and order. A
            // parameter without a record gets them empty, so its row is as long as the others.
            row.insert(row.end(), {q.long_name, vst2_property_words(q), category});
        }
        t.add(std::move(row));
    }
    t.print("  ");
}

void print_text(const Vst2_Scan& s, const std::string& path) {
    std::printf("plug-in:        %s\n", path.c_str());
    std::printf("name:           %s\nvendor:         %s\nproduct:        %s\n", s.name.c_str(),
                s.vendor.c_str(), s.product.c_str());
    std::printf("vendor version: %d\nVST version:    %d\n", int(s.vendor_version),
                int(s.vst_version));
    std::printf("category:       %d (%s)\n", int(s.category), vst2_category_name(s.category));
    std::printf("unique ID:      %d '%s'\n", int(s.unique_id), s.unique_id_text().c_str());
    std::string names = s.flag_names();
    // flag_names ends each name with a blank, and the last one is dropped here. With no flag named
    // the string is empty, and pop_back must not be called on it.
    if (!names.empty()) names.pop_back();
    // Shown as unsigned hexadecimal with eight digits, so bits that have no name can still be
    // seen: 0x11 prints as 0x00000011.
    std::printf("flags:          0x%08x %s\n", unsigned(s.flags), names.c_str());
    std::printf("inputs:         %d\noutputs:        %d\ninitial delay:  %d\nprograms:       %d\n",
                int(s.inputs), int(s.outputs), int(s.initial_delay), int(s.programs));
    std::printf("parameters:     %zu\n", s.parameters.size());
    if (!s.parameters.empty()) print_parameters(s);
}

// The options of `varnel info`.
struct Info_Options {
    // Empty means that the default plug-in is used.
    std::string plugin;
    bool json = false, scan = false;
    std::vector<std::string> folders;
    double timeout = 10.0;
    // When this is set, info_main only probes that module and ignores the other options.
    std::string probe; // the child's module
};

// Reads the options; answers -1 when they are good, else the exit status of the mistake.
int read_options(int argc, char** argv, Info_Options& o) {
    // Order matters for folders: they are accepted once --scan has been read, and one given before
    // it is an unexpected argument.
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        // Checked in a branch ahead of those that take a value, so their ++i cannot step past the
        // last argument.
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(a, "--json"))
            o.json = true;
        else if (!std::strcmp(a, "--scan"))
            o.scan = true;
        else if ((!std::strcmp(a, "--plugin") || !std::strcmp(a, "--timeout") ||
                  !std::strcmp(a, "--probe")) &&
                 !has_value)
            return cli_needs_value("info", a);
        else if (!std::strcmp(a, "--plugin"))
            o.plugin = argv[++i];
        else if (!std::strcmp(a, "--probe"))
            o.probe = argv[++i];
        else if (!std::strcmp(a, "--timeout")) {
            char* end = nullptr;
            o.timeout = std::strtod(argv[++i], &end);
            // Text that is not wholly a number is refused. The range is written as a negated test
            // so that nan fails it too; 0 is refused and 86400 is accepted.
            if (end == argv[i] || *end || !(o.timeout > 0.0 && o.timeout <= 86400.0))
                return cli_usage_error("info", std::string("bad --timeout '") + argv[i] +
                                                   "': 0 to 86400 seconds");
        } else if (a[0] == '-')
            return cli_unknown_option("info", a);
        else if (o.scan)
            o.folders.push_back(a);
        else
            return cli_usage_error("info", std::string("unexpected argument '") + a + "'");
    }
    // Tested after the loop, so the clash is found whichever of the two options comes first.
    if (o.scan && !o.plugin.empty())
        return cli_usage_error("info", "--scan and --plugin cannot be given together");
    // Exit statuses are 0 or more, so -1 cannot be mistaken for one.
    return -1;
}

} // namespace

int info_main(int argc, char** argv) {
    Info_Options o;
    if (int status = read_options(argc, argv, o); status >= 0) return status;
    // Comes before the scan test, so a probe wins when both are given.
    if (!o.probe.empty()) return info_probe(o.probe);
    if (o.scan) return info_scan(o.folders, o.json, o.timeout);
    // `error` must be declared before `path`, because find_plugin writes its reason there while
    // `path` is being set up.
    std::string error,
        path = o.plugin.empty() ? default_plugin_path() : find_plugin(o.plugin, error);
    if (path.empty()) return cli_runtime_error("info", error);
    // A null result means that loading failed, and `error` then holds the text to show.
    auto plugin = Vst2_Plugin::load(path, error);
    if (!plugin) return cli_runtime_error("info", error);
    // Uses the default rate and block size of vst2_scan, 44100 and 512. The scan is complete
    // before any output, so both forms print from the same record.
    Vst2_Scan s = vst2_scan(*plugin);
    if (o.json)
        print_json(s);
    else
        print_text(s, path);
    return 0;
}
