#include "win_x11.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/ipc.h>
#include <sys/shm.h>

// The connection of one open window and what it made on the server. Every resource is the
// window's own; release frees them all, and closing the connection frees on the server
// whatever a lost request left there.
struct ZT_Win_X11::X {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_window_t parent = 0; // the host's window; 0 for a top-level window
    xcb_gcontext_t gc = 0;
    xcb_colormap_t colormap = 0; // made for a visual other than the screen's; else 0
    std::uint8_t depth = 24;
    bool swap = false;          // the server's image byte order is not this machine's
    std::size_t maxRequest = 0; // bytes that one request may hold
    // MIT-SHM: a segment of the client size, a copy of the screen where it was shown.
    xcb_shm_seg_t segment = 0;
    void* shared = nullptr;
    std::unique_ptr<std::uint32_t[]> band; // the rows of one PutImage, without MIT-SHM
    std::int32_t bandRows = 0;             // as many as one request holds
    xcb_atom_t protocols = 0, deleteWindow = 0;
    bool closeRequested = false;
    std::atomic<bool> sent{false}; // pixels sent since the last flush
    ZT_Rect exposed{0, 0, 0, 0};   // exposed and not yet shown again
    X* prev = nullptr;             // in the module's list of open connections
    X* next = nullptr;

    X() = default;
    X(const X&) = delete;
    X& operator=(const X&) = delete;
    ~X() { release(); }
    // Destroys the window, detaches and frees the segment, and closes the connection once the
    // server has done all that; safe to call again.
    void release();
};

namespace {

// The open connections of this module, so that an unload with editors still open (a host
// that never closed them) leaves no window or connection behind.
std::mutex open_lock; // trivially destructible: usable while the module's statics go
ZT_Win_X11::X* open_first = nullptr;

void enlist(ZT_Win_X11::X* x) {
    std::lock_guard<std::mutex> hold(open_lock);
    x->next = open_first;
    if (open_first) open_first->prev = x;
    open_first = x;
}

void delist(ZT_Win_X11::X* x) {
    std::lock_guard<std::mutex> hold(open_lock);
    if (x->prev) x->prev->next = x->next;
    if (x->next) x->next->prev = x->prev;
    if (open_first == x) open_first = x->next;
    x->prev = x->next = nullptr;
}

struct Unload {
    ~Unload() {
        std::lock_guard<std::mutex> hold(open_lock);
        for (ZT_Win_X11::X* x = open_first; x;) {
            ZT_Win_X11::X* next = x->next;
            x->release();
            x->prev = x->next = nullptr;
            x = next;
        }
        open_first = nullptr;
    }
} unload;

constexpr std::uint32_t event_mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_LEAVE_WINDOW;

// A request's error, freed; true when there was one.
bool failed(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* e = xcb_request_check(c, cookie);
    std::free(e);
    return e != nullptr;
}

// One round trip: every request sent before has been carried out when it returns.
void round_trip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

const xcb_screen_t* screen_of_root(const xcb_setup_t* setup, xcb_window_t root) {
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        if (s.data->root == root) return s.data;
    return nullptr;
}

// The screen's visual for the screen picture's pixels as they are: 24-bit true colour, red,
// green and blue in the bytes from the highest down, 32 bits per pixel; the root's own when
// it is one. Null when the screen has none.
const xcb_visualtype_t* pixel_visual(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    bool whole_words = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) whole_words = f.data->bits_per_pixel == 32;
    if (!whole_words) return nullptr;
    const xcb_visualtype_t* found = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 24) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            const xcb_visualtype_t* t = v.data;
            if (t->_class != XCB_VISUAL_CLASS_TRUE_COLOR || t->red_mask != 0xFF0000 ||
                t->green_mask != 0xFF00 || t->blue_mask != 0xFF)
                continue;
            if (t->visual_id == screen->root_visual) return t;
            if (!found) found = t;
        }
    }
    return found;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A top-level window's name, its close button, and its size, which the user cannot change.
