// `varnel devices` and `varnel live` as processes: usage errors, a bad preset, no server,
// and (suite LiveJack, run by CTest inside tests/rigs/with-jack.sh as live_jack_rig) a real
// JACK server: the listing, runs for a time and until Ctrl-C, a signal through the effect,
// status lines at a terminal; and the server stopping under a run (LiveJackStop).
#include "cli_run.h"
#include "json_reader.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using cli_run::Folder_Test;
using json_test::Json;
using json_test::parse_json;

// A JACK server name that no server has: the back end finds none (and starts none).
std::map<std::string, std::string> no_server() {
    return {{"JACK_DEFAULT_SERVER", "varnel-no-server-" + std::to_string(getpid())}};
}

class LiveCli : public Folder_Test {};

TEST_F(LiveCli, UsageErrorsExitWithTwoAndNameTheMistake) {
    struct Case {
        std::vector<std::string> args;
        std::string message; // the first line of standard error
    } cases[] = {
        {{"devices", "--x"}, "varnel devices: unknown option '--x'"},
        {{"devices", "JACK"}, "varnel devices: unexpected argument 'JACK'"},
        {{"live", "--x"}, "varnel live: unknown option '--x'"},
        {{"live", "JACK"}, "varnel live: unexpected argument 'JACK'"},
        {{"live", "--device"}, "varnel live: --device needs a value"},
        {{"live", "--mode"}, "varnel live: --mode needs a value"},
        {{"live", "--mode", "one"}, "varnel live: --mode wants an integer, not 'one'"},
        {{"live", "--mode", "1.5"}, "varnel live: --mode wants an integer, not '1.5'"},
        {{"live", "--seconds", "0"}, "varnel live: --seconds wants a positive number, not '0'"},
        {{"live", "--seconds", "-2"}, "varnel live: --seconds wants a positive number, not '-2'"},
        {{"live", "--seconds", "2s"}, "varnel live: --seconds wants a positive number, not '2s'"},
        {{"live", "--seconds", "inf"}, "varnel live: --seconds wants a positive number, not 'inf'"},
        {{"live", "--param", "27=0.5"}, "varnel live: "},
        {{"live", "--param", "nothing=1"}, "varnel live: "},
        {{"live", "--seconds"}, "varnel live: --seconds needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Run r = varnel(c.args, {nullptr, false, no_server()});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
        EXPECT_NE(r.err.find("see 'varnel help " + c.args[0] + "'"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(LiveCli, HelpAndTheOverviewShowBothCommands) {
    for (const char* command : {"devices", "live"}) {
        const Run help = varnel({"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: varnel ") + command, 0), 0u) << help.out;
        EXPECT_EQ(varnel({command, "--help"}).out, help.out);
        const Run overview = varnel({"help"});
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos);
    }
}

// A preset that fails the plug-in's checks is a runtime error, found before any device.
TEST_F(LiveCli, BadPresetFailsWithOne) {
    std::ofstream(at("short.zelk")) << "varnel";
    const Run r = varnel({"live", "--preset", at("short.zelk")}, {nullptr, false, no_server()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("varnel live: " + at("short.zelk") + ": ", 0), 0u) << r.err;
}

TEST_F(LiveCli, WithoutAServerNoDeviceIsFoundAndLiveFails) {
    const std::string reason = "no audio device found: no JACK server is running";
    const Run list = varnel({"devices"}, {nullptr, false, no_server()});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, reason + "\n");
    EXPECT_EQ(list.err, "");
    const Run json = varnel({"devices", "--json"}, {nullptr, false, no_server()});
    EXPECT_EQ(json.status, 1);
    const Json doc = parse_json(json.out);
    EXPECT_EQ(doc["devices"].kind, Json::list);
    EXPECT_TRUE(doc["devices"].items.empty());
    EXPECT_EQ(doc["none"].str, reason);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"live", "--seconds", "1"},
          std::vector<std::string>{"live", "--device", "JACK", "--seconds", "1"}}) {
        const Run live = varnel(args, {nullptr, false, no_server()});
        EXPECT_EQ(live.status, 1);
        EXPECT_EQ(live.err, "varnel live: " + reason + "\n");
        EXPECT_EQ(live.out, "");
    }
}

// ---- on a JACK server (tests/rigs/with-jack.sh): 48 kHz, 256 frames, dummy driver

class LiveJack : public Folder_Test {
protected:
    void SetUp() override {
        const char* rig = std::getenv("VARNEL_LIVE_RIG");
        if (!rig || std::string(rig) != "jack")
            GTEST_SKIP() << "needs the JACK rig (CTest runs it as live_jack_rig)";
        Folder_Test::SetUp();
    }
};

// "ran 2.00 s: 375 callbacks, 0 late, 0 faults; ..." read back; false when absent.
bool summary(const std::string& out, double& seconds, long& callbacks, long& late, long& faults) {
    std::smatch m;
    static const std::regex line(
        "ran ([0-9.]+) s: ([0-9]+) callbacks, ([0-9]+) late, ([0-9]+) faults");
    if (!std::regex_search(out, m, line)) return false;
    seconds = std::stod(m[1]), callbacks = std::stol(m[2]), late = std::stol(m[3]);
    faults = std::stol(m[4]);
    return true;
}

