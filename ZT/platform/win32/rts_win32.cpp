#include "rts_win32.h"

#include "rts_win32_calls.h"

#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

#include <cstring>
#include <initializer_list>
#include <new>

static_assert(sizeof(WAVEHDR) == ZT_Rts_Win32::headerSize && alignof(WAVEHDR) <= alignof(void*));
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == ZT_Rts_Win32::formatSize &&
              alignof(WAVEFORMATEXTENSIBLE) <= 4);

const ZT_Rts_Win32_Calls ZT_Rts_Win32_winmm = {
    waveInOpen,      waveInClose,  waveInPrepareHeader,  waveInUnprepareHeader,
    waveInAddBuffer, waveInStart,  waveInStop,           waveInReset,
    waveOutOpen,     waveOutClose, waveOutPrepareHeader, waveOutUnprepareHeader,
    waveOutWrite,    waveOutReset,
};
ZT_Rts_Win32_Calls ZT_Rts_Win32_calls = ZT_Rts_Win32_winmm;

ZT_Rts_Process ZT_Rts_Win32::process = nullptr;
std::atomic<ZT_Rts_Win32*> ZT_Rts_Win32::currentInstance{nullptr};
std::atomic<std::uint32_t> ZT_Rts_Win32::stopMask{0};
ZT_Chain ZT_Rts_Win32::instances;