void dress_top_level(ZT_Win_X11::X& x, const char* title, std::int32_t w, std::int32_t h) {
    const auto n = std::uint32_t(std::strlen(title));
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        n, title);
    x.protocols = atom(x.c, "WM_PROTOCOLS");
    x.deleteWindow = atom(x.c, "WM_DELETE_WINDOW");
    if (x.protocols && x.deleteWindow)
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.window, x.protocols, XCB_ATOM_ATOM, 32, 1,
                            &x.deleteWindow);
    // WM_NORMAL_HINTS: flags (program's minimum and maximum size), then 17 words of which the
    // minimum (5, 6) and the maximum (7, 8) are used.
    std::uint32_t hints[18] = {16 | 32};
    hints[5] = hints[7] = std::uint32_t(w);
    hints[6] = hints[8] = std::uint32_t(h);
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

// A segment of `bytes` that the server attaches for reading; false when the server has no
// MIT-SHM, or cannot reach this process's segments (another machine, another namespace).
bool attach_shared(ZT_Win_X11::X& x, std::size_t bytes) {
    if (const char* off = std::getenv("ZT_X11_NO_SHM"); off && *off && std::strcmp(off, "0"))
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x.c, &xcb_shm_id);
    if (!ext || !ext->present || x.swap) return false;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* at = shmat(id, nullptr, 0);
    const xcb_shm_seg_t seg = xcb_generate_id(x.c);
    const bool attached = at != reinterpret_cast<void*>(-1) && seg != 0xFFFFFFFFu &&
                          !failed(x.c, xcb_shm_attach_checked(x.c, seg, std::uint32_t(id), 1));
    // Marked for removal once the server has it too: it goes with the last detach, even
    // when this process ends without one.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (at != reinterpret_cast<void*>(-1)) shmdt(at);
        return false;
    }
    x.shared = at;
    x.segment = seg;
    return true;
}

} // namespace

void ZT_Win_X11::X::release() {
    if (!c) return;
    if (!xcb_connection_has_error(c)) {
        if (segment) xcb_shm_detach(c, segment);
        if (gc) xcb_free_gc(c, gc);
        // The host may have destroyed its window, and ours with it: that error is dropped
        // with the connection.
        if (window) xcb_destroy_window(c, window);
        if (colormap) xcb_free_colormap(c, colormap);
        round_trip(c);
    }
    if (shared) shmdt(shared);
    xcb_disconnect(c);
    c = nullptr;
    shared = nullptr;
}

namespace {

// Connects to the display and makes the window in `parent` (the root for 0); null, with
// everything undone, on any failure.
std::unique_ptr<ZT_Win_X11::X> connect(std::uint32_t parent, const char* title, std::int32_t w,
                                       std::int32_t h) {
    std::unique_ptr<ZT_Win_X11::X> x(new (std::nothrow) ZT_Win_X11::X);
    if (!x) return nullptr;
    int preferred = 0;
    xcb_connection_t* c = x->c = xcb_connect(nullptr, &preferred);
    if (xcb_connection_has_error(c)) return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = nullptr;
    if (parent) {
        // The parent tells the screen; a window that does not exist ends here.
        xcb_generic_error_t* error = nullptr;
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), &error);
        std::free(error);
        if (g) screen = screen_of_root(setup, g->root);
        std::free(g);
    } else {
        auto s = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < preferred && s.rem; ++i)
            xcb_screen_next(&s);
        screen = s.rem ? s.data : nullptr;
    }
    const xcb_visualtype_t* visual = screen ? pixel_visual(setup, screen) : nullptr;
    if (!visual) return nullptr;
    x->swap = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) !=
              (std::endian::native == std::endian::little);
    if (visual->visual_id != screen->root_visual) {
        x->colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, x->colormap, screen->root,
                            visual->visual_id);
    }
    // No background: nothing is erased before the screen is shown again.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, event_mask,
                                    x->colormap ? x->colormap : screen->default_colormap};
    x->window = xcb_generate_id(c);
    if (failed(c, xcb_create_window_checked(c, x->depth, x->window, parent ? parent : screen->root,
                                            0, 0, std::uint16_t(w), std::uint16_t(h), 0,
                                            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id,
                                            XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL |
                                                XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                                            values))) {
        x->window = 0;
        return nullptr;
    }
    x->parent = parent;
    x->gc = xcb_generate_id(c);
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(c, x->gc, x->window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    if (!parent) dress_top_level(*x, title, w, h);
    x->maxRequest = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    if (!attach_shared(*x, std::size_t(w) * std::size_t(h) * 4)) {
        // PutImage's header is 24 bytes.
        const std::size_t rows = (x->maxRequest - 24) / (std::size_t(w) * 4);
        x->bandRows = std::int32_t(rows < std::size_t(h) ? rows : std::size_t(h));
        if (x->bandRows < 1) return nullptr;
        x->band.reset(new (std::nothrow) std::uint32_t[std::size_t(x->bandRows) * w]);
        if (!x->band) return nullptr;
    }
    xcb_map_window(c, x->window);
    xcb_flush(c);
    if (xcb_connection_has_error(c)) return nullptr;
    return x;
}

