// The file dialog: what it asks the system for, the path it keeps between calls, and how it
// treats what the user chose. The system dialogs are answered through the test hook; on
// Linux the dialog programs are fake scripts on PATH that record how they were run.
#include "support.h"

#include "Dlg.h"
#include "Win_Mem.h"
#include "ZT_system.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char preset_filter[] = "Preset file (*.zelk)\0*.zelk\0";

// Answers every dialog with `answer` (written into the buffer, even for a cancel) and
// records what each call found.
struct Answering_Hook {
    struct Call {
        bool save;
        std::string pathBefore;
        const char* buffer;
        std::size_t capacity;
    };
    static inline std::vector<Call> calls;
    static inline std::string answer;
    static inline bool accept = true;

    Answering_Hook() {
        calls.clear();
        ZT_set_file_dialog_hook(hook);
    }
    ~Answering_Hook() { ZT_set_file_dialog_hook(nullptr); }
    void next(const std::string& a, bool ok) {
        answer = a;
        accept = ok;
    }
    static bool hook(bool save, const void*, char* path, std::size_t capacity) {
        calls.push_back({save, path, path, capacity});
        std::snprintf(path, capacity, "%s", answer.c_str());
        return accept;
    }
};

} // namespace

TEST(FileDialog, LastPathIsOfferedAgainAndCancelKeepsTheBuffer) {
    Answering_Hook h;
    ZT_Win_Mem window(400, 296);
    ZT_Dlg_File dlg(nullptr, preset_filter);
    dlg.owner = &window;
    EXPECT_EQ(dlg.filter, preset_filter);

    h.next("presets/a.zelk", true);
    EXPECT_EQ(dlg.open(), dlg.path);
    h.next("presets/b.bin", true);
    const char* saved = dlg.save();
    ASSERT_EQ(saved, dlg.path);
    EXPECT_STREQ(saved, "presets/b.bin");
    h.next("presets/half-typed", false);
    EXPECT_EQ(dlg.open(), nullptr);
    EXPECT_STREQ(dlg.path, "presets/half-typed");
    h.next("", false);
    EXPECT_EQ(dlg.save(), nullptr);

    const std::vector<std::pair<bool, std::string>> seen = {
        {false, ""},
        {true, "presets/a.zelk"},
        {false, "presets/b.bin"},
        {true, "presets/half-typed"},
    };
    ASSERT_EQ(h.calls.size(), seen.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.calls[i].save, seen[i].first);
        EXPECT_EQ(h.calls[i].pathBefore, seen[i].second);
        EXPECT_EQ(h.calls[i].buffer, dlg.path);
        EXPECT_EQ(h.calls[i].capacity, 4096u);
    }
}

#if defined(_WIN32)
// ---- Windows: the request block handed to the common dialogs ----

#include "win_win32.h"

#include <thread>
#include <windows.h>

#include <commdlg.h>

