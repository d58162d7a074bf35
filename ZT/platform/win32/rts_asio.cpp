#include "rts_asio.h"

#include <windows.h>

#include <new>

namespace F = ZT_Rts_Format;

ZT_Rts_Process ZT_Rts_Asio::process = nullptr;
ZT_Asio::DriverList ZT_Rts_Asio::driverList;
ZT_Asio::DriverInfo ZT_Rts_Asio::driverInfo;
std::atomic<ZT_Rts_Asio*> ZT_Rts_Asio::currentInstance{nullptr};
ZT_Rts_Asio* ZT_Rts_Asio::holder = nullptr;
std::atomic<std::int32_t> ZT_Rts_Asio::switchesInFlight{0};
ZT_Chain ZT_Rts_Asio::instances;

namespace {

// The report sites are fixed: file, procedure, line and message are what users see.
constexpr const char* reportFile = "ZT/Rts/Asio";
struct Site {
    const char* proc;
    int line;
    const char* message;
};
constexpr Site asioInit{"ZT_Rts_Asio::init", 185, "ASIOInit"};
constexpr Site asioGetChannels{"ZT_Rts_Asio::init", 190, "ASIOGetChannels"};
constexpr Site asioGetBufferSize{"ZT_Rts_Asio::init", 197, "ASIOGetBufferSize"};
constexpr Site asioSetSampleRate{"ZT_Rts_Asio::mode", 242, "ASIOSetSampleRate"};
constexpr Site asioCreateBuffers{"ZT_Rts_Asio::mode", 291, "ASIOCreateBuffers"};
constexpr Site asioStart{"ZT_Rts_Asio::mode", 296, "ASIOStart"};
constexpr Site asioStop{"ZT_Rts_Asio::free", 309, "ASIOStop"};

ZT_result report(const Site& s) {
    ZT_error_func(reportFile, s.line, s.proc, __DATE__, __TIME__, s.message);
    return ZT_ERROR_AUDIO;
}

// The rates a mode may have, in the order modes are listed.
constexpr std::int32_t rates[] = {48000, 96000, 192000, 44100};

// The format word of a sample type, or 0 for a type that is not offered (big-endian, one bit).
std::uint32_t formatOf(ZT_Asio::SampleType type) {
    using namespace ZT_Asio;
    switch (type) {
    case int16LSB: return F::integer(2, 16);
    case int24LSB: return F::integer(3, 24);
    case int32LSB: return F::integer(4, 32);
    case float32LSB: return F::real(4, 32);
    case float64LSB: return F::real(8, 64);
    case int32LSB16: return F::integer(4, 16, 16);
    case int32LSB18: return F::integer(4, 18, 14);
    case int32LSB20: return F::integer(4, 20, 12);
    case int32LSB24: return F::integer(4, 24, 8);
    default: return 0;
    }
}

// Points the channels of `list` at half `index` of the buffer-list entries from `entry` on.
void pointChannels(ZT_Chain& list, const ZT_Asio::BufferInfo* entry, std::int32_t index) {
    for (ZT_Chain_Item* i = list.first(); i != list.end(); i = i->next, ++entry)
        static_cast<ZT_Rts::Chan*>(i->data)->data = entry->buffers[index];
}

// The callbacks handed to the driver. The driver's thread runs them.
void onBufferSwitch(std::int32_t index, ZT_Asio::Bool) {
    ZT_Rts_Asio::switchesInFlight.fetch_add(1);
    if (ZT_Rts_Asio* r = ZT_Rts_Asio::currentInstance.load()) r->bufferSwitch(index);
    ZT_Rts_Asio::switchesInFlight.fetch_sub(1);
}

void onSampleRateChange(double) {}

std::int32_t onMessage(std::int32_t selector, std::int32_t value, void*, double*) {
    using namespace ZT_Asio;
    switch (selector) {
    case selectorSupported:
        return value == engineVersion || value == resetRequest || value == resyncRequest ||
               value == latenciesChanged || value == supportsTimeInfo ||
               value == supportsTimeCode || value == 10;
    case engineVersion: return 2;
    case resetRequest:
    case resyncRequest:
    case latenciesChanged: return 1;
    default: return 0; // the time-information switch is not wanted (supportsTimeInfo: 0)
    }
}

ZT_Asio::Time* onBufferSwitchTimeInfo(ZT_Asio::Time*, std::int32_t index, ZT_Asio::Bool direct) {
    onBufferSwitch(index, direct);
    return nullptr;
}

} // namespace

