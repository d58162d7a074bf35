// The folder scan of `varnel info` and the probe its children run.
#include "info_scan.h"

#include "Child.h"
#include "Plugin.h"
#include "Search.h"
#include "cli.h"
#include "text_out.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// One module as the scan saw it. `status` is "ok", or what went wrong: "crashed",
// "timed out", "no entry point", "no effect", "bad record", "not loadable", "failed".
struct Probe {
    // `error` stays empty for "crashed" and "timed out", where the status says it all; the JSON
    // then gives null.
    std::string path, status, error;
    // The identity fields below are filled only when `status` is "ok".
    std::string name, vendor;
    long unique_id = 0, inputs = 0, outputs = 0, category = 0;
};

// A field of the probe's line: tabs and line breaks would cut it.
std::string one_field(std::string s) {
    // Each break becomes one space: a name "A\tB" sent as it is would give the parent eight fields
    // instead of seven, and the whole line would be refused.
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::vector<std::string> split_tabs(const std::string& line) {
    // Starting with one part makes the count tabs plus one, so empty fields keep their place:
    // "vst2\t\tX" gives "vst2", "" and "X". Line ends are dropped wherever they stand.
    std::vector<std::string> parts(1);
    for (char c : line)
        if (c == '\t')
            parts.emplace_back();
        else if (c != '\n' && c != '\r')
            parts.back() += c;
    return parts;
}

// What a failed load's message says, as a status word.
std::string failure_status(const std::string& error) {
    // These phrases are matched anywhere in the message and must follow the wording of the load
    // errors; a reworded one falls through to "failed". The first match wins.
    static const struct {
        const char *text, *status;
    } kinds[] = {{"no VST 2.x entry", "no entry point"},
                 {"entry answered no effect", "no effect"},
                 {"not a usable VST 2.x plug-in", "bad record"},
                 {"not a loadable module", "not loadable"}};
    for (const auto& k : kinds)
        if (error.find(k.text) != std::string::npos) return k.status;
    return "failed";
}

// Runs this program again on one module and turns the way the child ended, then its output, into a
// record. The child's end is looked at first, so output from one that crashed is never parsed.
Probe probe(const std::string& path, double seconds) {
    Probe p{path, "ok", {}, {}, {}};
    Child_Result r = run_self({"info", "--probe", path}, seconds);
    if (r.how == Child_Result::crashed) return p.status = "crashed", p;
    if (r.how == Child_Result::timed_out) return p.status = "timed out", p;
    if (r.how == Child_Result::not_run) return p.status = "failed", p.error = r.err, p;
    std::vector<std::string> f = split_tabs(r.out);
    // Exit status 0 is not enough: text that reaches standard output before the line spoils the
    // tag, as "hi\nvst2" splits to a first field "hivst2".
    if (r.status != 0 || f.size() != 7 || f[0] != "vst2") {
        const std::string prefix = "varnel info: ";
        // Only the first line of standard error counts. "varnel info: entry answered no effect"
        // loses its prefix and gives the status "no effect".
        std::string why = r.err.substr(0, r.err.find('\n'));
        if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
        p.error = why.empty() ? "exit status " + std::to_string(r.status) : why;
        return p.status = failure_status(p.error), p;
    }
    p.name = f[1], p.vendor = f[2];
    p.unique_id = std::strtol(f[3].c_str(), nullptr, 10);
    p.inputs = std::strtol(f[4].c_str(), nullptr, 10);
    p.outputs = std::strtol(f[5].c_str(), nullptr, 10);
    p.category = std::strtol(f[6].c_str(), nullptr, 10);
    return p;
}

// The ID's low 32 bits as four characters, highest byte first, with a dot for what is not
// printable ASCII: 1094869860 is 0x41426364, shown as "ABcd".
std::string id_text(long id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char((std::uint32_t(id) >> shift) & 0xFF);
        s += c >= 0x20 && c < 0x7F ? c : '.';
    }
    return s;
}

void print_text(const std::vector<Probe>& probes) {
    Text_Table t({"name", "vendor", "unique ID", "ins/outs", "path"});
    int failed = 0;
    for (const Probe& p : probes) {
        if (p.status != "ok") {
            ++failed;
            t.add({"(" + p.status + ")", "", "", "", p.path});
            continue;
        }
        t.add({p.name, p.vendor, std::to_string(p.unique_id) + " '" + id_text(p.unique_id) + "'",
               std::to_string(p.inputs) + "/" + std::to_string(p.outputs), p.path});
    }
    t.print();
    // The first number includes the failures: five modules of which two crashed print "5 plug-ins,
    // 2 could not be probed".
    std::printf("%zu plug-ins, %d could not be probed\n", probes.size(), failed);
}

void print_json(const std::vector<Probe>& probes) {
    std::printf("{\"plugins\": [");
    // Empty before the first object and a comma after it, so no probes at all still give a valid
    // empty array.
    const char* gap = "";
    for (const Probe& p : probes) {
        std::printf("%s{\"path\": %s, \"status\": %s, ", gap, json_text(p.path).c_str(),
                    json_text(p.status).c_str());
        gap = ", ";
        if (p.status != "ok") {
            std::printf("\"error\": %s}", p.error.empty() ? "null" : json_text(p.error).c_str());
            continue;
        }
        std::printf("\"name\": %s, \"vendor\": %s, \"unique_id\": %ld, \"unique_id_text\": %s, ",
                    json_text(p.name).c_str(), json_text(p.vendor).c_str(), p.unique_id,
                    json_text(id_text(p.unique_id)).c_str());
        std::printf("\"inputs\": %ld, \"outputs\": %ld, \"category\": %ld}", p.inputs, p.outputs,
                    p.category);
    }
    std::printf("]}\n");
}

} // namespace

int info_scan(const std::vector<std::string>& folders, bool json, double seconds) {
    // All named folders are checked before the first probe, so a wrong one ends the command with
    // no partial listing. The default search path is not checked here.
    for (const std::string& f : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(f, ec))
            return cli_runtime_error("info", "not a folder: " + f);
    }
    std::vector<Probe> probes;
    // Probes run one after another and print nothing until the last is done: 20 hanging modules at
    // 5 seconds each take about 100 seconds.
    for (const std::string& path : plugin_files(folders.empty() ? plugin_search_path() : folders))
        probes.push_back(probe(path, seconds));
    if (json)
        print_json(probes);
    else
        print_text(probes);
    return 0;
}

int info_probe(const std::string& path) {
    child_setup();
    std::string error;
    auto plugin = Vst2_Plugin::load(path, error);
    if (!plugin) return cli_runtime_error("info", error);
    plugin->open();
    const AEffect& e = plugin->effect();
    // The order and number of these fields are a contract with `probe`, which reads them by
    // position; change both together.
    std::printf("vst2\t%s\t%s\t%ld\t%ld\t%ld\t%ld\n",
                one_field(plugin->text(effGetEffectName)).c_str(),
                one_field(plugin->text(effGetVendorString)).c_str(), long(e.uniqueID),
                long(e.numInputs), long(e.numOutputs), long(plugin->dispatch(effGetPlugCategory)));
    std::fflush(stdout);
    return 0;
}