namespace {

// A top-level window standing in for the host's.
struct Host {
    HWND hwnd = nullptr;
    Host() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VarnelDlgTestHost";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "VarnelDlgTestHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                               296, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~Host() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

// Keeps a copy of the request of every call and answers with a cancel.
struct Request_Hook {
    static inline std::vector<OPENFILENAMEA> seen;
    Request_Hook() {
        seen.clear();
        ZT_set_file_dialog_hook(hook);
    }
    ~Request_Hook() { ZT_set_file_dialog_hook(nullptr); }
    static bool hook(bool, const void* request, char*, std::size_t) {
        seen.push_back(*static_cast<const OPENFILENAMEA*>(request));
        return false;
    }
};

OPENFILENAMEA& request_of(ZT_Dlg_File& dlg) {
    return *reinterpret_cast<OPENFILENAMEA*>(dlg.request);
}

} // namespace

TEST(FileDialogWin32, RequestAsBuiltAndFlagsPerCall) {
    Host host;
    ASSERT_NE(host.hwnd, nullptr);
    ZT_Win_Win32 window(400, 296);
    ASSERT_EQ(window.hwnd(host.hwnd), host.hwnd);
    Request_Hook h;
    ZT_Dlg_File dlg(nullptr, preset_filter);
    dlg.owner = &window;
    EXPECT_EQ(dlg.open(), nullptr);
    // What the dialog leaves in the request is offered again, not reset.
    request_of(dlg).nFilterIndex = 1;
    EXPECT_EQ(dlg.save(), nullptr);

    ASSERT_EQ(h.seen.size(), 2u);
    static_assert(sizeof(OPENFILENAMEA) == (sizeof(void*) == 4 ? 88 : 152));
    for (const OPENFILENAMEA& r : h.seen) {
        EXPECT_EQ(r.lStructSize, sizeof(OPENFILENAMEA));
        EXPECT_EQ(r.hwndOwner, host.hwnd); // the host's window, not the editor's child
        EXPECT_NE(r.hwndOwner, window.handle);
        EXPECT_EQ(r.hInstance, GetModuleHandleA(nullptr));
        EXPECT_EQ(r.lpstrFilter, preset_filter);
        EXPECT_EQ(r.lpstrCustomFilter, nullptr);
        EXPECT_EQ(r.nMaxCustFilter, 0u);
        EXPECT_EQ(r.lpstrFile, dlg.path);
        EXPECT_EQ(r.nMaxFile, 4096u);
        EXPECT_EQ(r.lpstrFileTitle, nullptr);
        EXPECT_EQ(r.nMaxFileTitle, 0u);
        EXPECT_STREQ(r.lpstrInitialDir, ".");
        EXPECT_STREQ(r.lpstrTitle, "File preset");
        EXPECT_EQ(r.nFileOffset, 0u);
        EXPECT_EQ(r.nFileExtension, 0u);
        EXPECT_STREQ(r.lpstrDefExt, "bin");
        EXPECT_EQ(r.lCustData, 0);
        EXPECT_EQ(r.lpfnHook, nullptr);
        EXPECT_EQ(r.lpTemplateName, nullptr);
        EXPECT_EQ(r.pvReserved, nullptr);
        EXPECT_EQ(r.dwReserved, 0u);
        EXPECT_EQ(r.FlagsEx, 0u);
    }
    EXPECT_EQ(h.seen[0].Flags, DWORD(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
    EXPECT_EQ(h.seen[0].nFilterIndex, 0u);
    EXPECT_EQ(h.seen[1].Flags, DWORD(OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));
    EXPECT_EQ(h.seen[1].nFilterIndex, 1u);
}

// Without a host window to own it (no owner, a hidden editor, an in-memory window) the
// dialog has no owner.
TEST(FileDialogWin32, NoHostWindowMeansNoOwner) {
    ZT_Win_Win32 hidden(400, 296);
    ZT_Win_Mem memory(400, 296);
    Request_Hook h;
    for (ZT_Win* owner : {static_cast<ZT_Win*>(nullptr), static_cast<ZT_Win*>(&hidden),
                          static_cast<ZT_Win*>(&memory)}) {
        ZT_Dlg_File dlg(owner, preset_filter);
        dlg.open();
    }
    ASSERT_EQ(h.seen.size(), 3u);
    for (const OPENFILENAMEA& r : h.seen)
        EXPECT_EQ(r.hwndOwner, nullptr);
}

// Without the hook the system's dialog shows, through comdlg32 loaded only then (a plug-in
// that imports it loads the print spooler at every load). The dialog is cancelled as a user
// cancels it, by a thread that waits for its window.
TEST(FileDialogWin32, SystemDialogLoadsTheCommonDialogsWhenFirstShown) {
    ASSERT_EQ(GetModuleHandleA("comdlg32.dll"), nullptr);
    ZT_Dlg_File dlg(nullptr, preset_filter);
    bool shown = false;
    std::thread user([&shown] {
        for (int wait = 0; wait < 1000 && !shown; ++wait) {
            if (HWND d = FindWindowA(nullptr, "File preset")) {
                shown = true;
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }
            Sleep(10);
        }
    });
    EXPECT_EQ(dlg.open(), nullptr);
    user.join();
    EXPECT_TRUE(shown);
    EXPECT_NE(GetModuleHandleA("comdlg32.dll"), nullptr);
}

#else
// ---- Linux: zenity and kdialog, as fake scripts that record how they were run ----

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A temporary directory that is the whole PATH and the current directory. Each fake program
// appends its script path and arguments, one a line and closed by "--end--", to argv.log,
// prints the text of `answer` and ends with the status in `status`; asked a question, it
// ends with the status in `confirm` instead.
class Fake_Dialogs : public testing::Test {
protected:
    fs::path dir;
    std::string oldPath;
    fs::path oldCwd;

    void SetUp() override {
        char tmpl[] = "/tmp/zt-dlg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const char* p = std::getenv("PATH");
        oldPath = p ? p : "";
        oldCwd = fs::current_path();
        setenv("PATH", dir.c_str(), 1);
        fs::current_path(dir);
        answer("", 0);
        write("confirm", "0");
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    void install(const std::string& name, fs::perms mode = fs::perms(0755)) {
        write(name, "#!/bin/sh\n"
                    "d='" +
                        dir.string() +
                        "'\n"
                        "{ printf '%s\\n' \"$0\"; for a; do printf '%s\\n' \"$a\"; done;"
                        " printf '%s\\n' --end--; } >> \"$d/argv.log\"\n"
                        "for a; do case $a in --question|--warningyesno)"
                        " exit \"$(/bin/cat \"$d/confirm\")\";; esac; done\n"
                        "/bin/cat \"$d/answer\"\n"
                        "exit \"$(/bin/cat \"$d/status\")\"\n");
        fs::permissions(dir / name, mode);
    }
    void answer(const std::string& text, int status) {
        write("answer", text);
        write("status", std::to_string(status));
    }
    // Every run so far: the program's path, then its arguments.
    std::vector<std::vector<std::string>> runs() {
        std::ifstream in(dir / "argv.log");
        std::vector<std::vector<std::string>> out(1);
        for (std::string line; std::getline(in, line);) {
            if (line == "--end--")
                out.emplace_back();
            else
                out.back().push_back(line);
        }
        out.pop_back();
        return out;
    }
    std::string cwd() const { return dir.string(); }
};

using Args = std::vector<std::string>;

const std::string odd_path = "/tmp/my presets/it's \"odd\" $(touch pwned) `touch pwned2`.zelk";

TEST_F(Fake_Dialogs, ZenityIsRunWithoutAShellAndOffersTheLastPath) {
    install("zenity");
    install("kdialog"); // zenity comes first
    Report_Capture reports;
    ZT_Dlg_File dlg(nullptr, preset_filter);
    answer(odd_path + "\n", 0);
    const char* p = dlg.open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, odd_path);
    answer("/tmp/out.zelk\n", 0);
    EXPECT_STREQ(dlg.save(), "/tmp/out.zelk");

    const std::string zenity = (dir / "zenity").string();
    const std::string filter = "--file-filter=Preset file (*.zelk) | *.zelk";
    EXPECT_EQ(runs(), (std::vector<Args>{
                          {zenity, "--file-selection", "--title=File preset", filter,
                           "--filename=" + cwd() + "/"},
                          {zenity, "--file-selection", "--save", "--confirm-overwrite",
                           "--title=File preset", filter, "--filename=" + odd_path},
                      }));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));
    EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(Fake_Dialogs, KdialogWhenNoZenityAndFiltersOfSeveralPatterns) {
    install("zenity", fs::perms(0644)); // not executable: not a program
    install("kdialog");
    const char filter[] = "Presets\0*.zelk;*.bin\0All files\0*\0";
    ZT_Dlg_File dlg(nullptr, filter);
    std::strcpy(dlg.path, "presets/last.zelk"); // a relative last path starts from here
    answer(odd_path + "\n", 0);
    EXPECT_EQ(dlg.open(), odd_path);
    answer("/tmp/out.zelk\n", 0);
    EXPECT_STREQ(dlg.save(), "/tmp/out.zelk");

    const std::string kdialog = (dir / "kdialog").string();
    const std::vector<Args> kd = runs();
    ASSERT_EQ(kd.size(), 2u);
    // The filter list has a newline between its filters, so it spans two logged lines.
    EXPECT_EQ(kd[0], (Args{kdialog, "--title", "File preset", "--getopenfilename",
                           cwd() + "/presets/last.zelk", "*.zelk *.bin|Presets", "*|All files"}));
    EXPECT_EQ(kd[1], (Args{kdialog, "--title", "File preset", "--getsavefilename", odd_path,
                           "*.zelk *.bin|Presets", "*|All files"}));

    // The same filter for zenity: one option per filter.
    fs::permissions(dir / "zenity", fs::perms(0755));
    dlg.open();
    const std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2][3], "--file-filter=Presets | *.zelk *.bin");
    EXPECT_EQ(all[2][4], "--file-filter=All files | *");
}