ZT_result ZT_Rts_Asio::classInit(ZT_Rts_Process p) {
    process = p;
    driverList.read();
    for (int i = 0; i < driverList.count; ++i) {
        auto* r = new (std::nothrow) ZT_Rts_Asio(driverList.entries[i].name);
        if (!r) return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
        instances.insert(&r->classItem);
        ZT_Rts_instances.insert(&r->instanceItem);
    }
    return ZT_OK;
}

ZT_Rts_Asio::ZT_Rts_Asio(const char* n) : ZT_Rts(n), classItem(this) {
    callbacks = {onBufferSwitch, onSampleRateChange, onMessage, onBufferSwitchTimeInfo};
}

ZT_Rts_Asio::~ZT_Rts_Asio() {
    exit();
    instances.remove(&classItem);
}

bool ZT_Rts_Asio::owns(const Mode* m) {
    for (ZT_Chain_Item* i = modes.first(); i != modes.end(); i = i->next)
        if (i->data == m) return true;
    return false;
}

ZT_Rts_Asio::Chan* ZT_Rts_Asio::addChannel(ZT_Chain& list, const ZT_Asio::ChannelInfo& info,
                                           std::uint32_t format) {
    char name[sizeof info.name + 1] = {};
    for (std::size_t k = 0; k < sizeof info.name && info.name[k]; ++k)
        name[k] = info.name[k];
    auto* c = new (std::nothrow) Chan(name, format, preferredSize, info.channel);
    if (c) list.insert(&c->item);
    return c;
}

void ZT_Rts_Asio::clearChannels(ZT_Chain& list) {
    while (list.first() != list.end()) {
        ZT_Chain_Item* i = list.first();
        list.remove(i);
        delete static_cast<Chan*>(static_cast<ZT_Rts::Chan*>(i->data));
    }
}

// Offers the driver's `count` channels of one direction in `list`, each with the next entry
// of the buffer list from `entry` on; channels whose information cannot be read, or whose
// type has no format word, are skipped. The number offered, or -1 when memory ran out.
std::int32_t ZT_Rts_Asio::offer(bool input, std::int32_t count, ZT_Chain& list,
                                ZT_Asio::BufferInfo* entry) {
    std::int32_t offered = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        ZT_Asio::ChannelInfo info = {};
        info.channel = i;
        info.isInput = input;
        if (ZT_Asio::getChannelInfo(info) != ZT_Asio::ok) continue;
        const std::uint32_t format = formatOf(info.type);
        if (!format) continue;
        if (!addChannel(list, info, format)) return -1;
        entry[offered++] = {input, i, {nullptr, nullptr}};
    }
    return offered;
}

