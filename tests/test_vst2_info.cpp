// `varnel info` run as a process: the parameter properties and categories it shows, its
// columns with UTF-8 texts, plug-ins found by name in the plug-in folders, and the folder
// scan, whose probes run in child processes so that a plug-in that crashes or hangs is
// reported and the listing goes on.
#include "cli_run.h"
#include "json_reader.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json_test::Json;
using json_test::parse_json;

const std::string modules = VARNEL_TEST_MODULES;

using cli_run::slurp;

// Splits at newlines and drops the last piece if it is empty, so a final newline adds no line:
// "a\nb\n" gives two lines, "a\n\n" gives "a" and an empty one, and empty text gives none. The
// line count in the scan test depends on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text)
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// The column at which `part` starts in `line`, counted in code points; -1 when absent.
long column_of(const std::string& line, const std::string& part) {
    const std::size_t at = line.find(part);
    if (at == std::string::npos) return -1;
    long n = 0;
    // UTF-8 continuation bytes are 10xxxxxx, so their top two bits are 2 and they aren't counted:
    // ö is C3 B6, where C3 >> 6 is 3 and counts, and B6 >> 6 is 2 and doesn't. "Größe" is thus 5
    // columns from 7 bytes. The cast keeps bytes above 7F from being negative where char is
    // signed.
    for (std::size_t i = 0; i < at; ++i)
        n += (static_cast<unsigned char>(line[i]) >> 6) != 2;
    return n;
}

// A folder of its own for each test; the program run with the environment given on top of
// this process's (HOME and the plug-in paths pointed into the folder unless a test says).
class Vst2Info : public cli_run::Folder_Test {
protected:
    // The base class must run first, since dir and at() are used right after it. The empty home
    // and the two empty paths hide whatever the user running the tests has set or installed under
    // them.
    void SetUp() override {
        Folder_Test::SetUp();
        fs::create_directories(dir / "home");
        env = {{"HOME", at("home")}, {"VST_PATH", ""}, {"LXVST_PATH", ""}};
    }
    // Puts a copy of module `name` at `place` under the folder, making its folders.
    void place(const std::string& name, const std::string& place) const {
        // Creates the folders above the target, so that tests can name deep places such as
        // "first/deep/er/test_gain.so" directly. The target's file name may differ from the
        // module's, which several tests use to pass one plug-in off as another.
        fs::create_directories((dir / place).parent_path());
        fs::copy_file(modules + "/" + name, dir / place, fs::copy_options::overwrite_existing);
    }

    // Takes env as it stands at the call, so a test may change it between two runs. The program is
    // a parameter because one test runs a copy of it from another place.
    Run run(const std::string& program, std::vector<std::string> args) const {
        Start start;
        start.env = env;
        return cli_run::run(program, std::move(args), dir, start);
    }
    Run varnel(std::vector<std::string> args) const { return run(VARNEL_PROGRAM, args); }

    // Variables for the child process only; this process's own environment isn't touched.
    // GoogleTest builds a new fixture for each test, so changes made in one don't reach the next.
    std::map<std::string, std::string> env;
};

} // namespace

