// The test driver's COM server and slots: a class factory per driver number, the driver
// object's IUnknown, and every ASIO slot except the running stream's (test_asio_stream.cpp).
// Every slot is counted, checks its pointers, and fails when the configuration says so.
#include "asio_registry.h"
#include "test_asio_impl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TestAsio {

// One count for the whole DLL: live driver objects, references to the static factories and server
// locks all add to it. DllCanUnloadNow answers S_OK only when it is zero, so a count that is not
// given back keeps the DLL loaded.
std::atomic<long> moduleReferences{0};

namespace {

using namespace ZT_Asio;

// Gives 1 to 4 for a class id served here and 0 for any other, which DllGetClassObject takes as an
// unknown class.
int driverNumber(REFCLSID clsid) {
    for (int k = 1; k <= varnelTestAsioDrivers; ++k)
        if (IsEqualGUID(clsid, varnelTestAsioClsid(k))) return k;
    return 0;
}

// strncpy adds no terminator when the source fills the room, so the last byte is set by hand: with
// size 32 at most 31 characters are kept. It also pads with zeros, so the whole size must be
// writable.
void copyText(char* to, const char* from, std::size_t size) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

// One static factory per driver number; its references keep the module loaded.
class Factory final : public IClassFactory {
public:
    // Set by DllGetClassObject before the factory is handed out; CreateInstance passes it on to
    // the new driver.
    int k = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The factories are static and never deleted, so the value returned is the DLL's count, not
    // one factory's own.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++moduleReferences); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--moduleReferences); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The object starts with one reference. A successful QueryInterface makes it two and the
        // Release below leaves the caller's one; a refused interface id leaves none, and that
        // Release deletes the object.
        TestDriver* driver = new (std::nothrow) TestDriver(k);
        if (!driver) return E_OUTOFMEMORY;
        const HRESULT result = driver->QueryInterface(iid, object);
        driver->Release(); // the caller's reference, if QueryInterface gave one
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++moduleReferences : --moduleReferences;
        return S_OK;
    }
};
Factory factories[varnelTestAsioDrivers];

HMODULE thisModule() {
    HMODULE module = nullptr;
    // Looking the module up by an address inside it finds this DLL rather than the host's program.
    // The handle adds no reference, so nobody has to free it.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

// The registry view of this DLL's own bitness.
constexpr REGSAM ownView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

} // namespace

TestDriver::TestDriver(int k) : k_(k), shared_(shared(k)) {
    std::string ignored;
    // A null configuration gives the defaults, so slots called before init already have channels,
    // a buffer size and a current rate.
    parseConfig(nullptr, &config_, &ignored);
    rate_ = config_.rates[0];
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency_ = f.QuadPart;
    ++moduleReferences;
    ++shared_.instances;
}

TestDriver::~TestDriver() {
    halt();
    release();
    --shared_.instances;
    // Given back last, because DllCanUnloadNow may answer S_OK as soon as it reaches zero.
    --moduleReferences;
}

// Called before the null checks, so a null is recorded too. The value goes through intptr_t, which
// the tests use as well, so both sides widen a 32-bit pointer alike. Relaxed order is enough for a
// figure that guards no other data.
void TestDriver::pointer(const void* p) {
    shared_.lastPointer.store(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)),
                              std::memory_order_relaxed);
}

HRESULT STDMETHODCALLTYPE TestDriver::QueryInterface(REFIID iid, void** object) {
    count(varnelTestAsioQueryInterface);
    if (!object) return E_POINTER;
    *object = nullptr;
    // An ASIO host asks for the driver by its class id, so that id serves as the interface id.
    // Each driver knows only its own: driver 2 refuses the id of driver 3.
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, varnelTestAsioClsid(k_)))
        return E_NOINTERFACE;
    *object = static_cast<Driver*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE TestDriver::AddRef() {
    count(varnelTestAsioAddRef);
    return ULONG(++references_);
}

ULONG STDMETHODCALLTYPE TestDriver::Release() {
    count(varnelTestAsioRelease);
    // Kept in a local, so that the return reads no member after the delete.
    const long left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
}

