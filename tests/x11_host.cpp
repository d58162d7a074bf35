/*
 * Drives an X server from inside a test process as a plugin host, a window manager and a user
 * would, and sets up the surroundings that an editor's tests need. Requests that change something
 * on the server end in XSync or another round trip, so the next step of a test finds them carried
 * out. Queries that fail give an empty, zero or false result. Servers, environment variables and
 * the redirected standard error last as long as their objects, whose destructors undo them, so
 * objects that change the same variable or descriptor must end in the reverse order of their
 * making.
 */
#include "x11_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Xlib keeps one error handler for the whole process, so errors of every Xlib connection in it are
// added here. Nothing sets the count back: a test compares two readings.
std::atomic<int> x_errors{0};

// A window that went away between two requests is no reason to end the test program, as
// Xlib's own handler would.
int record_error(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

// Adds the windows below w depth first, each before its own children, without w itself. A window
// that vanished since its parent was queried fails its own query and adds nothing further.
void add_tree(Display* d, Window w, std::vector<unsigned long>& out) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(kids[i]);
        add_tree(d, kids[i], out);
    }
    if (kids) XFree(kids);
}

} // namespace

X11_Host::X11_Host() {
    // Set before the connection opens, and left in place when the object ends.
    XSetErrorHandler(record_error);
    display = XOpenDisplay(nullptr);
    if (!display) return;
    root = DefaultRootWindow(display);
    int event = 0, error = 0, major = 0, minor = 0;
    fake = XTestQueryExtension(display, &event, &error, &major, &minor);
}

X11_Host::~X11_Host() {
    if (display) XCloseDisplay(display);
}

unsigned long X11_Host::topLevel(int x, int y, int width, int height) {
    if (!display) return 0;
    const int s = DefaultScreen(display);
    // The border is 0 wide, so the window's content starts exactly at (x, y).
    Window w = XCreateSimpleWindow(display, root, x, y, unsigned(width), unsigned(height), 0,
                                   BlackPixel(display, s), BlackPixel(display, s));
    // Selected before the window is mapped: a MapNotify sent earlier would be lost, and the loop
    // below would wait for ever.
    XSelectInput(display, w, StructureNotifyMask);
    XMapWindow(display, w);
    XEvent e;
    do
        XWindowEvent(display, w, StructureNotifyMask, &e);
    while (e.type != MapNotify);
    XSync(display, False);
    return w;
}

void X11_Host::destroy(unsigned long window) {
    if (!display || !window) return;
    XDestroyWindow(display, window);
    XSync(display, False);
}