// Without --plugin the program takes Varnel itself, so the numbers below are tied to its parameter
// list: adding, removing or moving a parameter means changing them.
TEST_F(Vst2Info, VarnelsPropertiesAreShownAndInJson) {
    Run j = varnel({"info", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    Json v = parse_json(j.out);
    EXPECT_EQ(v["category"].num, 1);
    EXPECT_EQ(v["category_name"].str, "effect");
    const Json& params = v["parameters"];
    // Fatal, because items 0 and 17 are read below.
    ASSERT_EQ(params.items.size(), 27u);
    EXPECT_EQ(params.items[0].keys(), (std::vector<std::string>{"index", "name", "label", "display",
                                                                "value", "properties"}));
    const Json& main = params.items[0]["properties"];
    // The full set of keys is there whatever the parameter supports; a property it doesn't have is
    // null, as integer_range is below, and not left out.
    EXPECT_EQ(main.keys(),
              (std::vector<std::string>{"long_name", "short_name", "flags", "switch",
                                        "integer_range", "steps", "integer_steps", "display_index",
                                        "category", "category_label", "category_size"}));
    EXPECT_EQ(main["long_name"].str, "Main switch");
    // The kind is checked as well as the number, because this reader gives a boolean's value
    // through num too, and 1 alone wouldn't tell true from the number 1.
    EXPECT_EQ(main["switch"].kind, Json::boolean);
    EXPECT_EQ(main["switch"].num, 1);
    EXPECT_EQ(main["integer_range"].kind, Json::null);
    EXPECT_EQ(main["category"].num, 1);
    EXPECT_EQ(main["category_label"].str, "Main");
    EXPECT_EQ(main["category_size"].num, 3);
    const Json& pan3 = params.items[17]["properties"];
    EXPECT_EQ(pan3["long_name"].str, "Voice 3 pan");
    EXPECT_EQ(pan3["short_name"].str, "V3 pan");
    EXPECT_EQ(pan3["switch"].num, 0);
    EXPECT_EQ(pan3["category_label"].str, "Voice 3");
    EXPECT_EQ(pan3["category_size"].num, 4);
    EXPECT_EQ(params.items[17]["label"].str, "L/R");

    Run t = varnel({"info"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("category:       1 (effect)\n"), std::string::npos) << t.out;
    const auto lines = lines_of(t.out);
    // Gives the first line that starts with the text, or an empty string if there is none, which
    // the check on the header catches before its columns are used.
    auto row = [&lines](const std::string& start) {
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0) return l;
        return std::string();
    };
    const std::string header = row("  index");
    ASSERT_NE(header, "") << t.out;
    for (const char* column : {"long name", "properties", "category"})
        EXPECT_NE(header.find(column), std::string::npos) << header;
    // Indexes are right-aligned in seven columns, the width of "  index", with two spaces after
    // them. Those spaces belong to the search text, so the whole index must match.
    const std::string main_row = row("      0  "), pan_row = row("     17  ");
    for (const char* part : {"Main switch", "switch", "1 Main (3)"})
        EXPECT_NE(main_row.find(part), std::string::npos) << part << " in " << main_row;
    for (const char* part : {"Voice 3 pan", "4 Voice 3 (4)"})
        EXPECT_NE(pan_row.find(part), std::string::npos) << part << " in " << pan_row;
    // Compares the start of a cell with the start of its heading, so the columns may change width
    // without a change here.
    EXPECT_EQ(column_of(main_row, "Main switch"), column_of(header, "long name"));
    EXPECT_EQ(column_of(pan_row, "Voice 3 pan"), column_of(header, "long name"));
}

// A plug-in with UTF-8 texts and every kind of property: the columns stay aligned in
// characters, each flag is shown, and the category has its name.
TEST_F(Vst2Info, UnicodeTextsKeepTheColumnsAndEveryPropertyIsShown) {
    const std::string props = modules + "/test_props.so";
    Run t = varnel({"info", "--plugin", props});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("category:       11 (generator)\n"), std::string::npos) << t.out;
    const auto lines = lines_of(t.out);
    // Only the table's lines are indented by two spaces; the "name: value" lines above it start at
    // column 0. Four lines are the header and three parameters.
    std::vector<std::string> table;
    for (const auto& l : lines)
        if (l.rfind("  ", 0) == 0) table.push_back(l);
    ASSERT_EQ(table.size(), 4u) << t.out;
    // Every row's cells start where the header's do.
    const std::vector<std::vector<std::string>> cells = {
        {"Größe", "µs", "1", "0.500000", "Größe des Fensters", "int 0..10 int-steps 1/5 shown 2",
         "1 Übersicht (2)"},
        {"日本", "", "äöü", "1.000000", "Schalter", "switch steps 0.5/0.25/1", ""},
        {"Ton", "", "1", "0.000000", "", "", ""}};
    // In the same order as the cells of each row above, as both are indexed by c.
    const std::vector<std::string> heads = {"name",      "label",      "display", "value",
                                            "long name", "properties", "category"};
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < heads.size(); ++c) {
            // Searching for an empty text would succeed at column 0 and compare a meaningless
            // position.
            if (cells[r][c].empty()) continue;
            long want = column_of(table[0], heads[c]);
            // A right-aligned cell starts earlier than its heading by the difference in length:
            // "0.500000" has 8 characters and "value" 5, so it starts 3 columns to the left. The
            // sizes are made signed first, since 5 - 8 in std::size_t would wrap. Byte lengths
            // will do because the numbers and the heading are ASCII.
            if (heads[c] == "value") // aligned right
                want += long(heads[c].size()) - long(cells[r][c].size());
            // column_of finds the first match in the line, so a cell's text must not occur earlier
            // in its row. The display "1" works because it stands in the rows with index 0 and 2,
            // not in the one with index 1.
            EXPECT_EQ(column_of(table[r + 1], cells[r][c]), want) << cells[r][c] << " in\n"
                                                                  << table[0] << "\n"
                                                                  << table[r + 1];
        }

    Run j = varnel({"info", "--json", "--plugin", props});
    ASSERT_EQ(j.status, 0) << j.err;
    Json v = parse_json(j.out);
    EXPECT_EQ(v["category_name"].str, "generator");
    EXPECT_EQ(v["vendor"].str, "Tëst vendor");
    const Json& params = v["parameters"];
    ASSERT_EQ(params.items.size(), 3u);
    const Json& p0 = params.items[0]["properties"];
    EXPECT_EQ(params.items[0]["name"].str, "Größe");
    EXPECT_EQ(p0["long_name"].str, "Größe des Fensters");
    // The sum is 58: integer range, integer steps, display index and display category. The JSON
    // keeps the raw bits, while the table spells out what they switch on.
    EXPECT_EQ(p0["flags"].num, 2 | 8 | 16 | 32);
    // Two entries, lowest and highest, for the table's "int 0..10"; the size is checked first
    // because the next line indexes the second.
    ASSERT_EQ(p0["integer_range"].items.size(), 2u);
    EXPECT_EQ(p0["integer_range"].items[1].num, 10);
    ASSERT_EQ(p0["integer_steps"].items.size(), 2u);
    EXPECT_EQ(p0["integer_steps"].items[1].num, 5);
    EXPECT_EQ(p0["display_index"].num, 2);
    // The flags leave out the float steps, so the key holds null and not an array of zeros.
    EXPECT_EQ(p0["steps"].kind, Json::null);
    EXPECT_EQ(p0["category_label"].str, "Übersicht");
    const Json& p1 = params.items[1]["properties"];
    EXPECT_EQ(p1["switch"].num, 1);
    // The three steps come in the order the table shows them, 0.5/0.25/1, so the 0.25 is the
    // second.
    ASSERT_EQ(p1["steps"].items.size(), 3u);
    EXPECT_EQ(p1["steps"].items[1].num, 0.25);
    // Having no category is the number 0, and an empty cell in the table, whereas having no
    // display index is null.
    EXPECT_EQ(p1["category"].num, 0);
    EXPECT_EQ(p1["display_index"].kind, Json::null);
    // The third parameter has no properties at all, so the whole object is null and its last three
    // cells in the table are empty.
    EXPECT_EQ(params.items[2]["properties"].kind, Json::null);
}