Bool TestDriver::init(void*) {
    count(varnelTestAsioInit);
    if (!channels_.empty()) return 1; // a second init while the buffers exist changes nothing
    // getenv reads the C runtime's environment, which varnelTestAsioConfigure changes through
    // _putenv_s. On a bad setting the parser's message stays in error_ for getErrorMessage.
    if (!parseConfig(std::getenv(varnelTestAsioConfigVariable(k_)), &config_, &error_)) return 0;
    rate_ = config_.rates[0];
    signal_.clear();
    if (!config_.signalPath.empty()) {
        FILE* file = std::fopen(config_.signalPath.c_str(), "rb");
        if (!file) {
            error_ = "cannot read the test signal " + config_.signalPath;
            return 0;
        }
        std::int16_t block[4096];
        std::size_t n;
        // fread counts whole two-byte samples, so an odd last byte is dropped. Samples are taken
        // in the machine's byte order, which is little-endian on Windows.
        while ((n = std::fread(block, 2, 4096, file)) > 0)
            signal_.insert(signal_.end(), block, block + n);
        std::fclose(file);
    }
    // Tested after the configuration is read, since the order to fail comes from there.
    if (fails(failInit)) {
        error_ = "test driver told to fail init";
        return 0;
    }
    error_.clear();
    return 1;
}

void TestDriver::getDriverName(char* name) {
    count(varnelTestAsioGetDriverName);
    pointer(name);
    if (name) copyText(name, varnelTestAsioName(k_), 32);
}

std::int32_t TestDriver::getDriverVersion() {
    count(varnelTestAsioGetDriverVersion);
    return 1;
}

void TestDriver::getErrorMessage(char* text) {
    count(varnelTestAsioGetErrorMessage);
    pointer(text);
    // The host must give 124 bytes. The text is that of the last init: empty after a success, the
    // reason after a failure.
    if (text) copyText(text, error_.c_str(), 124);
}

Error TestDriver::getChannels(std::int32_t* inputs, std::int32_t* outputs) {
    count(varnelTestAsioGetChannels);
    pointer(outputs);
    // Pointers are checked before the configured failure, so a null answers invalidParameter even
    // with fail=getChannels.
    if (!inputs || !outputs) return invalidParameter;
    if (fails(failGetChannels)) return hwMalfunction;
    *inputs = static_cast<std::int32_t>(config_.inTypes.size());
    *outputs = static_cast<std::int32_t>(config_.outTypes.size());
    return ok;
}

Error TestDriver::getLatencies(std::int32_t* input, std::int32_t* output) {
    count(varnelTestAsioGetLatencies);
    pointer(output);
    if (!input || !output) return invalidParameter;
    *input = *output = config_.frames;
    return ok;
}

Error TestDriver::getBufferSize(std::int32_t* minimum, std::int32_t* maximum,
                                std::int32_t* preferred, std::int32_t* granularity) {
    count(varnelTestAsioGetBufferSize);
    // Of the four pointers the last is recorded: arguments taken from shifted places would show
    // there.
    pointer(granularity);
    if (!minimum || !maximum || !preferred || !granularity) return invalidParameter;
    if (fails(failGetBufferSize)) return hwMalfunction;
    *minimum = *maximum = *preferred = config_.frames;
    *granularity = 0;
    return ok;
}

bool TestDriver::accepts(double rate) const {
    // The comparison is exact: with the default rates 44100 is accepted and 44100.5 is not.
    for (double r : config_.rates)
        if (r == rate) return true;
    return false;
}

Error TestDriver::canSampleRate(double rate) {
    count(varnelTestAsioCanSampleRate);
    shared_.lastRate.store(rate, std::memory_order_relaxed);
    if (fails(failCanSampleRate)) return hwMalfunction;
    return accepts(rate) ? ok : noClock;
}

Error TestDriver::getSampleRate(double* rate) {
    count(varnelTestAsioGetSampleRate);
    pointer(rate);
    if (!rate) return invalidParameter;
    *rate = rate_;
    return ok;
}

// The order of the checks decides the answer: a configured failure, then an unknown rate, then a
// change while running. Setting the current rate again during a run is still ok. A refused call
// leaves rate_ as it was.
Error TestDriver::setSampleRate(double rate) {
    count(varnelTestAsioSetSampleRate);
    shared_.lastRate.store(rate, std::memory_order_relaxed);
    if (fails(failSetSampleRate)) return hwMalfunction;
    if (!accepts(rate)) return noClock;
    // The clock thread paces by the rate it started with.
    if (running_ && rate != rate_) return invalidMode;
    rate_ = rate;
    return ok;
}

Error TestDriver::getClockSources(ClockSource* sources, std::int32_t* count) {
    // The parameter count hides the counting method, hence the explicit this.
    this->count(varnelTestAsioGetClockSources);
    pointer(sources);
    // On entry *count is the room in the host's array, on return the number of entries written.
    if (!sources || !count || *count < 1) return invalidParameter;
    // The source has index 0, the one value setClockSource accepts, and the 1 marks it as current.
    sources[0] = ClockSource{0, -1, -1, 1, {}};
    copyText(sources[0].name, "Internal", 32);
    *count = 1;
    return ok;
}