TEST_F(LiveJack, DevicesListsTheServerWithItsModeAndInputs) {
    const Run r = varnel({"devices"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("JACK (1 mode, ", 0), 0u) << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\n +0 +48\\.0 kHz, 32 bit, [a-z0-9 ]+ +48000 +256 +32 ")))
        << r.out;
    EXPECT_NE(r.out.find("32-bit float, step 4"), std::string::npos) << r.out;

    const Run j = varnel({"devices", "--json"});
    EXPECT_EQ(j.status, 0);
    const Json doc = parse_json(j.out);
    ASSERT_EQ(doc["devices"].items.size(), 1u) << j.out;
    const Json& jack = doc["devices"].items[0];
    EXPECT_EQ(jack["name"].str, "JACK");
    EXPECT_EQ(jack["error"].kind, Json::null);
    ASSERT_EQ(jack["modes"].items.size(), 1u);
    const Json& mode = jack["modes"].items[0];
    EXPECT_EQ(mode["index"].num, 0);
    EXPECT_EQ(mode["rate"].num, 48000);
    EXPECT_EQ(mode["frames"].num, 256);
    EXPECT_EQ(mode["bits"].num, 32);
    EXPECT_EQ(mode["channels"].num, double(jack["inputs"].items.size()));
    EXPECT_EQ(mode["channels_of"].str, "inputs");
    ASSERT_FALSE(jack["inputs"].items.empty());
    for (const Json& in : jack["inputs"].items)
        EXPECT_EQ(in["format"].str, "32-bit float, step 4");
    EXPECT_EQ(doc["none"].kind, Json::null);
}

TEST_F(LiveJack, LiveRunsForTheTimeGivenAtRealTimePace) {
    const Run r = varnel({"live", "--seconds", "2", "--param", "voice 6=on"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("device: JACK\nmode 0:  48.0 kHz, 32 bit, ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nbuffer: 256 frames, 5.33 ms at 48000 Hz\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nroute: Left -> Varnel -> Left front, Right front"), std::string::npos)
        << r.out;
    double seconds = 0;
    long callbacks = 0, late = 0, faults = 0;
    ASSERT_TRUE(summary(r.out, seconds, callbacks, late, faults)) << r.out;
    EXPECT_NEAR(seconds, 2.0, 0.05);
    // 375 at real-time pace; a loaded machine delays the dummy driver's clock (late calls),
    // but nothing runs it faster.
    EXPECT_GT(callbacks, 375 * 0.6) << late << " late";
    EXPECT_LT(callbacks, 375 * 1.05);
    EXPECT_EQ(faults, 0);
    EXPECT_NE(r.out.find(" xruns reported by the back end; peaks: input "), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "") << "no status lines away from a terminal";
}

TEST_F(LiveJack, UnknownDeviceAndModeFailWithOne) {
    const Run device = varnel({"live", "--device", "Nope", "--seconds", "1"});
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, "varnel live: unknown device 'Nope'; the devices: JACK\n");
    EXPECT_EQ(device.out, "");
    const Run mode = varnel({"live", "--mode", "1", "--seconds", "1"});
    EXPECT_EQ(mode.status, 1);
    EXPECT_EQ(mode.err, "varnel live: JACK has no mode 1; its modes: 0 to 0\n");
    const Run negative = varnel({"live", "--device", "JACK", "--mode", "-1", "--seconds", "1"});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.err, "varnel live: JACK has no mode -1; its modes: 0 to 0\n");
}