TEST_F(Vst2Info, EveryCategoryHasItsName) {
    // The plug-ins on this machine answer these; the names come from the program's table.
    const std::map<std::string, std::string> installed = {
        {"/usr/lib/vst/MaPitchshift-vst.so", "1 (effect)"},
        {"/usr/lib/vst/Kars-vst.so", "2 (instrument)"},
        {"/usr/lib/vst/lsp-plugins/spectrum-analyzer-x1.so", "3 (analysis)"},
        {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "4 (mastering)"},
        {"/usr/lib/vst/lsp-plugins/comp-delay-mono.so", "6 (room effect)"}};
    // lsp's modules leak what they allocate: LeakSanitizer is not to judge them.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    // Counts the plug-ins that were found, so that a machine with none of them reports a skipped
    // test and not a pass that checked nothing.
    int seen = 0;
    for (const auto& [path, category] : installed) {
        // Any one plug-in may be missing; the others are still checked.
        if (!fs::exists(path)) continue;
        ++seen;
        Run t = varnel({"info", "--plugin", path});
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_NE(t.out.find("category:       " + category + "\n"), std::string::npos)
            << path << ":\n"
            << t.out;
    }
    if (!seen) GTEST_SKIP() << "none of Debian's plug-ins is installed";
}

TEST_F(Vst2Info, PluginsAreFoundByNameInThePluginFolders) {
    // The same file name is placed in two search folders, and the last copy gets a name unlike the
    // plug-in's own, which shows that the lookup goes by file name.
    place("test_gain.so", "first/deep/er/test_gain.so");
    place("test_props.so", "second/sub/test_props.so");
    place("test_gain_main.so", "second/test_gain.so"); // shallower than first/deep/er
    place("test_props.so", "home/.vst/Home Props.so");
    // The first of the two folders doesn't exist and must be passed over without an error.
    env["VST_PATH"] = at("none") + ":" + at("first");
    env["LXVST_PATH"] = at("second");
    struct Case {
        const char* name;
        const char* found; // the plug-in's name as info shows it
    } cases[] = {
        {"test_gain", "Test Gain"}, // VST_PATH first, however deep
        {"test_gain.so", "Test Gain"},
        {"test_props", "Test Props"}, // then LXVST_PATH
        {"Home Props", "Test Props"}, // then ~/.vst
    };
    for (const Case& c : cases) {
        Run r = varnel({"info", "--json", "--plugin", c.name});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(parse_json(r.out)["name"].str, c.found) << c.name;
    }
    // The JSON name can't tell which copy was taken, as test_gain.so and test_gain_main.so both
    // call themselves "Test Gain". The path line can.
    Run t = varnel({"info", "--plugin", "test_gain"});
    EXPECT_NE(t.out.find("plug-in:        " + at("first/deep/er/test_gain.so") + "\n"),
              std::string::npos)
        << t.out;
    // A path is taken as it is, even when a folder holds a module of that name.
    Run p = varnel({"info", "--plugin", at("second/test_gain.so")});
    EXPECT_NE(p.out.find("plug-in:        " + at("second/test_gain.so") + "\n"), std::string::npos)
        << p.out;

    Run missing = varnel({"info", "--plugin", "test_nothing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    // The folders are listed in search order, and the one in VST_PATH that doesn't exist isn't
    // among them.
    EXPECT_NE(missing.err.find("varnel info: no plug-in named 'test_nothing' in " + at("first") +
                               ", " + at("second") + ", " + at("home/.vst")),
              std::string::npos)
        << missing.err;
}

// Without --plugin, a program that has no Varnel beside it takes the one in the plug-in
// folders before the build tree's.
TEST_F(Vst2Info, TheDefaultPluginIsFoundInThePluginFolders) {
    // The copy stands alone in the test's folder, so the program finds no plug-in beside itself
    // and has to search.
    fs::copy_file(VARNEL_PROGRAM, dir / "varnel");
    fs::permissions(dir / "varnel", fs::perms::owner_all);
    // The test plug-in poses as varnel.so, so the name shown tells where the module came from:
    // "Test Gain" from the plug-in folder, "Varnel" from the build tree.
    place("test_gain.so", "plugins/varnel.so");
    env["VST_PATH"] = at("plugins");
    Run r = run(at("varnel"), {"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("name:           Test Gain\n"), std::string::npos) << r.out;
    // With the folder no longer on the path, the same program must fall back to the build tree.
    env["VST_PATH"] = "";
    Run build = run(at("varnel"), {"info"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_NE(build.out.find("name:           Varnel\n"), std::string::npos) << build.out;
}

// One folder holds two working plug-ins and one module for each way a probe can fail. The JSON run
// checks each status by path, and the text run checks the alignment and the totals.
TEST_F(Vst2Info, TheScanListsEveryPluginAndSurvivesTheBadOnes) {
    place("test_gain.so", "scan/test_gain.so");
    place("test_props.so", "scan/more/test_props.so");
    place("crash_entry.so", "scan/crash_entry.so");
    place("hang_entry.so", "scan/more/hang_entry.so");
    place("no_entry.so", "scan/no_entry.so");
    place("null_entry.so", "scan/null_entry.so");
    // Has no module suffix, so it must not be listed at all; text.so has one, so it must be listed
    // as not loadable.
    std::ofstream(at("scan/readme.txt")) << "not a module\n";
    std::ofstream(at("scan/text.so")) << "not a module either\n";
    // Keyed by the path relative to the scanned folder. Its size is also the number of plug-ins
    // expected, so a module added above needs its entry here.
    const std::map<std::string, std::string> statuses = {{"test_gain.so", "ok"},
                                                         {"more/test_props.so", "ok"},
                                                         {"crash_entry.so", "crashed"},
                                                         {"more/hang_entry.so", "timed out"},
                                                         {"no_entry.so", "no entry point"},
                                                         {"null_entry.so", "no effect"},
                                                         {"text.so", "not loadable"}};

    // The short timeout limits the wait for hang_entry.so, which is met in both runs. The exit
    // status is still 0: a plug-in that fails its probe is a result of the scan, not a failure of
    // it.
    Run j = varnel({"info", "--scan", at("scan"), "--timeout", "1", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    Json v = parse_json(j.out);
    const Json& list = v["plugins"];
    ASSERT_EQ(list.items.size(), statuses.size()) << j.out;
    for (const Json& p : list.items) {
        const std::string rel = fs::relative(p["path"].str, at("scan")).string();
        // Checked before at() below, which would throw for a path that isn't in the map.
        ASSERT_TRUE(statuses.count(rel)) << rel;
        EXPECT_EQ(p["status"].str, statuses.at(rel)) << rel << ": " << p["error"].str;
    }
    const Json& first = list.items[0]; // the folder's files first, sorted by path
    EXPECT_EQ(fs::relative(first["path"].str, at("scan")).string(), "crash_entry.so");
    for (const Json& p : list.items)
        if (p["status"].str == "ok" && p["name"].str == "Test Gain") {
            EXPECT_EQ(p["vendor"].str, "Varnel tests");
            EXPECT_EQ(p["unique_id"].num, 0x5674476E);
            EXPECT_EQ(p["unique_id_text"].str, "VtGn");
            EXPECT_EQ(p["inputs"].num, 1);
            EXPECT_EQ(p["outputs"].num, 2);
        }

    Run t = varnel({"info", "--scan", at("scan"), "--timeout", "1"});
    ASSERT_EQ(t.status, 0) << t.err;
    const auto lines = lines_of(t.out);
    // One line for each plug-in, plus the header and the line of totals.
    ASSERT_EQ(lines.size(), statuses.size() + 2) << t.out;
    EXPECT_EQ(lines[0].rfind("name", 0), 0u) << lines[0];
    const long path_column = column_of(lines[0], "path");
    // Greater than 0 covers two faults: -1 means the heading is absent, and 0 is the place of
    // "name".
    for (const char* part : {"vendor", "unique ID", "ins/outs"})
        EXPECT_GT(column_of(lines[0], part), 0) << part;
    // Leaves out the header and the totals. The path must start in its column on failed rows too,
    // where the plug-in gave no name, vendor or ID.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(column_of(lines[i], at("scan")), path_column) << lines[i];
    EXPECT_NE(t.out.find("Test Gain"), std::string::npos);
    EXPECT_NE(t.out.find("1450461038 'VtGn'"), std::string::npos);
    EXPECT_NE(t.out.find("(crashed)"), std::string::npos);
    EXPECT_NE(t.out.find("(timed out)"), std::string::npos);
    // Only the two with status "ok" were probed, which leaves 5 of 7.
    EXPECT_EQ(lines.back(), "7 plug-ins, 5 could not be probed");
}

TEST_F(Vst2Info, TheScanSearchesThePluginFoldersByDefault) {
    place("test_gain.so", "a/test_gain.so");
    place("test_props.so", "home/.vst/test_props.so");
    env["VST_PATH"] = at("a");
    // The folder after --scan may be left out; the option that follows isn't taken for one.
    Run j = varnel({"info", "--scan", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    std::vector<std::string> names;
    // Kept in a variable because the loop below refers to the items inside it; a temporary could
    // be gone before the first pass.
    const Json v = parse_json(j.out);
    for (const Json& p : v["plugins"].items)
        if (p["path"].str.rfind(dir.string(), 0) == 0) names.push_back(p["name"].str);
    EXPECT_EQ(names, (std::vector<std::string>{"Test Gain", "Test Props"}));

    // A folder that doesn't exist is a failure of the run, status 1; a bad value, a missing one
    // and two options that exclude each other are usage errors, status 2.
    struct Case {
        std::vector<std::string> args;
        const char* message;
        int status;
    } cases[] = {
        {{"--scan", at("none")}, "varnel info: not a folder: ", 1},
        {{"--scan", "--timeout", "0"}, "varnel info: bad --timeout '0'", 2},
        {{"--scan", "--timeout"}, "varnel info: --timeout needs a value", 2},
        {{"--scan", "--plugin", "x"}, "cannot be given together", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Run r = varnel(args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Errors go to the error stream alone, so a reader of the listing or the JSON never gets
        // half a result.
        EXPECT_EQ(r.out, "") << c.message;
    }
}