Error TestDriver::setClockSource(std::int32_t index) {
    count(varnelTestAsioSetClockSource);
    return index == 0 ? ok : invalidParameter;
}

Error TestDriver::getSamplePosition(Samples* position, TimeStamp* time) {
    count(varnelTestAsioGetSamplePosition);
    pointer(time);
    if (!position || !time) return invalidParameter;
    // Without a running stream both results are left untouched.
    if (!running_ || stopping_) return spNotAdvancing;
    // Split into a high and a low 32-bit word, high first: position 4294967552 becomes {1, 256}.
    // The unsigned type makes the shift bring in zeros.
    const auto p = static_cast<std::uint64_t>(position_.load());
    const auto t = static_cast<std::uint64_t>(stampNs_.load());
    *position = Samples{static_cast<std::uint32_t>(p >> 32), static_cast<std::uint32_t>(p)};
    *time = TimeStamp{static_cast<std::uint32_t>(t >> 32), static_cast<std::uint32_t>(t)};
    return ok;
}

Error TestDriver::getChannelInfo(ChannelInfo* info) {
    count(varnelTestAsioGetChannelInfo);
    pointer(info);
    if (!info) return invalidParameter;
    // Added before the range check, so refused channel numbers, negative ones included, count in
    // the sum too.
    shared_.channelInfoSum.fetch_add(info->channel, std::memory_order_relaxed);
    if (fails(failGetChannelInfo)) return hwMalfunction;
    const std::vector<int>& types = info->isInput ? config_.inTypes : config_.outTypes;
    const std::vector<int>& bad = info->isInput ? config_.badInputs : config_.badOutputs;
    // Must come before types is indexed below.
    if (info->channel < 0 || info->channel >= static_cast<std::int32_t>(types.size()))
        return invalidParameter;
    for (int b : bad)
        if (b == info->channel) return invalidParameter;
    info->isActive = 0;
    // A channel is active while channels_ holds it. The host's isInput may be any nonzero value,
    // so it is made a bool before comparing.
    for (const Channel& c : channels_)
        if (c.isInput == (info->isInput != 0) && c.number == info->channel) info->isActive = 1;
    info->channelGroup = 0;
    info->type = types[static_cast<std::size_t>(info->channel)];
    // Names count from 1 while channels count from 0: input 0 is "In 1".
    std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "In" : "Out",
                  static_cast<int>(info->channel) + 1);
    return ok;
}

Error TestDriver::controlPanel() {
    count(varnelTestAsioControlPanel);
    return ok;
}

Error TestDriver::future(std::int32_t selector, void* argument) {
    count(varnelTestAsioFuture);
    pointer(argument);
    const std::int32_t canTimeInfo = 10;
    // A selector that is supported answers success, not the ok of the other slots.
    return selector == canTimeInfo ? success : notPresent;
}

Error TestDriver::outputReady() {
    count(varnelTestAsioOutputReady);
    return notPresent;
}

} // namespace TestAsio

using TestAsio::factories;

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const int k = TestAsio::driverNumber(clsid);
    if (k == 0) return CLASS_E_CLASSNOTAVAILABLE;
    // Set before QueryInterface gives the factory out. Repeated calls write the same number.
    factories[k - 1].k = k;
    return factories[k - 1].QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return TestAsio::moduleReferences == 0 ? S_OK : S_FALSE;
}

// regsvr32: the four drivers in this DLL's own registry view, naming this DLL.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(TestAsio::thisModule(), path, MAX_PATH);
    // A full buffer means the path was cut off, and a shortened path must not reach the registry.
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    std::string error;
    for (int k = 1; k <= varnelTestAsioDrivers; ++k)
        if (!TestAsio::writeDriverKeys(TestAsio::ownView, k, path, &error)) return E_FAIL;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    for (int k = 1; k <= varnelTestAsioDrivers; ++k)
        TestAsio::removeDriverKeys(TestAsio::ownView, k);
    return S_OK;
}

extern "C" bool VarnelTestAsio_stats(int k, VarnelTestAsioStats* out) {
    // The range is checked before shared(k) is asked for. C linkage keeps the exported name plain
    // for GetProcAddress.
    if (k < 1 || k > varnelTestAsioDrivers || !out) return false;
    TestAsio::snapshot(TestAsio::shared(k), out);
    return true;
}

extern "C" void VarnelTestAsio_reset(int k) {
    if (k >= 1 && k <= varnelTestAsioDrivers) TestAsio::clearShared(TestAsio::shared(k));
}
