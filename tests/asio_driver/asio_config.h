// The test driver's configuration, parsed from the text of its environment variable (the
// grammar is in test_asio_driver.h).
#pragma once

#include <string>
#include <vector>

namespace TestAsio {

// Calls that a configuration can make fail (fail=NAME), as bits.
enum Failing : unsigned {
    failInit = 1u << 0,
    failGetChannels = 1u << 1,
    failGetBufferSize = 1u << 2,
    failCanSampleRate = 1u << 3,
    failSetSampleRate = 1u << 4,
    failGetChannelInfo = 1u << 5,
    failCreateBuffers = 1u << 6,
    failStart = 1u << 7,
    failStop = 1u << 8,
    failDisposeBuffers = 1u << 9,
};

struct Config {
    std::vector<int> inTypes{18, 18}; // sample type per input channel
    std::vector<int> outTypes{18, 18};
    std::vector<double> rates{44100, 48000, 96000}; // accepted; the first is current at load
    int frames = 256;
    unsigned failing = 0;       // Failing bits
    std::vector<int> badInputs; // channels whose getChannelInfo fails
    std::vector<int> badOutputs;
    std::string signalPath; // raw int16 mono input; empty: the built-in signal
    bool check = false;
    int via = -1; // check through a record of this type with the host's rules; -1: exactly
    std::string recordPath;
    int recordChannels = 2;
    double recordSeconds = 20;
    std::string reportPath;
    bool lazyStop = false;
};

// Parses `text` (null: the defaults) into `config`; false with the offending pair in
// `error`.
bool parseConfig(const char* text, Config* config, std::string* error);

} // namespace TestAsio