// `varnel live` without --seconds in the background, its streams in files of the folder.
class Background_Live {
public:
    Background_Live(const std::string& out, const std::string& err) : out_(out), err_(err) {
        pid_ = fork();
        if (pid_ == 0) {
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(126);
            execl(VARNEL_PROGRAM, VARNEL_PROGRAM, "live", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Background_Live() {
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    }
    // Whether the stream started (its route printed) within a generous while.
    bool started() const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            if (cli_run::slurp(out_).find("route: ") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void signal(int number) const { kill(pid_, number); }
    // The exit status, or -1 when it was ended by a signal or did not end within 20 s.
    int finish() {
        int status = -1;
        for (int tries = 0; tries < 2000; ++tries) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string out() const { return cli_run::slurp(out_); }
    std::string err() const { return cli_run::slurp(err_); }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
};

// Ctrl-C (SIGINT) stops a run without --seconds cleanly: the device is let go and the
// summary printed, with status 0.
TEST_F(LiveJack, InterruptStopsCleanly) {
    Background_Live live(at("out.txt"), at("err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    live.signal(SIGINT);
    EXPECT_EQ(live.finish(), 0) << live.err();
    double seconds = 0;
    long callbacks = 0, late = 0, faults = 0;
    ASSERT_TRUE(summary(live.out(), seconds, callbacks, late, faults)) << live.out();
    EXPECT_GT(seconds, 0.4);
    EXPECT_GT(callbacks, 50);
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(live.err(), "");
}

// The peaks are those of the signal: JACK's example client plays a sine at 0.2 (-14.0 dBFS)
// into the input port of the program's client, and the effect's output carries it.
TEST_F(LiveJack, ASignalOnTheInputShowsInThePeaks) {
    Background_Live live(at("out.txt"), at("err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    const pid_t sine = fork();
    ASSERT_GE(sine, 0);
    if (sine == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execlp("jack_simple_client", "jack_simple_client", static_cast<char*>(nullptr));
        _exit(127);
    }
    bool connected = false;
    for (int tries = 0; tries < 100 && !connected; ++tries) {
        // The client's name is the back end's ("varnel", maybe with a suffix of its own).
        connected = std::system("jack_connect jack_simple_client:output1 \"$(jack_lsp | grep -m1 "
                                "'^varnel[^:]*:Left$')\" >/dev/null 2>&1") == 0;
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    live.signal(SIGINT);
    const int status = live.finish();
    kill(sine, SIGTERM);
    waitpid(sine, nullptr, 0);
    ASSERT_TRUE(connected) << "the sine's port did not appear";
    EXPECT_EQ(status, 0) << live.err();
    std::smatch m;
    const std::string out = live.out();
    ASSERT_TRUE(
        std::regex_search(out, m, std::regex("peaks: input (\\S+) dBFS, output (\\S+) dBFS")))
        << out;
    EXPECT_EQ(m[1], "-14.0");
    EXPECT_NE(m[2], "-inf");
}

// A server that stops under a running mode ends the run, with the reason and status 1
// (suite LiveJackStop: a rig of its own, live_jack_rig_stops, since the server goes).
class LiveJackStop : public Folder_Test {
protected:
    void SetUp() override {
        const char* rig = std::getenv("VARNEL_LIVE_RIG");
        if (!rig || std::string(rig) != "jack-stop" || !std::getenv("JACK_RIG_PID"))
            GTEST_SKIP() << "needs a JACK rig of its own (CTest runs it as live_jack_rig_stops)";
        Folder_Test::SetUp();
    }
};

// A server that stops delivering buffers without going away (here: stopped by a signal) ends
// the run once no buffer came for 3 s, with status 1; the run's end waits for the server to
// go on, which it then does.
TEST_F(LiveJackStop, AStalledServerEndsTheRunWithOne) {
    Background_Live live(at("stall-out.txt"), at("stall-err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const pid_t server = pid_t(std::atol(std::getenv("JACK_RIG_PID")));
    kill(server, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    kill(server, SIGCONT);
    EXPECT_EQ(live.finish(), 1);
    EXPECT_NE(live.err().find("varnel live: the device delivered no buffer for 3 s"),
              std::string::npos)
        << live.err();
    double seconds = 0;
    long callbacks = 0, late = 0, faults = 0;
    EXPECT_TRUE(summary(live.out(), seconds, callbacks, late, faults)) << live.out();
    EXPECT_GT(callbacks, 20);
    EXPECT_GE(seconds, 3.5);
}

TEST_F(LiveJackStop, ServerStoppingEndsTheRunWithOne) {
    Background_Live live(at("out.txt"), at("err.txt"));
    ASSERT_TRUE(live.started()) << live.out() << live.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kill(pid_t(std::atol(std::getenv("JACK_RIG_PID"))), SIGTERM);
    EXPECT_EQ(live.finish(), 1);
    // libjack tells of the server's end; if it does not (a server that dies while its client
    // is still starting up has been seen not to), the stalled stream ends the run.
    const bool told =
        live.err().find("varnel live: the JACK server stopped during the run\n") !=
            std::string::npos ||
        live.err().find("varnel live: the device delivered no buffer for 3 s") != std::string::npos;
    EXPECT_TRUE(told) << live.err();
    double seconds = 0;
    long callbacks = 0, late = 0, faults = 0;
    EXPECT_TRUE(summary(live.out(), seconds, callbacks, late, faults)) << live.out();
    EXPECT_GT(callbacks, 20);
}

// At a terminal: one status line a second on standard error.
TEST_F(LiveJack, StatusLinesAtATerminal) {
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(VARNEL_PROGRAM, VARNEL_PROGRAM, "live", "--seconds", "2.5",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        shown.append(buf, std::size_t(n));
    int status = -1;
    waitpid(pid, &status, 0);
    close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    const std::regex line("   [12] s  in -?[0-9inf.]+ dBFS  out -?[0-9inf.]+ dBFS  callbacks "
                          "[0-9]+  late [0-9]+\r?\n");
    const auto n = std::distance(std::sregex_iterator(shown.begin(), shown.end(), line),
                                 std::sregex_iterator());
    EXPECT_EQ(n, 2) << shown;
}

} // namespace