namespace {

constexpr std::uint32_t allBuffers = (1u << ZT_Rts_Win32::bufferCount) - 1;
// Device 0 as the wave mapper reaches it, in exactly the format given (no conversion).
constexpr DWORD openFlags = WAVE_MAPPED | WAVE_FORMAT_DIRECT;
constexpr int inputChannels = 2;
// Waits of `free`: for the stop lock, and for the input buffers to come back.
constexpr DWORD stopWaitMs = 10000;
constexpr int deviceTries = 10;
constexpr DWORD retryPauseMs = 500;

WAVEHDR& header(unsigned char (&bytes)[ZT_Rts_Win32::headerSize]) {
    return *reinterpret_cast<WAVEHDR*>(bytes);
}

// The flags winmm updates on its own thread (WHDR_DONE above all).
DWORD flagsOf(WAVEHDR& h) {
    return std::atomic_ref<DWORD>(h.dwFlags).load(std::memory_order_acquire);
}

// Describes a PCM format in `bytes`: tag 1 for 16-bit mono or stereo, the extensible form
// (valid bits, speaker positions, PCM subformat) for wider samples or more channels.
const WAVEFORMATEX* describeFormat(unsigned char (&bytes)[ZT_Rts_Win32::formatSize],
                                   std::int32_t rate, std::int32_t bits, std::int32_t channels) {
    auto& f = *reinterpret_cast<WAVEFORMATEXTENSIBLE*>(bytes);
    std::memset(&f, 0, sizeof f);
    const bool extensible = bits > 16 || channels > 2;
    f.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
    f.Format.nChannels = WORD(channels);
    f.Format.nSamplesPerSec = DWORD(rate);
    f.Format.wBitsPerSample = WORD(bits);
    f.Format.nBlockAlign = WORD(channels * bits / 8);
    f.Format.nAvgBytesPerSec = DWORD(rate) * f.Format.nBlockAlign;
    if (extensible) {
        f.Format.cbSize = sizeof f - sizeof f.Format;
        f.Samples.wValidBitsPerSample = WORD(bits);
        f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
        if (channels == 4) f.dwChannelMask |= SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
        f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    return &f.Format;
}

// Whether device 0 opens in the format (opened without a callback and closed at once).
template <class Handle, class Open, class Close>
bool opens(Open open, Close close, ZT_Rts_Win32& r, std::int32_t rate, std::int32_t bits,
           std::int32_t channels) {
    Handle h = nullptr;
    if (open(&h, 0, describeFormat(r.format, rate, bits, channels), 0, 0,
             openFlags | CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    close(h);
    return true;
}

// A call of `free`, tried up to ten times with a pause after each failure.
template <class Call> bool tenTries(Call call) {
    for (int i = 0; i < deviceTries; ++i) {
        if (call() == MMSYSERR_NOERROR) return true;
        Sleep(retryPauseMs);
    }
    return false;
}

void CALLBACK inputDone(HWAVEIN, UINT msg, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
    if (msg != WIM_DATA || !param1 || !ZT_Rts_Win32::currentInstance.load()) return;
    const auto* tag = reinterpret_cast<const ZT_Rts_Win32::Tag*>(
        reinterpret_cast<const WAVEHDR*>(param1)->dwUser);
    if (tag) tag->instance->inputFilled(tag->index);
}

// The output device's messages need nothing: the input callback finds done buffers itself.
void CALLBACK outputDone(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Points every channel of `list` into an interleaved buffer: channel j starts j samples in.
void pointInto(ZT_Chain& list, unsigned char* buffer, std::size_t sampleBytes) noexcept {
    std::size_t offset = 0;
    for (ZT_Chain_Item* i = list.first(); i != list.end(); i = i->next) {
        static_cast<ZT_Rts::Chan*>(i->data)->data = buffer + offset;
        offset += sampleBytes;
    }
}

} // namespace

ZT_Rts_Win32::ZT_Rts_Win32() : ZT_Rts("Windows"), classItem(this) {
    for (int k = 0; k < bufferCount; ++k) {
        tags[k] = {this, k};
        header(inHeaders[k]).dwFlags = WHDR_DONE;
        header(outHeaders[k]).dwFlags = WHDR_DONE;
    }
    describeFormat(format, 0, 0, 0); // tag 1, everything else 0
    stopLock.mutex = CreateMutexW(nullptr, FALSE, nullptr);
    stopLock.buffersBack = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ZT_Rts_Win32::~ZT_Rts_Win32() {
    if (inHandle || outHandle) free();
    instances.remove(&classItem);
    ZT_Rts_Win32* self = this;
    currentInstance.compare_exchange_strong(self, nullptr);
    if (stopLock.mutex) CloseHandle(stopLock.mutex);
    if (stopLock.buffersBack) CloseHandle(stopLock.buffersBack);
}

ZT_result ZT_Rts_Win32::classInit(ZT_Rts_Process callback) {
    process = callback;
    auto* r = new (std::nothrow) ZT_Rts_Win32();
    if (!r || !r->stopLock.mutex || !r->stopLock.buffersBack) {
        delete r;
        return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    }
    instances.insert(&r->classItem);
    ZT_Rts_instances.insert(&r->instanceItem);
    return ZT_OK;
}

ZT_result ZT_Rts_Win32::init() {
    if (inHandle || outHandle) return ZT_ERROR_AUDIO;
    // A second init finds the modes afresh.
    clearModes(modes);
    clearChans(inputs);
    const auto& wave = ZT_Rts_Win32_calls;
    static const std::int32_t widths[] = {32, 24, 16};
    static const std::int32_t rates[] = {48000, 96000, 192000, 44100};
    for (std::int32_t bits : widths) {
        for (std::int32_t rate : rates) {
            if (!opens<HWAVEIN>(wave.inOpen, wave.inClose, *this, rate, bits, inputChannels))
                continue;
            for (std::int32_t channels : {4, 2}) {
                if (opens<HWAVEOUT>(wave.outOpen, wave.outClose, *this, rate, bits, channels) &&
                    !addMode(rate, rate / 100, bits, channels))
                    return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
            }
        }
    }
    for (int k = 0; k < inputChannels; ++k) {
        char name[64];
        channelName(name, false, k);
        if (!addInput(name)) return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    }
    currentInstance.store(this);
    return ZT_OK;
}

ZT_result ZT_Rts_Win32::exit() {
    // The callbacks must not outlive the modes and channels they use.
    if (inHandle || outHandle) free();
    return ZT_Rts::exit();
}

ZT_result ZT_Rts_Win32::mode(Mode* m) {
    if (inHandle || outHandle) return ZT_ERROR_AUDIO; // already streaming
    // Only the widths and channel counts that the channels' format words and names describe.
    if (!m || (m->bits != 16 && m->bits != 24 && m->bits != 32) || m->channels < 1 ||
        m->channels > 4)
        return ZT_ERROR_AUDIO_CANNOT_OPEN;
    current.store(m);
    calls.store(0);
    skipped.store(0);
    const std::int32_t frames = m->rate / 100, channels = m->channels, bits = m->bits;
    const std::size_t share = std::size_t(bits / 8) * frames; // one channel's bytes per buffer
    const DWORD inBytes = DWORD(inputChannels * share), outBytes = DWORD(channels * share);

    auto& wave = ZT_Rts_Win32_calls;
    if (wave.inOpen(&inHandle, 0, describeFormat(format, m->rate, bits, inputChannels),
                    DWORD_PTR(&inputDone), DWORD_PTR(this),
                    openFlags | CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        inHandle = nullptr;
        return abandon(ZT_ERROR_AUDIO_CANNOT_OPEN);
    }
    if (wave.outOpen(&outHandle, 0, describeFormat(format, m->rate, bits, channels),
                     DWORD_PTR(&outputDone), DWORD_PTR(this),
                     openFlags | CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        outHandle = nullptr;
        return abandon(ZT_ERROR_AUDIO_CANNOT_OPEN);
    }
    memoryBytes = bufferCount * (outBytes + inBytes);
    memory = new (std::nothrow) unsigned char[memoryBytes]();
    if (!memory) return abandon(ZT_ERROR_MEMORY_CANNOT_ALLOCATE);
    for (int k = 0; k < bufferCount; ++k) {
        outBuffers[k] = memory + k * outBytes;
        inBuffers[k] = memory + bufferCount * outBytes + k * inBytes;
        WAVEHDR& in = header(inHeaders[k]);
        WAVEHDR& out = header(outHeaders[k]);
        std::memset(&in, 0, sizeof in);
        std::memset(&out, 0, sizeof out);
        in.dwUser = out.dwUser = DWORD_PTR(&tags[k]);
        in.dwFlags = WHDR_DONE;
        out.dwFlags = WHDR_DONE;
        out.dwLoops = 1;
    }

    for (ZT_Chain_Item* i = inputs.first(); i != inputs.end(); i = i->next) {
        auto* c = static_cast<Chan*>(i->data);
        c->format = ZT_Rts_Format::integer(inputChannels * bits / 8, bits);
        c->frames = frames;
    }
    clearChans(outputs);
    for (std::int32_t j = 0; j < channels; ++j) {
        char name[64];
        channelName(name, true, j);
        if (!addOutput(name, ZT_Rts_Format::integer(channels * bits / 8, bits), frames))
            return abandon(ZT_ERROR_MEMORY_CANNOT_ALLOCATE);
    }

    for (int k = 0; k < bufferCount; ++k) {
        WAVEHDR& in = header(inHeaders[k]);
        in.lpData = reinterpret_cast<LPSTR>(inBuffers[k]);
        in.dwBufferLength = inBytes;
        if (wave.inPrepare(inHandle, &in, sizeof in) != MMSYSERR_NOERROR ||
            wave.inAddBuffer(inHandle, &in, sizeof in) != MMSYSERR_NOERROR)
            return abandon(ZT_ERROR_AUDIO);
        WAVEHDR& out = header(outHeaders[k]);
        out.lpData = reinterpret_cast<LPSTR>(outBuffers[k]);
        out.dwBufferLength = outBytes;
    }
    if (wave.inStart(inHandle) != MMSYSERR_NOERROR) return abandon(ZT_ERROR_AUDIO);
    return ZT_OK;
}

namespace {

// Hands back every prepared header of a stopped or reset device (winmm needs it before the
// device closes).
template <class Handle, class Unprepare>
void unprepareAll(Handle h,
                  unsigned char (&headers)[ZT_Rts_Win32::bufferCount][ZT_Rts_Win32::headerSize],
                  Unprepare unprepare) {
    for (auto& bytes : headers) {
        WAVEHDR& w = header(bytes);
        if (flagsOf(w) & WHDR_PREPARED) unprepare(h, &w, sizeof w);
    }
}

} // namespace

// A failed `mode`: no processing, devices closed, memory released, outputs gone.
ZT_result ZT_Rts_Win32::abandon(ZT_result code) {
    auto& wave = ZT_Rts_Win32_calls;
    current.store(nullptr);
    if (inHandle) {
        const HWAVEIN in = inHandle;
        wave.inReset(in); // hands back the queued buffers
        unprepareAll(in, inHeaders, wave.inUnprepare);
        wave.inClose(in);
        inHandle = nullptr;
    }
    if (outHandle) {
        wave.outClose(outHandle);
        outHandle = nullptr;
    }
    releaseMemory();
    clearChans(outputs);
    return code;
}

void ZT_Rts_Win32::releaseMemory() {
    delete[] memory;
    memory = nullptr;
    memoryBytes = 0;
    for (int k = 0; k < bufferCount; ++k)
        outBuffers[k] = inBuffers[k] = nullptr;
}

ZT_result ZT_Rts_Win32::free() {
    if (!inHandle && !outHandle) { // nothing streams: nothing to wait for
        releaseMemory();
        return ZT_Rts::free();
    }
    stopMask.store(0);
    ResetEvent(stopLock.buffersBack);
    const DWORD taken = WaitForSingleObject(stopLock.mutex, stopWaitMs);
    // From here the callback hands the buffers back instead of processing. A stream whose
    // mode was cleared already (an earlier free that failed later on) has nothing to hand.
    if (current.exchange(nullptr)) WaitForSingleObject(stopLock.buffersBack, stopWaitMs);
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) ReleaseMutex(stopLock.mutex);
    ZT_Rts::free();
    Sleep(100);

    auto& wave = ZT_Rts_Win32_calls;
    const HWAVEIN in = inHandle;
    const HWAVEOUT out = outHandle;
    if (in && !tenTries([&] { return wave.inStop(in); })) return ZT_ERROR_AUDIO_CANNOT_INPUT_STOP;
    if (out && !tenTries([&] { return wave.outReset(out); }))
        return ZT_ERROR_AUDIO_CANNOT_OUTPUT_RESET;
    if (in) unprepareAll(in, inHeaders, wave.inUnprepare);
    if (out) unprepareAll(out, outHeaders, wave.outUnprepare);
    if (in && !tenTries([&] { return wave.inClose(in); })) return ZT_ERROR_AUDIO_CANNOT_INPUT_CLOSE;
    inHandle = nullptr;
    if (out && !tenTries([&] { return wave.outClose(out); }))
        return ZT_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE;
    outHandle = nullptr;
    releaseMemory();
    return ZT_OK;
}

// On winmm's callback thread: allocates nothing, throws nothing, waits for nothing.
void ZT_Rts_Win32::inputFilled(std::int32_t k) noexcept {
    Mode* m = current.load(std::memory_order_acquire);
    if (!m) { // stopping: count the buffer back and keep it
        const std::uint32_t bit = 1u << k;
        const std::uint32_t before = stopMask.fetch_or(bit);
        if ((before | bit) == allBuffers && before != allBuffers) SetEvent(stopLock.buffersBack);
        return;
    }
    WAVEHDR& in = header(inHeaders[k]);
    ZT_Rts_Win32_calls.inAddBuffer(inHandle, &in, sizeof in);
    const std::size_t sampleBytes = std::size_t(m->bits / 8);
    pointInto(inputs, inBuffers[k], sampleBytes);

    std::int32_t idle[2] = {0, 0};
    int n = 0;
    for (std::int32_t o = 0; o < bufferCount; ++o) {
        if (!(flagsOf(header(outHeaders[o])) & WHDR_DONE)) continue;
        if (n < 2) idle[n] = o;
        ++n;
    }
    // With no idle output buffer there is nowhere to point the outputs: no call.
    if (!n) {
        skipped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    pointInto(outputs, outBuffers[idle[0]], sampleBytes);
    calls.fetch_add(1, std::memory_order_relaxed);
    if (process) process();
    // One buffer out per buffer in; two while six or more are idle, to build the queue.
    if (n >= 2) sendOutput(idle[0]);
    if (n >= 6) sendOutput(idle[1]);
}

void ZT_Rts_Win32::sendOutput(std::int32_t k) noexcept {
    WAVEHDR& out = header(outHeaders[k]);
    out.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    out.dwLoops = 1;
    // A buffer the device did not take is idle again, not lost.
    if (ZT_Rts_Win32_calls.outPrepare(outHandle, &out, sizeof out) != MMSYSERR_NOERROR ||
        ZT_Rts_Win32_calls.outWrite(outHandle, &out, sizeof out) != MMSYSERR_NOERROR)
        out.dwFlags |= WHDR_DONE;
}
