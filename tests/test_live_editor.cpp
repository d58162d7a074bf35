// `varnel live --editor` on Linux as a process: without a display it fails before any device;
// and (suite LiveEditorJack, run by CTest inside a JACK rig and an X server of its own as
// live_editor_jack_x11) its window on the display, a knob turned with the server's pointer
// (XTest) changing what comes back from the device at once, the meters showing the input,
// Save writing a preset through the file dialog, and WM_DELETE_WINDOW ending the run as Ctrl-C
// does.
#include "cli_audio.h"
#include "cli_run.h"
#include "x11_editor_test.h"

#include "Headless.h"
#include "param_spec.h"
#include "param_varnel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using cli_run::Folder_Test;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// No JACK server answers this name: a run that got past its window would fail on the device.
std::map<std::string, std::string> no_server() {
    return {{"JACK_DEFAULT_SERVER", "varnel-no-server-" + std::to_string(getpid())}};
}

class LiveEditor : public Folder_Test {};

// The window comes before any device: a missing or refusing display is the error, and the
// device is never reached (its own error would say that no JACK server runs).
TEST_F(LiveEditor, WithoutADisplayTheRunFailsBeforeAnyDevice) {
    Refusing_Server refusing;
    ASSERT_FALSE(refusing.display().empty());
    const std::string nobody = unserved_display();
    const auto unshown = [](const std::string& display) {
        return "varnel live: cannot show the editor: the X server of DISPLAY " + display +
               " does not answer, refuses the connection or has no 24-bit true-colour screen\n";
    };
    struct Case {
        std::string display; // empty: DISPLAY unset
        std::string err;
    } cases[] = {
        {"", "varnel live: cannot show the editor: no X display (DISPLAY is not set)\n"},
        {nobody, unshown(nobody)},
        // libxcb itself prints the reason the server gave.
        {refusing.display(), "refused\n" + unshown(refusing.display())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("DISPLAY=" + c.display);
        Display_Setting display(c.display);
        const Run r = varnel({"live", "--editor", "--seconds", "1"}, {nullptr, false, no_server()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << "nothing about a device";
    }
    EXPECT_GE(refusing.refused(), 1);
}

// ---- inside tests/rigs/with-jack.sh and tests/rigs/with-xvfb.sh

// `varnel live --editor` in the background, its streams in files; ended by its process id.
class Background_Run {
public:
    Background_Run(const std::vector<std::string>& args, const std::string& out,
                   const std::string& err)
        : out_(out), err_(err) {
        pid_ = fork();
        if (pid_ == 0) {
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(126);
            std::vector<char*> argv{const_cast<char*>(VARNEL_PROGRAM)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VARNEL_PROGRAM, argv.data());
            _exit(127);
        }
    }
    ~Background_Run() {
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Not ended yet (a zombie counts as ended).
    bool running() const {
        siginfo_t info{};
        return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    bool started() const {
        return within(20, [&] { return out().find("route: ") != std::string::npos; });
    }
    // The exit status, or -1 when it was ended by a signal or did not end within 20 s.
    int finish() {
        int status = -1;
        if (!within(20, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return cli_run::slurp(out_); }
    std::string err() const { return cli_run::slurp(err_); }

    template <typename Done> static bool within(int seconds, Done done) {
        const auto give_up = Clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (Clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
};

// A program of the JACK example clients by its path (Fake_Zenity leaves nothing else on PATH).
int jack_tool(const std::string& command) {
    return std::system(("/usr/bin/" + command + " >/dev/null 2>&1").c_str());
}

// The peak of a recording in dBFS; -inf for silence or none. A peak, since the recorder may
// start before it has its port and write silence first.
double peak_dbfs(const Audio& a) {
    float peak = 0;
    for (float s : a.samples)
        peak = std::max(peak, std::fabs(s));
    return peak > 0 ? 20 * std::log10(double(peak)) : -INFINITY;
}

class LiveEditorJack : public Folder_Test {
protected:
    X11_Host x;

    void SetUp() override {
        const char* rig = std::getenv("VARNEL_LIVE_RIG");
        if (!rig || std::string(rig) != "jack-x11")
            GTEST_SKIP() << "needs the JACK rig and Xvfb (CTest runs it as live_editor_jack_x11)";
        Folder_Test::SetUp();
        ASSERT_TRUE(x.display) << "no X server";
        ASSERT_TRUE(x.canFake()) << "the server has no XTest";
    }

    // The program's top-level window: named "Varnel", shown, within a generous while.
    unsigned long window() {
        unsigned long found = 0;
        Background_Run::within(20, [&] {
            for (unsigned long w : x.children(x.root))
                if (x.name(w) == "Varnel") found = w;
            return found != 0;
        });
        return found;
    }

    void drag(unsigned long w, Point from, Point to) {
        x.pointTo(w, from.x, from.y);
        x.button(true);
        x.pointTo(w, (from.x + to.x) / 2, (from.y + to.y) / 2);
        x.pointTo(w, to.x, to.y);
        x.button(false);
    }

    // One second of the program's left output as a recorder of the server hears it: its
    // peak, dBFS. jack_rec takes whole seconds (a duration of 0.5 records a single frame).
    double outputLevel(pid_t program) {
        const std::string file = at("out-" + std::to_string(++recordings) + ".wav");
        jack_tool("jack_rec -f " + file + " -d 1 \"varnel-" + std::to_string(program) +
                  ":Left front\"");
        const Audio a = read_audio(file);
        EXPECT_GE(a.frames(), 47000) << file << ": not a second of sound";
        return peak_dbfs(a);
    }
    int recordings = 0;
};

// "ran 2.00 s: 375 callbacks, 0 late, 0 faults; ..." read back; false when absent.
bool summary(const std::string& out, double& seconds, long& callbacks, long& faults) {
    std::smatch m;
    static const std::regex line("ran ([0-9.]+) s: ([0-9]+) callbacks, [0-9]+ late, ([0-9]+) "
                                 "faults; [0-9]+ xruns reported by the back end; peaks: ");
    if (!std::regex_search(out, m, line)) return false;
    seconds = std::stod(m[1]), callbacks = std::stol(m[2]), faults = std::stol(m[3]);
    return true;
}

// The window: a top-level window of the editor's size that the user cannot resize, showing
// the editor as `varnel editor` draws it; WM_DELETE_WINDOW (a window manager's close) ends
// the run well before its --seconds, cleanly, with the summary and status 0.
TEST_F(LiveEditorJack, TheWindowShowsTheEditorAndClosingItEndsTheRun) {
    Background_Run live({"live", "--editor", "--seconds", "30"}, at("out.txt"), at("err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    const unsigned long w = window();
    ASSERT_NE(w, 0u);
    int width = 0, height = 0, minW, minH, maxW, maxH;
    ASSERT_TRUE(x.size(w, width, height));
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
    x.sizeLimits(w, minW, minH, maxW, maxH);
    EXPECT_EQ(minW, W);
    EXPECT_EQ(maxW, W);
    EXPECT_EQ(minH, H);
    EXPECT_EQ(maxH, H);
    ASSERT_EQ(varnel({"editor", "--png", at("editor.png")}).status, 0);
    const Picture want = read_png(at("editor.png"));
    // Everything but the level display, which shows the device's silence (its darkest colour
    // one step apart from the program's never-fed display).
    std::vector<std::uint32_t> shown = x.pixels(w, W, H);
    ASSERT_EQ(shown.size(), want.rgb.size());
    const ZT_Rect meters = rect_of(ZT_Application::W_PAL);
    for (int y = meters.top; y < meters.bottom; ++y)
        for (int i = meters.left; i < meters.right; ++i)
            shown[std::size_t(y) * W + i] = want.rgb[std::size_t(y) * W + i];
    const Pixel_Difference d = compare(shown, want);
    EXPECT_EQ(d.count, 0) << d.first;

    const auto asked = Clock::now();
    x.askToClose(w);
    EXPECT_EQ(live.finish(), 0) << live.err();
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    EXPECT_LT(took, 5.0);
    double seconds = 0;
    long callbacks = 0, faults = 0;
    ASSERT_TRUE(summary(live.out(), seconds, callbacks, faults)) << live.out();
    EXPECT_LT(seconds, 25.0);
    EXPECT_GT(callbacks, 0);
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(live.err(), "");
    const std::vector<unsigned long> left = x.children(x.root);
    EXPECT_EQ(std::find(left.begin(), left.end(), w), left.end()) << "the window is gone";
}

// A sine (JACK's example client, 0.2 peak) on the program's input: what comes back from its
// left output falls by 42 dB at once when the main level knob is dragged down
// with the server's pointer, the meters move with the input, and --seconds still ends a run
// with a window.
TEST_F(LiveEditorJack, AKnobTurnedChangesWhatComesBackAtOnce) {
    // The voices off: the main level is the whole output's (the dry signal's) level.
    Background_Run live({"live", "--editor", "--seconds", "10", "--param", "voice 1=off", "--param",
                         "voice 2=off", "--param", "voice 3=off", "--param", "voice 4=off"},
                        at("out.txt"), at("err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    const unsigned long w = window();
    ASSERT_NE(w, 0u);
    const std::vector<std::uint32_t> silent = x.pixels(w, W, H);
    // The example client, started again when its open fails (as it now and then does while
    // other servers of the pool start and stop), until its port is connected.
    pid_t sine = -1;
    const std::string input = "\"varnel-" + std::to_string(live.pid()) + ":Left\"";
    const bool connected = Background_Run::within(20, [&] {
        if (sine > 0 && waitpid(sine, nullptr, WNOHANG) == sine) sine = -1;
        if (sine < 0 && (sine = fork()) == 0) {
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(126);
            execl("/usr/bin/jack_simple_client", "jack_simple_client", static_cast<char*>(nullptr));
            _exit(127);
        }
        return jack_tool("jack_connect jack_simple_client:output1 " + input) == 0;
    });
    double before = -INFINITY, after = -INFINITY;
    bool stillRunning = false;
    long metersMoved = 0;
    if (connected) {
        // The first recordings may start before the sine has come through.
        for (int k = 0; k < 4 && !(before > -45.0); ++k)
            before = outputLevel(live.pid());
        // The level display at the window's top: In, L and R follow the sine.
        Background_Run::within(5, [&] {
            const std::vector<std::uint32_t> now = x.pixels(w, W, H);
            metersMoved = 0;
            for (std::size_t i = 0; i < now.size() && i < silent.size(); ++i)
                metersMoved += now[i] != silent[i];
            return metersMoved > 50;
        });
        const Point knob = middle_of(ZT_Application::W_MLEVKNOB);
        drag(w, knob, {knob.x, knob.y + 400}); // past the window's bottom: the knob's end
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = outputLevel(live.pid());
        stillRunning = live.running();
    }
    if (sine > 0) kill(sine, SIGTERM), waitpid(sine, nullptr, 0);
    ASSERT_TRUE(connected) << "the sine's port did not appear";
    EXPECT_GT(metersMoved, 50) << "the meters did not show the input";
    // -20 dBFS: the sine's 0.2 (-14 dBFS) at the main level's -6 dB.
    EXPECT_NEAR(before, -20.0, 0.5) << "the sine came back at " << before << " dBFS";
    // The knob's end is the main level's -48 dB: 42 dB down.
    EXPECT_NEAR(after, before - 42.0, 0.5) << before << " dBFS, then " << after << " dBFS";
    EXPECT_TRUE(stillRunning) << "the run was over before the second recording ended";
    EXPECT_EQ(live.finish(), 0) << live.err();
    double seconds = 0;
    long callbacks = 0, faults = 0;
    ASSERT_TRUE(summary(live.out(), seconds, callbacks, faults)) << live.out();
    EXPECT_NEAR(seconds, 10.0, 0.2);
    EXPECT_EQ(faults, 0);
}

// The Save button runs the file dialog (zenity, here a stand-in on PATH that answers a path)
// and writes the running effect's preset there: the parameter given on the command line in
// the bytes the application writes for it.
TEST_F(LiveEditorJack, SaveWritesThePresetOfTheRunningEffect) {
    const std::string preset = at("mine.zelk");
    Fake_Zenity zenity(dir.string(), preset);
    Background_Run live({"live", "--editor", "--seconds", "30", "--param", "Voice 3 level=-12dB"},
                        at("out.txt"), at("err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    const unsigned long w = window();
    ASSERT_NE(w, 0u);
    const Point save = middle_of(ZT_Application::W_SAVE);
    drag(w, save, save);
    EXPECT_TRUE(Background_Run::within(10, [&] { return fs::exists(preset); }));
    x.askToClose(w);
    EXPECT_EQ(live.finish(), 0) << live.err();
    const std::vector<std::vector<std::string>> runs = zenity.runs();
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string>& args = runs[0];
    EXPECT_NE(std::find(args.begin(), args.end(), "--save"), args.end());
    const std::string bytes = cli_run::slurp(preset);
    EXPECT_EQ(bytes.substr(0, 20), std::string("varnel.audio Varnel\0", 20));
    // The bytes the application writes for the same parameter.
    Varnel_Params varnel;
    Param_Request r;
    std::string error;
    ASSERT_TRUE(resolve_param("Voice 3 level=-12dB", varnel.entries(), varnel.scales(), r, error))
        << error;
    ZT_Main_Headless same;
    same.setParameter(r.index, varnel.host_value(r.index, r.value));
    ASSERT_EQ(same.application.savePresetFile(at("same.zelk").c_str()), nullptr);
    EXPECT_EQ(bytes, cli_run::slurp(at("same.zelk")));
}

} // namespace