// What the program printed and how it ended, against what the dialog answers; a failure
// leaves the last path as it was, and only a success replaces it.
TEST_F(Fake_Dialogs, AnswersOfTheProgram) {
    install("zenity");
    // Paths of 4095 characters (the most the buffer holds) and one more; names that just fit
    // with ".bin" and one character more.
    const std::string longest = "/" + std::string(4094, 'p'), too_long = longest + "p";
    const std::string fits_bin = "/" + std::string(4090, 'n'), too_long_for_bin = fits_bin + "n";
    const std::string kept = "/last/kept.zelk";
    struct Case {
        const char* what;
        bool save;
        std::string printed;
        int status;
        std::string path; // the path afterwards; the dialog answers it, or null if it is kept
    } cases[] = {
        {"chosen", false, "/a/b.zelk\n", 0, "/a/b.zelk"},
        {"without newline", false, "/a/b.zelk", 0, "/a/b.zelk"},
        {"cancel", false, "", 1, kept},
        {"cancel that printed", true, "/a/b\n", 1, kept},
        {"program failure", false, "/a/b.zelk\n", 5, kept},
        {"empty answer", false, "\n", 0, kept},
        {"nothing printed", true, "", 0, kept},
        {"zero byte inside", false, std::string("/a\0b.zelk\n", 10), 0, kept},
        {"longest path", false, longest + "\n", 0, longest},
        {"path longer than the buffer", false, too_long + "\n", 0, kept},
        {"more than the buffer holds", false, too_long + "p\n", 0, kept},
        {"far more", false, std::string(20000, 'x') + "\n", 0, kept},
        {"save gets the default extension", true, "/a.d/preset\n", 0, "/a.d/preset.bin"},
        {"save keeps its extension", true, "/a/preset.zelk\n", 0, "/a/preset.zelk"},
        {"open adds no extension", false, "/a/preset\n", 0, "/a/preset"},
        {"extension just fits", true, fits_bin + "\n", 0, fits_bin + ".bin"},
        {"no room for the extension", true, too_long_for_bin + "\n", 0, kept},
    };
    Report_Capture reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZT_Dlg_File dlg(nullptr, preset_filter);
        std::strcpy(dlg.path, kept.c_str());
        answer(c.printed, c.status);
        const char* r = c.save ? dlg.save() : dlg.open();
        EXPECT_EQ(r, c.path == kept ? nullptr : dlg.path);
        EXPECT_EQ(std::string(dlg.path), c.path);
    }
    EXPECT_TRUE(reports.boxes.empty()); // neither cancel nor failure is reported
}