ZT_Rect unite(const ZT_Rect& a, const ZT_Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

} // namespace

ZT_Win_X11::ZT_Win_X11(std::int32_t w, std::int32_t h) : ZT_Win_Mem(w, h) {}

ZT_Win_X11::~ZT_Win_X11() {
    close();
}

bool ZT_Win_X11::open(std::uint32_t parent, const char* title) {
    if (x && x->c && x->parent == parent) return true;
    close();
    if (!screen.pixels || !cells) return false;
    std::unique_ptr<X> made = connect(parent, title ? title : "", width, height);
    if (!made) return false;
    enlist(made.get());
    Paint_Hold hold(*this);
    x = std::move(made);
    return true;
}

void ZT_Win_X11::close() {
    std::unique_ptr<X> gone;
    {
        // A paint on another thread uses the connection and the segment.
        Paint_Hold hold(*this);
        gone = std::move(x);
    }
    if (!gone) return;
    delist(gone.get());
    gone->release();
}

void ZT_Win_X11::redraw(const ZT_Rect& r) {
    ZT_Win_Mem::redraw(r);
    show(r);
}

void ZT_Win_X11::show(const ZT_Rect& r) {
    Paint_Hold hold(*this);
    const ZT_Rect c = ZT_intersect(r, {0, 0, width, height});
    if (!x || !x->c || c.empty()) return;
    const auto w = std::uint16_t(c.right - c.left);
    const std::size_t rowBytes = std::size_t(w) * 4;
    if (x->shared) {
        // Where it is on the screen: each pixel's last copy comes before its last request,
        // so the window ends as the screen is even when the server reads late.
        auto* mirror = static_cast<ZT_Pix_A32*>(x->shared);
        for (std::int32_t y = c.top; y < c.bottom; ++y)
            std::memcpy(static_cast<void*>(mirror + std::ptrdiff_t(y) * width + c.left),
                        screen.row(y) + c.left, rowBytes);
        xcb_shm_put_image(x->c, x->window, x->gc, std::uint16_t(width), std::uint16_t(height),
                          std::uint16_t(c.left), std::uint16_t(c.top), w,
                          std::uint16_t(c.bottom - c.top), std::int16_t(c.left),
                          std::int16_t(c.top), x->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, x->segment,
                          0);
    } else {
        // Bands of rows that fit one request, each pixel in the server's byte order (a
        // screen pixel read as a word of this machine is 0xAARRGGBB; depth 24 drops AA).
        for (std::int32_t top = c.top; top < c.bottom; top += x->bandRows) {
            const std::int32_t n = c.bottom - top < x->bandRows ? c.bottom - top : x->bandRows;
            std::uint32_t* out = x->band.get();
            for (std::int32_t y = top; y < top + n; ++y, out += w) {
                std::memcpy(out, screen.row(y) + c.left, rowBytes);
                if (x->swap)
                    for (std::uint16_t i = 0; i < w; ++i)
                        out[i] = __builtin_bswap32(out[i]);
            }
            xcb_put_image(x->c, XCB_IMAGE_FORMAT_Z_PIXMAP, x->window, x->gc, w, std::uint16_t(n),
                          std::int16_t(c.left), std::int16_t(top), 0, x->depth,
                          std::uint32_t(std::size_t(n) * rowBytes),
                          reinterpret_cast<const std::uint8_t*>(x->band.get()));
        }
    }
    x->sent = true;
}

