// The JACK back end. libjack is opened with dlopen and reached through a table of the few
// functions used, so that nothing links against it: without the library there is simply no
// instance. Every client is opened with JackNoStartServer; the server's name is libjack's
// own choice (JACK_DEFAULT_SERVER, else "default").
//
// Threads: the server calls `process` on the client's real-time thread between jack_activate
// and jack_deactivate, and the buffer-size, xrun and shutdown callbacks on libjack's other
// threads. Only `process` touches the channels; the others write atomics.
#include "rts_jack.h"

#include <jack/jack.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <unistd.h>

ZT_Chain ZT_Rts_Jack::instances;
ZT_Rts_Jack* ZT_Rts_Jack::currentInstance = nullptr;
const char* ZT_Rts_Jack::library = "libjack.so.0";

namespace {

// The functions of libjack the back end calls, by their names without "jack_".
#define ZT_JACK_FUNCTIONS(X)                                                                       \
    X(client_open)                                                                                 \
    X(client_close)                                                                                \
    X(get_sample_rate)                                                                             \
    X(get_buffer_size)                                                                             \
    X(get_ports)                                                                                   \
    X(free)                                                                                        \
    X(port_register)                                                                               \
    X(port_unregister)                                                                             \
    X(port_get_buffer)                                                                             \
    X(port_name)                                                                                   \
    X(connect)                                                                                     \
    X(set_process_callback)                                                                        \
    X(set_buffer_size_callback)                                                                    \
    X(set_xrun_callback)                                                                           \
    X(on_info_shutdown)                                                                            \
    X(activate)                                                                                    \
    X(deactivate)                                                                                  \
    X(set_error_function)

struct Jack_Api {
#define ZT_JACK_POINTER(name) decltype(&jack_##name) name = nullptr;
    ZT_JACK_FUNCTIONS(ZT_JACK_POINTER)
#undef ZT_JACK_POINTER
};

// Filled once, by the first classInit that finds the library, and never unloaded (libjack
// keeps threads and process-wide state). Read-only afterwards, real-time thread included.
Jack_Api jack;
bool jackLoaded = false;

std::atomic<ZT_Rts_Process> processCallback{nullptr};

// libjack reports a failed open (no server) on standard error in several lines; the back
// end answers that with a code of its own, so those lines are dropped. Other messages pass.
std::atomic<int> quietOpens{0};

void onJackError(const char* message) {
    if (quietOpens.load(std::memory_order_relaxed) == 0)
        std::fprintf(stderr, "JACK: %s\n", message);
}

// Loads the library when present. A later call with a missing `library` answers false too
// (tests), while the table loaded first stays in use.
bool loadJack() {
    void* handle = dlopen(ZT_Rts_Jack::library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    if (jackLoaded) {
        dlclose(handle); // the same library again: drop the extra reference
        return true;
    }
    Jack_Api api;
    bool complete = true;
#define ZT_JACK_RESOLVE(name)                                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, "jack_" #name));                 \
    complete = complete && api.name;
    ZT_JACK_FUNCTIONS(ZT_JACK_RESOLVE)
#undef ZT_JACK_RESOLVE
    if (!complete) {
        dlclose(handle);
        return false;
    }
    jack = api;
    jackLoaded = true;
    jack.set_error_function(onJackError);
    return true;
}

jack_client_t* openClient() {
    quietOpens.fetch_add(1);
    jack_status_t status{};
    jack_client_t* client = jack.client_open(ZT_Rts_Jack::clientName(), JackNoStartServer, &status);
    quietOpens.fetch_sub(1);
    return client;
}

// The server's physical ports of one direction (capture: flags JackPortIsOutput).
struct Physical_Ports {
    const char** names = nullptr;
    int count = 0;

    Physical_Ports(jack_client_t* client, unsigned long direction)
        : names(jack.get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsPhysical | direction)) {
        while (names && names[count])
            ++count;
    }
    ~Physical_Ports() {
        if (names) jack.free(names);
    }
    Physical_Ports(const Physical_Ports&) = delete;
    Physical_Ports& operator=(const Physical_Ports&) = delete;
};

constexpr std::uint32_t jackFormat = ZT_Rts_Format::real(4);

} // namespace

// The open client of a running mode: one port per channel, inputs first. The arrays are
// sized at `mode` and read by `process` without a lock; they change only while the client
// is inactive.
struct ZT_Rts_Jack::Link {
    ZT_Rts_Jack* owner;
    jack_client_t* client = nullptr;
    std::unique_ptr<jack_port_t*[]> ports;
    std::unique_ptr<ZT_Rts::Chan*[]> chans;
    int count = 0;       // ports registered so far
    int inputs = 0;      // of which inputs
    bool active = false; // between jack_activate and jack_deactivate