ZT_result ZT_Rts_Asio::init() {
    // One driver at a time: a streaming one is not taken away from its instance.
    if (holder && holder->started) return ZT_ERROR_AUDIO;
    currentInstance.store(nullptr);
    if (holder && holder != this) holder->forgetDriver();
    holder = nullptr;
    current.store(nullptr);
    clearChannels(outputs);
    clearChannels(inputs);
    clearModes(modes);
    inputCount = outputCount = driverOutputs = 0;
    buffersCreated = false; // loading releases the driver that held them

    const ZT_Asio::DriverList::Entry* entry = driverList.find(name);
    if (entry && ZT_Asio::loadDriver(*entry))
        holder = this;
    else
        ZT_Asio::releaseDriver();
    if (ZT_Asio::initDriver(driverInfo) != ZT_Asio::ok) return report(asioInit);
    if (ZT_Asio::getChannels(inputCount, outputCount) != ZT_Asio::ok) {
        inputCount = outputCount = 0;
        return report(asioGetChannels);
    }
    inputCount = inputCount < 0 ? 0 : inputCount > maxChannels ? maxChannels : inputCount;
    outputCount = outputCount < 0 ? 0 : outputCount > maxChannels ? maxChannels : outputCount;
    if (ZT_Asio::getBufferSize(minimumSize, maximumSize, preferredSize, granularity) != ZT_Asio::ok)
        return report(asioGetBufferSize);

    for (std::int32_t rate : rates)
        if (ZT_Asio::canSampleRate(rate) == ZT_Asio::ok &&
            !addMode(rate, preferredSize, 32, inputCount))
            return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    driverOutputs = outputCount;
    inputCount = offer(true, inputCount, inputs, bufferList);
    if (inputCount < 0) {
        inputCount = 0;
        return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    }
    currentInstance.store(this);
    return ZT_OK;
}

// Another instance's init releases this instance's driver, and with it the buffers.
void ZT_Rts_Asio::forgetDriver() {
    current.store(nullptr);
    buffersCreated = false;
    clearChannels(outputs);
}

ZT_result ZT_Rts_Asio::mode(Mode* m) {
    if (started) return ZT_ERROR_AUDIO;
    // Only this instance's modes, and only while its driver is the one loaded.
    if (!m || !owns(m) || currentInstance.load() != this) return ZT_ERROR_AUDIO_CANNOT_OPEN;
    ZT_Rts::mode(m);
    if (ZT_Asio::setSampleRate(m->rate) != ZT_Asio::ok) return report(asioSetSampleRate);

    clearChannels(outputs);
    outputCount = offer(false, driverOutputs, outputs, bufferList + inputCount);
    if (outputCount < 0) {
        outputCount = 0;
        return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    }
    // Buffers left by a stop that failed go first: a driver holds one set at a time.
    if (buffersCreated) ZT_Asio::disposeBuffers();
    buffersCreated = false;
    if (ZT_Asio::createBuffers(bufferList, inputCount + outputCount, preferredSize, &callbacks) !=
        ZT_Asio::ok)
        return report(asioCreateBuffers);
    buffersCreated = true;
    if (ZT_Asio::start() != ZT_Asio::ok) return report(asioStart);
    started = true;
    return ZT_OK;
}

// After the driver's stop no switch begins that still sees the mode, and the one under way
// (from a driver that returns from stop too early) is waited for, so that the channels can go.
void ZT_Rts_Asio::stopDriver() {
    current.store(nullptr);
    while (switchesInFlight.load() != 0)
        Sleep(0);
}

// With nothing running it only deletes the outputs (there are none) and calls no driver.
ZT_result ZT_Rts_Asio::free() {
    // After a failed stop the stream counts as ended all the same: no switch reaches the
    // process callback any more, and the driver's buffers are disposed of before the next
    // mode creates them, or go with the driver.
    const bool stopped = !started || ZT_Asio::stop() == ZT_Asio::ok;
    started = false;
    stopDriver();
    if (stopped && buffersCreated) {
        ZT_Asio::disposeBuffers();
        buffersCreated = false;
    }
    clearChannels(outputs);
    ZT_Rts::free();
    return stopped ? ZT_OK : report(asioStop);
}

ZT_result ZT_Rts_Asio::exit() {
    free();
    clearChannels(inputs);
    const ZT_result code = ZT_Rts::exit();
    if (currentInstance.load() == this) currentInstance.store(nullptr);
    if (holder == this) {
        holder = nullptr;
        ZT_Asio::releaseDriver();
    }
    buffersCreated = false; // left by a failed stop, they went with the driver
    return code;
}

void ZT_Rts_Asio::bufferSwitch(std::int32_t index) noexcept {
    if (!current.load()) return;
    index &= 1; // a driver's stray index must not reach past the two halves
    pointChannels(inputs, bufferList, index);
    pointChannels(outputs, bufferList + inputCount, index);
    if (process) process();
}