void ZT_Win_X11::idle() {
    // Pointer motions in a row count as the last of them, as Windows merges its moves.
    bool moved = false;
    std::int32_t mx = 0, my = 0;
    // A handler may reach the host, which may close the editor meanwhile.
    while (x && x->c) {
        xcb_generic_event_t* e = xcb_poll_for_event(x->c);
        if (!e) break;
        if ((e->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
            const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
            moved = true, mx = m->event_x, my = m->event_y;
        } else {
            if (moved) mouseMove(mx, my);
            moved = false;
            handle(e);
        }
        std::free(e);
    }
    if (moved) mouseMove(mx, my);
    // Composed again and shown, as the Windows window paints at WM_PAINT.
    if (x && !x->exposed.empty()) {
        const ZT_Rect r = x->exposed;
        x->exposed = {0, 0, 0, 0};
        redraw(r);
    }
    if (client) client->tick();
    flush();
}

void ZT_Win_X11::handle(const void* event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    switch (e->response_type & 0x7F) {
    case XCB_EXPOSE: {
        const auto* ex = static_cast<const xcb_expose_event_t*>(event);
        x->exposed = unite(x->exposed, {ex->x, ex->y, ex->x + ex->width, ex->y + ex->height});
        break;
    }
    case XCB_BUTTON_PRESS: {
        // The left button only, as on Windows. The press holds the pointer (the server's
        // implicit grab), as the capture does there.
        const auto* b = static_cast<const xcb_button_press_event_t*>(event);
        if (b->detail != 1) break;
        mouseMove(b->event_x, b->event_y);
        mousePress(b->event_x, b->event_y);
        break;
    }
    case XCB_BUTTON_RELEASE:
        if (static_cast<const xcb_button_release_event_t*>(event)->detail == 1) mouseRelease();
        break;
    case XCB_LEAVE_NOTIFY: {
        // A drag goes on outside the window while the button is held; the pointer leaving
        // for another client's grab, or without the button, ends it as a release.
        const auto* l = static_cast<const xcb_leave_notify_event_t*>(event);
        if (l->mode == XCB_NOTIFY_MODE_GRAB || !(l->state & XCB_KEY_BUT_MASK_BUTTON_1))
            mouseRelease();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* m = static_cast<const xcb_client_message_event_t*>(event);
        if (x->protocols && m->type == x->protocols && m->format == 32 &&
            m->data.data32[0] == x->deleteWindow)
            x->closeRequested = true;
        break;
    }
    default: break; // errors of requests nobody checks, and what else comes, are dropped
    }
}

void ZT_Win_X11::flush() {
    if (!x || !x->c || !x->sent.exchange(false)) return;
    round_trip(x->c);
}

bool ZT_Win_X11::isOpen() const {
    return x && x->c;
}

std::uint32_t ZT_Win_X11::windowId() const {
    return x && x->c ? x->window : 0;
}

std::uint32_t ZT_Win_X11::parent() const {
    return x && x->c ? x->parent : 0;
}

bool ZT_Win_X11::sharedMemory() const {
    return x && x->c && x->shared;
}

bool ZT_Win_X11::closeRequested() const {
    return x && x->c && x->closeRequested;
}

int ZT_Win_X11::descriptor() const {
    return x && x->c ? xcb_get_file_descriptor(x->c) : -1;
}
