// ZT_Rts_Asio: the stream back end of ASIO drivers. One instance per installed driver, named
// after it. `init` loads and initialises the driver (one driver is loaded at a time: the
// instance whose init ran last is the back end's current instance, the one the driver's
// callbacks serve), lists the rates it accepts as modes and offers the input channels whose
// sample type has a format word; `mode` sets the rate, offers the outputs likewise, creates
// the driver's double buffers for every offered channel and starts it; each buffer switch on
// the driver's thread then points every channel at its half and calls the process callback.
//
// Decided here where the interface leaves a choice: the host answers 0 to "supports time
// information", so drivers make plain buffer switches (the time-information switch, should a
// driver call it anyway, does the same and returns no time information); `free` disposes of
// the driver's buffers after stopping it, so that a later `mode` can create them again.
#pragma once

#include "ZT/Rts/Rts.h"
#include "asio_abi.h"
#include "asio_host.h"

#include <atomic>
#include <cstdint>

class ZT_API ZT_Rts_Asio : public ZT_Rts {
public:
    static constexpr std::int32_t maxChannels = 16; // each way
    static constexpr std::int32_t maxBuffers = 2 * maxChannels;

    // A channel of the driver: the model's record and the driver's channel number.
    struct Chan : ZT_Rts::Chan {
        std::int32_t number = 0;
        Chan(const char* name, std::uint32_t format, std::int32_t frames, std::int32_t number)
            : ZT_Rts::Chan(name, format, frames), number(number) {}
    };

    // As the driver reports them, each limited to 16; after init (inputs) and mode (outputs)
    // the number of channels offered.
    std::int32_t inputCount = 0;
    std::int32_t outputCount = 0;
    // Frames, as the driver reports them; buffers are always of the preferred size.
    std::int32_t minimumSize = 0;
    std::int32_t maximumSize = 0;
    std::int32_t preferredSize = 0;
    std::int32_t granularity = 0;
    // Entries 0 .. inputCount-1 serve the inputs in order, the next outputCount the outputs.
    ZT_Asio::BufferInfo bufferList[maxBuffers] = {};
    ZT_Asio::Callbacks callbacks = {};
    ZT_Chain_Item classItem; // membership in `instances` (data: this)
    // (The membership in ZT_Rts_instances is the base's instanceItem.)

    std::int32_t driverOutputs = 0; // the driver's output count, limited to 16, from init
    bool buffersCreated = false;    // the driver holds buffers of ours: dispose before creating
    bool started = false;           // started and not yet stopped

    // The back end's own state: the process callback given to classInit, the driver list,
    // what the last driver initialisation reported, the instance whose init succeeded last
    // (the one the callbacks serve), the instance whose init loaded the driver now loaded
    // (even if its init failed later), the buffer switches under way on the driver's thread,
    // and every instance made.
    static ZT_Rts_Process process;
    static ZT_Asio::DriverList driverList;
    static ZT_Asio::DriverInfo driverInfo;
    static std::atomic<ZT_Rts_Asio*> currentInstance;
    static ZT_Rts_Asio* holder;
    static std::atomic<std::int32_t> switchesInFlight;
    static ZT_Chain instances;

    // Stores the callback, reads the driver list and makes one instance per driver, in the
    // list's order. ZT_OK, or ZT_ERROR_MEMORY_CANNOT_ALLOCATE.
    static ZT_result classInit(ZT_Rts_Process process);

    explicit ZT_Rts_Asio(const char* name);
    ~ZT_Rts_Asio() override; // stops a running driver and releases a loaded one
    ZT_Rts_Asio(const ZT_Rts_Asio&) = delete;
    ZT_Rts_Asio& operator=(const ZT_Rts_Asio&) = delete;

    // Loads and initialises the driver, finds the modes and inputs; ZT_ERROR_AUDIO after a
    // report, or at once while a driver streams.
    ZT_result init() override;
    // Stops a running driver, forgets modes and channels and releases the driver.
    ZT_result exit() override;
    // Sets the rate, offers the outputs, creates the buffers and starts the driver.
    ZT_result mode(Mode* m) override;
    // Stops the driver, disposes of its buffers and deletes the outputs.
    ZT_result free() override;

    // The buffer switch's work for half `index` (exposed for the callbacks).
    void bufferSwitch(std::int32_t index) noexcept;

private:
    bool owns(const Mode* m);
    std::int32_t offer(bool input, std::int32_t count, ZT_Chain& list, ZT_Asio::BufferInfo* entry);
    Chan* addChannel(ZT_Chain& list, const ZT_Asio::ChannelInfo& info, std::uint32_t format);
    void stopDriver();
    void forgetDriver();
    static void clearChannels(ZT_Chain& list);
};