std::vector<unsigned long> X11_Host::children(unsigned long window) {
    std::vector<unsigned long> out;
    if (!display) return out;
    Window root_ = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    // The server lists children from the bottom of the stack to the top, and that order is kept.
    if (XQueryTree(display, window, &root_, &parent, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

std::vector<unsigned long> X11_Host::tree() {
    std::vector<unsigned long> out;
    if (display) add_tree(display, root, out);
    // Sorted by id, so that two snapshots of the same windows are equal even if their stacking
    // changed in between.
    std::sort(out.begin(), out.end());
    return out;
}

bool X11_Host::size(unsigned long window, int& width, int& height) {
    XWindowAttributes a{};
    if (!display || !XGetWindowAttributes(display, window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

std::vector<std::uint32_t> X11_Host::pixels(unsigned long window, int width, int height) {
    std::vector<std::uint32_t> out;
    if (!display) return out;
    // The server refuses this for a window that is not viewable or a rectangle that reaches
    // outside it; the result is then null and the vector stays empty.
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.resize(std::size_t(width) * std::size_t(height));
    // The mask drops whatever a 32-bit pixel carries above its 24 colour bits: 0xFF102030 becomes
    // 0x102030, which compares directly with a Picture's words.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

void X11_Host::expose(unsigned long window) {
    if (!display) return;
    // A width and height of 0 reach to the window's right and bottom edges; True asks for the
    // Expose events.
    XClearArea(display, window, 0, 0, 0, 0, True);
    XSync(display, False);
}

void X11_Host::pointTo(unsigned long window, int x, int y) {
    if (!display) return;
    int rx = 0, ry = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the window's position is added first: (5, 7)
    // in a window at (100, 100) becomes (105, 107).
    XTranslateCoordinates(display, window, root, x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XSync(display, False);
}

void X11_Host::button(bool down) {
    if (!display) return;
    // Button 1 acts wherever the pointer is at that moment, so pointTo comes first.
    XTestFakeButtonEvent(display, 1, down, CurrentTime);
    XSync(display, False);
}

std::string X11_Host::name(unsigned long window) {
    char* text = nullptr;
    if (!display || !XFetchName(display, window, &text) || !text) return {};
    std::string n = text;
    XFree(text);
    return n;
}

void X11_Host::sizeLimits(unsigned long window, int& minW, int& minH, int& maxW, int& maxH) {
    XSizeHints hints{};
    long given = 0;
    // Zeroed before the first return, so the caller gets defined limits even for a window without
    // hints.
    minW = minH = maxW = maxH = 0;
    if (!display || !XGetWMNormalHints(display, window, &hints, &given)) return;
    if (hints.flags & PMinSize) minW = hints.min_width, minH = hints.min_height;
    if (hints.flags & PMaxSize) maxW = hints.max_width, maxH = hints.max_height;
}

void X11_Host::askToClose(unsigned long window) {
    if (!display) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // Xlib takes the data of a format 32 message as longs, also where a long has 64 bits.
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
}

int X11_Host::errors() const {
    return x_errors;
}

Picture read_png(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    // Chosen between the two read calls, so libpng converts any kind of PNG to three bytes a
    // pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return p;
    }
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgb.resize(std::size_t(p.width) * std::size_t(p.height));
    // The bytes 12 34 56 (hexadecimal) become 0x123456, the layout that X11_Host::pixels returns.
    for (std::size_t i = 0; i < p.rgb.size(); ++i)
        p.rgb[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 |
                   bytes[3 * i + 2];
    return p;
}

Pixel_Difference compare(const std::vector<std::uint32_t>& shown, const Picture& want,
                         int tolerance) {
    Pixel_Difference d;
    if (want.rgb.empty() || shown.size() != want.rgb.size()) {
        d.count = long(std::max(shown.size(), want.rgb.size()));
        d.first = "sizes differ: " + std::to_string(shown.size()) + " pixels shown, " +
                  std::to_string(want.rgb.size()) + " in the picture";
        return d;
    }
    auto channel = [](std::uint32_t v, int shift) { return int(v >> shift & 0xFF); };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::uint32_t s = shown[i], w = want.rgb[i];
        // The tolerance holds for each channel alone: with 2, 0x102030 matches 0x122030 but not
        // 0x132030.
        if (std::abs(channel(s, 16) - channel(w, 16)) <= tolerance &&
            std::abs(channel(s, 8) - channel(w, 8)) <= tolerance &&
            std::abs(channel(s, 0) - channel(w, 0)) <= tolerance)
            continue;
        // Only the first difference is described. Its position comes from the picture's width:
        // index 805 at width 400 is 5,2.
        if (d.count++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%d,%d: shown %06X, picture %06X",
                          int(i % std::size_t(want.width)), int(i / std::size_t(want.width)),
                          unsigned(s), unsigned(w));
            d.first = text;
        }
    }
    return d;
}

std::vector<std::size_t> shared_segments_of_this_process() {
    // key shmid perms size cpid lpid nattch ...
    std::vector<std::size_t> sizes;
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line); // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long key = 0, id = 0, perms = 0, cpid = 0;
        std::size_t size = 0;
        // The creator's process id decides, so a segment that this process only attached is left
        // out.
        if (fields >> key >> id >> perms >> size >> cpid && cpid == getpid()) sizes.push_back(size);
    }
    return sizes;
}

Private_Server::Private_Server() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 in the child is the pipe's write end, where -displayfd tells the server to
    // write its number.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb",    "-displayfd", "3",          "-nolisten", "tcp",
                          "-screen", "0",          "640x480x24", nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) ==
        0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that dies early ends the read below at once instead
    // of leaving it to the timeout.
    close(fds[1]);
    // The server writes its display number once it listens.
    char number[16] = {};
    std::size_t got = 0;
    pollfd p{fds[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on until a newline, waiting up to ten seconds
    // for each piece. The last byte of the buffer stays zero for the string functions below;
    // "99\n" gives ":99".
    while (pid > 0 && got < sizeof number - 1 && poll(&p, 1, 10000) == 1) {
        const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
        if (n <= 0) break;
        got += std::size_t(n);
        if (std::memchr(number, '\n', got)) break;
    }
    close(fds[0]);
    if (got && std::strchr(number, '\n'))
        name = ":" + std::string(number, std::strcspn(number, "\n"));
}

Private_Server::~Private_Server() {
    stop();
    if (connection) xcb_disconnect(static_cast<xcb_connection_t*>(connection));
}

unsigned long Private_Server::frame(int width, int height) {
    if (name.empty()) return 0;
    if (!connection) connection = xcb_connect(name.c_str(), nullptr);
    auto* c = static_cast<xcb_connection_t*>(connection);
    // xcb_connect returns an object even when it fails, so the failure shows only here.
    if (xcb_connection_has_error(c)) return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, std::uint16_t(width),
                      std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      0, nullptr);
    xcb_map_window(c, w);
    // Nothing needs the focus: waiting for a reply makes sure that the server has handled the two
    // requests before it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
}

void Private_Server::stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Makes a second call, such as the destructor's, return before it signals a process id that
    // may belong to another process by then.
    pid = -1;
}

namespace {

// The abstract socket address that libxcb tries first for display n on Linux.
socklen_t abstract_address(int n, sockaddr_un& a) {
    a = {};
    a.sun_family = AF_UNIX;
    const int len = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "/tmp/.X11-unix/X%d", n);
    // Every byte counts in an abstract name, so the length takes in the leading zero but no
    // terminator: 2 + 1 + 20 = 23 for display 6000.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(len));
}

bool socket_file(int n) {
    struct stat st;
    return stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0;
}

} // namespace

// Display numbers far above those that Xvfb -displayfd picks (the lowest free ones).
Refusing_Server::Refusing_Server() {
    for (int n = 6000; n < 6100 && name.empty(); ++n) {
        if (socket_file(n)) continue;
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a;
        const socklen_t len = abstract_address(n, a);
        if (bind(socket, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(socket, 4) == 0) {
            name = ":" + std::to_string(n);
            break;
        }
        ::close(socket);
        // Marks that no socket is held, which the destructor checks if all the numbers fail.
        socket = -1;
    }
    if (name.empty()) return;
    // Started last, once the socket listens. The refusal is sent with its string terminator, which
    // pads the 7 letters of the reason to 8 bytes, the 2 words it announces.
    answering = std::thread([this] {
        // Failed (0), the reason's length, protocol 11.0, the reason's length in words.
        static const char refusal[] = "\0\x07\x0b\0\0\0\x02\0refused";
        for (;;) {
            const int client = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            // Counted before the answer goes out, so that a client that has read the refusal
            // finds itself counted.
            char setup[256];
            if (read(client, setup, sizeof setup) > 0) {
                ++count;
                [[maybe_unused]] const ssize_t sent = write(client, refusal, sizeof refusal);
            }
            ::close(client);
        }
    });
}

Refusing_Server::~Refusing_Server() {
    if (socket < 0) return;
    shutdown(socket, SHUT_RDWR); // accept returns
    // The socket is closed only after the thread has ended, so accept4 cannot run on a descriptor
    // number that was given out again.
    if (answering.joinable()) answering.join();
    ::close(socket);
}

std::string unserved_display() {
    // Starts above the range of Refusing_Server, so the two do not meet. Nothing reserves the
    // number found.
    for (int n = 7000; n < 7100; ++n) {
        if (socket_file(n)) continue;
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a;
        const socklen_t len = abstract_address(n, a);
        const bool served = connect(probe, reinterpret_cast<sockaddr*>(&a), len) == 0;
        close(probe);
        if (!served) return ":" + std::to_string(n);
    }
    return {};
}

Display_Setting::Display_Setting(const std::string& display) {
    // The flag tells an unset DISPLAY from an empty one, and the value is copied because setenv
    // may invalidate getenv's pointer.
    if (const char* d = std::getenv("DISPLAY")) had = true, old = d;
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
}

Display_Setting::~Display_Setting() {
    if (had)
        setenv("DISPLAY", old.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

Quiet::Quiet() {
    char name[] = "/tmp/varnel-stderr-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    file = name;
    std::fflush(stderr);
    saved = dup(2);
    // Replacing the descriptor itself also catches libraries and child processes that write to it
    // directly.
    dup2(fd, 2);
    close(fd);
}

Quiet::~Quiet() {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    unlink(file.c_str());
}

std::string Quiet::said() const {
    // Reads the file from its start each time, so every call returns all that was written so far.
    std::fflush(stderr);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Fake_Zenity::Fake_Zenity(const std::string& dir, const std::string& answer) : folder(dir) {
    std::ofstream(folder + "/answer", std::ios::binary) << answer << "\n";
    const std::string script = folder + "/zenity";
    // Each run appends its arguments one to a line, then an end mark. PATH holds only this folder,
    // hence cat's full path; the folder's name stands in single quotes and must contain none.
    std::ofstream(script, std::ios::binary)
        << "#!/bin/sh\n"
           "d='"
        << folder
        << "'\n"
           "{ for a; do printf '%s\\n' \"$a\"; done; printf '%s\\n' --end--; } >> \"$d/argv.log\"\n"
           "/bin/cat \"$d/answer\"\n";
    chmod(script.c_str(), 0755);
    if (const char* p = std::getenv("PATH")) oldPath = p;
    setenv("PATH", folder.c_str(), 1);
}

Fake_Zenity::~Fake_Zenity() {
    setenv("PATH", oldPath.c_str(), 1);
}

std::vector<std::vector<std::string>> Fake_Zenity::runs() const {
    std::ifstream in(folder + "/argv.log");
    // Begins with one open list, and each end mark opens another, so the last is always surplus
    // and is dropped: a, b, --end--, c, --end-- gives {a, b} and {c}. Without a log the result is
    // empty.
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