// The extension makes the typed name another file, which is not replaced unasked.
TEST_F(Fake_Dialogs, NameWithDefaultExtensionIsReplacedOnlyWhenConfirmed) {
    install("zenity");
    write("preset.bin", "old");
    ZT_Dlg_File dlg(nullptr, preset_filter);
    const std::string typed = cwd() + "/preset", replaced = typed + ".bin";

    answer(typed + "\n", 0);
    write("confirm", "1");
    EXPECT_EQ(dlg.save(), nullptr);
    EXPECT_STREQ(dlg.path, "");
    write("confirm", "0");
    EXPECT_EQ(dlg.save(), replaced);

    const std::vector<Args> r = runs();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1],
              (Args{(dir / "zenity").string(), "--question", "--no-markup", "--title=File preset",
                    "--text=" + replaced + " already exists. Replace it?"}));
    EXPECT_EQ(r[3], r[1]);
}

TEST_F(Fake_Dialogs, NoDialogProgramIsReported) {
    struct Case {
        const char* what;
        const char* zenity; // the file named zenity, or null for none
        const char* text;   // the report
    } cases[] = {
        {"none installed", nullptr, "No file dialog: install zenity or kdialog."},
        {"only a directory of that name", "dir", "No file dialog: install zenity or kdialog."},
        {"not a program", "junk", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "zenity");
        if (c.zenity && std::string(c.zenity) == "dir") fs::create_directory(dir / "zenity");
        if (c.zenity && std::string(c.zenity) == "junk") {
            write("zenity", "\x7f"
                            "ELF garbage");
            fs::permissions(dir / "zenity", fs::perms(0755));
        }
        Report_Capture reports;
        ZT_Dlg_File dlg(nullptr, preset_filter);
        EXPECT_EQ(dlg.open(), nullptr);
        ASSERT_EQ(reports.boxes.size(), 1u);
        EXPECT_EQ(reports.boxes[0].caption, "Error");
        const std::string expected =
            c.text ? c.text : "No file dialog: cannot start " + (dir / "zenity").string() + ".";
        EXPECT_EQ(reports.boxes[0].text, expected);
    }
}

// A test hook sees what the dialog would ask.
TEST(FileDialogPosix, HookSeesTheRequest) {
    static const ZT_Dlg_File_Posix::Request* seen = nullptr;
    ZT_set_file_dialog_hook([](bool, const void* r, char*, std::size_t) {
        seen = static_cast<const ZT_Dlg_File_Posix::Request*>(r);
        return false;
    });
    ZT_Dlg_File dlg(nullptr, preset_filter);
    dlg.save();
    ZT_set_file_dialog_hook(nullptr);
    ASSERT_EQ(seen, &dlg.request);
    EXPECT_STREQ(seen->title, "File preset");
    EXPECT_STREQ(seen->initialDir, ".");
    EXPECT_STREQ(seen->defExt, "bin");
    EXPECT_EQ(seen->filter, preset_filter);
    EXPECT_TRUE(seen->save);
}

} // namespace
#endif
