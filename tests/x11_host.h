// The tests' host side of X11 (Linux): a connection of the host's own (Xlib, with an error
// handler that records instead of ending the program), the top-level windows a host opens
// editors in, the server's window tree, what a window shows (XGetImage), and the pointer
// moved and clicked through XTest, so that an editor receives real events from the server as
// a user's. Beside it what the editor's tests compare, count and stand in for: PNG pictures,
// the shared memory segments of this process, an X server of a test's own that it can stop,
// one that refuses every client, standard error caught, and zenity answering a path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

class X11_Host {
public:
    // Connects to the display that DISPLAY names; `display` stays null when none answers.
    X11_Host();
    ~X11_Host();
    X11_Host(const X11_Host&) = delete;
    X11_Host& operator=(const X11_Host&) = delete;

    _XDisplay* display = nullptr;
    unsigned long root = 0;

    // A top-level window at (x, y) of the root, mapped and viewable when this returns (no
    // window manager moves it on Xvfb); 0 when it cannot be made.
    unsigned long topLevel(int x, int y, int width, int height);
    void destroy(unsigned long window);
    // The windows directly inside `window`, bottom first; empty for one that does not exist.
    std::vector<unsigned long> children(unsigned long window);
    // Every window below the root, at any depth, sorted.
    std::vector<unsigned long> tree();
    // The size of a window; false when it does not exist.
    bool size(unsigned long window, int& width, int& height);
    // What `window` shows, as 0xRRGGBB words row by row; empty when it cannot be read.
    std::vector<std::uint32_t> pixels(unsigned long window, int width, int height);
    // Asks the server to expose the whole of `window` again (XClearArea, which changes no
    // pixel of a window without a background).
    void expose(unsigned long window);
    // The pointer moved to (x, y) of `window`, the left button pressed and released; each
    // returns once the server has carried it out.
    void pointTo(unsigned long window, int x, int y);
    void button(bool down);
    // A top-level window's name (WM_NAME) and the size limits it gives the window manager
    // (WM_NORMAL_HINTS: 0 where it gives none).
    std::string name(unsigned long window);
    void sizeLimits(unsigned long window, int& minW, int& minH, int& maxW, int& maxH);
    // What a window manager sends when the user closes a top-level window: WM_DELETE_WINDOW.
    void askToClose(unsigned long window);
    // Whether the server has XTest.
    bool canFake() const { return fake; }
    // The X errors this connection received so far.
    int errors() const;

private:
    bool fake = false;
};

// A picture: width × height 0xRRGGBB words, row by row; empty when it could not be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
};
Picture read_png(const std::string& path);

// The pixels where what a window shows differs from a picture by more than `tolerance` in a
// channel, with the first one described; a size that differs counts every pixel.
struct Pixel_Difference {
    long count = 0;
    std::string first;
};
Pixel_Difference compare(const std::vector<std::uint32_t>& shown, const Picture& want,
                         int tolerance = 0);

// The System V shared memory segments that this process made and that still exist (marked
// for removal or not), by size.
std::vector<std::size_t> shared_segments_of_this_process();

// An X server that a test starts for itself (Xvfb on a free display) and may stop; the
// host's frame on it is made through XCB, which outlives the server without ending this
// program (Xlib's handlers would).
class Private_Server {
public:
    Private_Server();
    ~Private_Server();
    Private_Server(const Private_Server&) = delete;
    Private_Server& operator=(const Private_Server&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return name; }
    // A mapped top-level window; 0 when none could be made.
    unsigned long frame(int width, int height);
    // Ends the server and waits for it.
    void stop();

private:
    std::string name;
    int pid = -1;
    void* connection = nullptr;
};

// A display whose server refuses every client (an abstract socket answering the connection
// setup with a failure, as a server does to a client without authorisation), on a display
// number no server uses; and a free display number that nobody serves.
class Refusing_Server {
public:
    Refusing_Server();
    ~Refusing_Server();
    Refusing_Server(const Refusing_Server&) = delete;
    Refusing_Server& operator=(const Refusing_Server&) = delete;

    const std::string& display() const { return name; } // ":N", empty when none was had
    int refused() const { return count; }               // the clients that sent their setup

private:
    std::string name;
    int socket = -1;
    std::atomic<int> count{0};
    std::thread answering;
};
std::string unserved_display();

// Sets DISPLAY (or unsets it, for empty) for its life, then puts back what was there.
class Display_Setting {
public:
    explicit Display_Setting(const std::string& display);
    ~Display_Setting();
    Display_Setting(const Display_Setting&) = delete;
    Display_Setting& operator=(const Display_Setting&) = delete;

private:
    bool had = false;
    std::string old;
};

// What this process writes to standard error during its life.
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    std::string said() const;

private:
    std::string file;
    int saved = -1;
};

// A stand-in for zenity as the only program on PATH (in `folder`), for its life: each run
// records its arguments, prints `answer` and ends with status 0, as a user's choice.
class Fake_Zenity {
public:
    Fake_Zenity(const std::string& folder, const std::string& answer);
    ~Fake_Zenity();
    Fake_Zenity(const Fake_Zenity&) = delete;
    Fake_Zenity& operator=(const Fake_Zenity&) = delete;
    // The arguments of every run so far.
    std::vector<std::vector<std::string>> runs() const;

private:
    std::string folder, oldPath;
};