    explicit Link(ZT_Rts_Jack* o) : owner(o) {}
};

// The server's calls into the back end.
struct ZT_Rts_Jack_Callbacks {
    // Once per cycle: every channel points into its port's buffer for this cycle.
    static int process(jack_nframes_t frames, void* arg) {
        ZT_Rts_Jack::Link& link = *static_cast<ZT_Rts_Jack::Link*>(arg);
        for (int i = 0; i < link.count; ++i) {
            ZT_Rts::Chan& chan = *link.chans[i];
            chan.data = jack.port_get_buffer(link.ports[i], frames);
            // Written only when the buffer size changed, so that a steady stream leaves the
            // length that `mode` set untouched for readers on other threads.
            if (chan.frames != std::int32_t(frames)) chan.frames = std::int32_t(frames);
        }
        if (ZT_Rts_Process p = processCallback.load(std::memory_order_relaxed)) p();
        link.owner->calls.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // The channels follow at the next cycle, whose frame count `process` copies.
    static int bufferSize(jack_nframes_t frames, void* arg) {
        static_cast<ZT_Rts_Jack::Link*>(arg)->owner->bufferFrames.store(std::int32_t(frames));
        return 0;
    }
    static int xrun(void* arg) {
        static_cast<ZT_Rts_Jack::Link*>(arg)->owner->late.fetch_add(1);
        return 0;
    }
    // The server is gone: the client may no longer be used, only closed.
    static void shutdown(jack_status_t, const char*, void* arg) {
        static_cast<ZT_Rts_Jack::Link*>(arg)->owner->serverStopped.store(true);
    }
};

ZT_Rts_Jack::ZT_Rts_Jack() : ZT_Rts("JACK"), classItem(this) {}

ZT_Rts_Jack::~ZT_Rts_Jack() {
    closeLink();
    instances.remove(&classItem);
    if (currentInstance == this) currentInstance = nullptr;
}

// jackd2 (1.9.21) names a client's socket in /dev/shm after the client alone, not its
// server: two processes opening clients of one name at the same moment break each other's
// open, even on different servers. Hence a name of the process's own.
const char* ZT_Rts_Jack::clientName() {
    static char name[32];
    if (!name[0]) std::snprintf(name, sizeof name, "varnel-%d", int(getpid()));
    return name;
}

ZT_result ZT_Rts_Jack::classInit(ZT_Rts_Process process) {
    processCallback.store(process);
    if (!loadJack()) return ZT_OK;
    // One instance for the server, however often classInit runs. This also keeps the probe
    // from running while a client of ours is open: after the server has gone, a failed open
    // makes libjack (jackd2 1.9.21) free every client of the process, and closing ours then
    // faults.
    if (instances.count > 0) return ZT_OK;
    // A short-lived client answers whether a server runs; it is not kept (see the header).
    jack_client_t* probe = openClient();
    if (!probe) return ZT_OK;
    jack.client_close(probe);
    ZT_Rts_Jack* rts = new (std::nothrow) ZT_Rts_Jack;
    if (!rts) return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    instances.insert(&rts->classItem);
    ZT_Rts_instances.insert(&rts->instanceItem);
    return ZT_OK;
}

ZT_result ZT_Rts_Jack::init() {
    // A mode runs (or its server has gone and free has not closed it yet): its mode and
    // channels stay as they are, and no other client is opened (see classInit).
    if (link) return ZT_ERROR_AUDIO;
    jack_client_t* client = jackLoaded ? openClient() : nullptr;
    if (!client) return ZT_ERROR_AUDIO_CANNOT_OPEN;
    const std::int32_t rate = std::int32_t(jack.get_sample_rate(client));
    const std::int32_t frames = std::int32_t(jack.get_buffer_size(client));
    int captures;
    {
        Physical_Ports capture(client, JackPortIsOutput);
        captures = capture.count;
    }
    jack.client_close(client);

    clearModes(modes);
    clearChans(inputs);
    ZT_result result =
        addMode(rate, frames, 32, captures) ? ZT_OK : ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    for (int k = 0; k < captures && result == ZT_OK; ++k) {
        char name[64];
        channelName(name, false, k);
        if (!addInput(name, jackFormat, frames)) result = ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    }
    if (result != ZT_OK) {
        clearModes(modes);
        clearChans(inputs);
        return result;
    }
    bufferFrames.store(frames);
    currentInstance = this;
    return ZT_OK;
}

ZT_result ZT_Rts_Jack::mode(Mode* m) {
    if (link) return ZT_ERROR_AUDIO;
    if (!jackLoaded || !m || m->item.owner != &modes) return ZT_ERROR_AUDIO_CANNOT_OPEN;
    link = new (std::nothrow) Link(this);
    if (!link) return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    calls.store(0);
    late.store(0);
    serverStopped.store(false);
    link->client = openClient();
    if (!link->client) {
        closeLink();
        return ZT_ERROR_AUDIO_CANNOT_OPEN;
    }
    jack_client_t* client = link->client;
    const std::int32_t frames = std::int32_t(jack.get_buffer_size(client));
    // A server restarted at another rate cannot run this mode.
    if (std::int32_t(jack.get_sample_rate(client)) != m->rate) {
        closeLink();
        return ZT_ERROR_AUDIO_CANNOT_OPEN;
    }
    Physical_Ports capture(client, JackPortIsOutput);
    Physical_Ports playback(client, JackPortIsInput);

    for (int k = 0; k < playback.count; ++k) {
        char name[64];
        channelName(name, true, k);
        if (!addOutput(name, jackFormat, frames)) {
            closeLink();
            return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
        }
    }
    const int total = inputs.count + outputs.count;
    link->ports.reset(new (std::nothrow) jack_port_t*[total > 0 ? total : 1]);
    link->chans.reset(new (std::nothrow) ZT_Rts::Chan*[total > 0 ? total : 1]);
    if (!link->ports || !link->chans) {
        closeLink();
        return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    }

    // One port per channel, named like it.
    link->inputs = inputs.count;
    for (int i = 0; i < total; ++i) {
        const bool out = i >= link->inputs;
        Chan* chan = out ? outputAt(i - link->inputs) : inputAt(i);
        chan->format = jackFormat;
        chan->frames = frames;
        chan->data = nullptr;
        jack_port_t* port = jack.port_register(client, chan->name, JACK_DEFAULT_AUDIO_TYPE,
                                               out ? JackPortIsOutput : JackPortIsInput, 0);
        if (!port) {
            closeLink();
            return ZT_ERROR_AUDIO;
        }
        link->ports[i] = port;
        link->chans[i] = chan;
        link->count = i + 1;
    }

    bufferFrames.store(frames);
    if (jack.set_process_callback(client, ZT_Rts_Jack_Callbacks::process, link) ||
        jack.set_buffer_size_callback(client, ZT_Rts_Jack_Callbacks::bufferSize, link) ||
        jack.set_xrun_callback(client, ZT_Rts_Jack_Callbacks::xrun, link)) {
        closeLink();
        return ZT_ERROR_AUDIO;
    }
    jack.on_info_shutdown(client, ZT_Rts_Jack_Callbacks::shutdown, link);

    ZT_Rts::mode(m);
    if (jack.activate(client)) {
        closeLink();
        return ZT_ERROR_AUDIO;
    }
    link->active = true;
    // Physical capture k feeds input k; output k feeds physical playback k.
    for (int k = 0; k < link->inputs && k < capture.count; ++k)
        if (jack.connect(client, capture.names[k], jack.port_name(link->ports[k]))) {
            closeLink();
            return ZT_ERROR_AUDIO;
        }
    for (int k = 0; k < outputs.count && k < playback.count; ++k)
        if (jack.connect(client, jack.port_name(link->ports[link->inputs + k]),
                         playback.names[k])) {
            closeLink();
            return ZT_ERROR_AUDIO;
        }
    return ZT_OK;
}

// Ends the client of a running mode, if any: deactivate (after which the server never calls
// `process` again), unregister, close; then the output channels go (base free). Every step
// is taken even when an earlier one failed. After the server stopped (even while closing),
// only the close remains and its answer does not count.
ZT_result ZT_Rts_Jack::closeLink() {
    if (!link) return ZT_OK;
    ZT_result result = ZT_OK;
    if (link->client) {
        const bool alive = !serverStopped.load();
        if (alive && link->active && jack.deactivate(link->client)) result = ZT_ERROR_AUDIO;
        for (int i = 0; alive && i < link->count; ++i)
            if (jack.port_unregister(link->client, link->ports[i])) result = ZT_ERROR_AUDIO;
        if (jack.client_close(link->client)) result = ZT_ERROR_AUDIO;
        if (serverStopped.load()) result = ZT_OK;
    }
    for (ZT_Chain_Item* i = inputs.first(); i != inputs.end(); i = i->next)
        static_cast<Chan*>(i->data)->data = nullptr;
    delete link;
    link = nullptr;
    ZT_Rts::free();
    return result;
}

ZT_result ZT_Rts_Jack::free() {
    return closeLink();
}

ZT_result ZT_Rts_Jack::exit() {
    const ZT_result result = closeLink();
    ZT_Rts::exit();
    return result;
}
