// `varnel live --editor` on Windows (under Wine, on the PulseAudio rig: what plays on the null
// sink comes back on its monitor, the wave input): varnel.exe run as a process, its window
// found on the desktop and worked through its messages as a user's pointer would (posted to
// the editor's child window), a tone of the test's own played into the sink beside it, and
// WM_CLOSE ending the run with status 0 and the summary.
#include "Headless.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

constexpr int W = 400, H = 296;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// varnel.exe with its standard output and error in files of the temporary folder.
class Program {
public:
    explicit Program(const std::string& args) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        const std::string stem = std::string(temp) + "live-editor-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++runs);
        out_ = stem + ".out", err_ = stem + ".err";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(out_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        HANDLE err = CreateFileA(err_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out, si.hStdError = err;
        std::string program = std::string("Z:") + VARNEL_PROGRAM;
        for (char& c : program)
            if (c == '/') c = '\\';
        std::string line = "\"" + program + "\" " + args;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                           &pi)) {
            process_ = pi.hProcess;
            CloseHandle(pi.hThread);
        }
        CloseHandle(out);
        CloseHandle(err);
    }
    ~Program() {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
        CloseHandle(process_);
        DeleteFileA(out_.c_str());
        DeleteFileA(err_.c_str());
    }
    bool started() const { return process_ != nullptr; }
    // The exit status; -1 when it did not end within 20 s.
    int finish() {
        DWORD code = DWORD(-1);
        if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) return -1;
        GetExitCodeProcess(process_, &code);
        return int(code);
    }
    std::string out() const { return slurp(out_); }
    std::string err() const { return slurp(err_); }

private:
    static inline int runs = 0;
    HANDLE process_ = nullptr;
    std::string out_, err_;
};

template <typename Done> bool within(int ms, Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        Sleep(20);
    }
    return true;
}

// The program's frame window (its class and title), within a generous while.
HWND frame_window() {
    HWND found = nullptr;
    within(20000, [&] { return (found = FindWindowA("VarnelLiveFrame", "Varnel")) != nullptr; });
    return found;
}

POINT middle_of(int widget) {
    static ZT_Main_Headless layout;
    const ZT_Rect r = layout.application.widgets[widget]->rect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

LPARAM at(int x, int y) {
    return LPARAM(std::uint32_t(std::uint16_t(std::int16_t(x))) |
                  (std::uint32_t(std::uint16_t(std::int16_t(y))) << 16));
}

// A drag in the editor's child window, as its messages: press, moves, release.
void drag(HWND editor, POINT from, POINT to) {
    PostMessageA(editor, WM_MOUSEMOVE, 0, at(from.x, from.y));
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at(from.x, from.y));
    for (int k = 1; k <= 4; ++k)
        PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON,
                     at(from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4));
    PostMessageA(editor, WM_LBUTTONUP, 0, at(to.x, to.y));
}

// A 441 Hz sine at 0.25 (-12 dBFS) on both channels into the default wave output (the rig's
// null sink) for `seconds`, beside the program's own stream.
class Tone {
public:
    explicit Tone(int seconds) : samples(std::size_t(48000) * seconds * 2) {
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t(
                0.25 * 32767 * std::sin(2 * 3.141592653589793 * 441.0 * double(i / 2) / 48000));
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
        if (waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            out = nullptr;
            return;
        }
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = DWORD(samples.size() * sizeof(std::int16_t));
        waveOutPrepareHeader(out, &header, sizeof header);
        waveOutWrite(out, &header, sizeof header);
    }
    ~Tone() {
        if (!out) return;
        waveOutReset(out);
        waveOutUnprepareHeader(out, &header, sizeof header);
        waveOutClose(out);
    }
    bool playing() const { return out != nullptr; }

private:
    std::vector<std::int16_t> samples;
    HWAVEOUT out = nullptr;
    WAVEHDR header{};
};

struct Summary {
    bool found = false;
    double seconds = 0;
    long callbacks = 0, faults = 0;
    double in = -INFINITY, out = -INFINITY; // peaks, dBFS
};
Summary summary(const std::string& out) {
    static const std::regex line("ran ([0-9.]+) s: ([0-9]+) callbacks, [0-9]+ late, ([0-9]+) "
                                 "faults; peaks: input (\\S+) dBFS, output (\\S+) dBFS");
    std::smatch m;
    Summary s;
    if (!std::regex_search(out, m, line)) return s;
    const auto db = [](const std::string& t) { return t == "-inf" ? -INFINITY : std::stod(t); };
    s.found = true, s.seconds = std::stod(m[1]), s.callbacks = std::stol(m[2]);
    s.faults = std::stol(m[3]), s.in = db(m[4]), s.out = db(m[5]);
    return s;
}

// The voices off and the main level at the knob's bottom: the effect's output is silent
// whatever comes in, so nothing the program plays comes back on its input.
const char silent_start[] = "live --editor --seconds 10 --param 7=0 --param \"voice 1=off\" "
                            "--param \"voice 2=off\" --param \"voice 3=off\" --param "
                            "\"voice 4=off\"";

// One run with the tone on the input: the window (the editor's size, holding the editor),
// the main level knob dragged to its top or left alone, then WM_CLOSE. Answers the summary.
Summary run_with_tone(bool turn) {
    Tone tone(12);
    EXPECT_TRUE(tone.playing());
    Program live(silent_start);
    EXPECT_TRUE(live.started());
    // The window is whole before the device starts, and the route follows the start.
    EXPECT_TRUE(within(20000, [&] { return live.out().find("route: ") != std::string::npos; }));
    const HWND frame = frame_window();
    EXPECT_NE(frame, nullptr) << live.out() << live.err();
    if (!frame) return {};
    RECT client{};
    GetClientRect(frame, &client);
    EXPECT_EQ(client.right - client.left, W);
    EXPECT_EQ(client.bottom - client.top, H);
    const HWND editor = FindWindowExA(frame, nullptr, nullptr, nullptr);
    EXPECT_NE(editor, nullptr);
    RECT inner{};
    GetClientRect(editor, &inner);
    EXPECT_EQ(inner.right, W);
    EXPECT_EQ(inner.bottom, H);
    Sleep(700); // the tone through the silent effect
    if (turn) {
        const POINT knob = middle_of(ZT_Application::W_MLEVKNOB);
        drag(editor, knob, {knob.x, knob.y - 400}); // past the window's top: the knob's end
    }
    Sleep(700);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(live.finish(), 0) << live.err();
    EXPECT_TRUE(FindWindowA("VarnelLiveFrame", "Varnel") == nullptr) << "the window is gone";
    const Summary s = summary(live.out());
    EXPECT_TRUE(s.found) << live.out();
    EXPECT_LT(s.seconds, 8.0) << "the close ended the run, not --seconds";
    EXPECT_GT(s.callbacks, 50);
    EXPECT_EQ(s.faults, 0);
    EXPECT_GT(s.in, -30.0) << "the tone did not reach the input";
    EXPECT_EQ(live.err(), "");
    return s;
}

TEST(LiveEditorWave, AKnobTurnedInTheWindowChangesTheSoundAndClosingEndsTheRun) {
    const Summary left = run_with_tone(false);
    EXPECT_LT(left.out, -40.0) << "the output was silent while the knob stayed at its bottom";
    const Summary turned = run_with_tone(true);
    EXPECT_GT(turned.out, -20.0) << "the knob's turn let the input through";
}

} // namespace
