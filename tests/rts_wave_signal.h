// The loopback tests' side of the samples: device samples written and read as reals, and
// what was heard measured against what was played (delay by correlation, level as RMS).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Device samples of 16, 24 or 32 bits, little-endian, as reals of -1..1.
inline double fullScale(int bits) {
    return double((std::uint32_t(1) << (bits - 1)) - 1);
}
inline void putSample(void* at, int bits, double x) {
    const auto v = std::uint32_t(std::int32_t(std::lround(x * fullScale(bits))));
    auto* p = static_cast<unsigned char*>(at);
    for (int b = 0; b < bits / 8; ++b)
        p[b] = (unsigned char)(v >> (8 * b));
}
inline double getSample(const void* at, int bits) {
    const auto* p = static_cast<const unsigned char*>(at);
    std::uint32_t v = 0;
    for (int b = 0; b < bits / 8; ++b)
        v |= std::uint32_t(p[b]) << (8 * b);
    const int shift = 32 - bits; // sign from the top byte
    return double(std::int32_t(v << shift) >> shift) / fullScale(bits);
}

struct Heard {
    double delay;       // seconds from the played signal to the heard one
    double coefficient; // normalised correlation at that delay
};

// The delay of `heard` behind `played`: first roughly, where the tone's onset (at `onset`
// seconds) appears, then exactly, at the peak of the correlation over the onset (from 20 ms
// before it to `span` seconds after it).
inline Heard findDelay(const std::vector<double>& played, const std::vector<double>& heard,
                       int rate, double onset, double span, double level) {
    std::size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < level / 2)
        ++first;
    const long rough = long(first) - long(onset * rate);
    const std::size_t from = std::size_t((onset - 0.02) * rate);
    const std::size_t to = std::size_t((onset + span) * rate);
    Heard best{0, -2};
    for (long lag = std::max(0L, rough - rate / 200); lag <= rough + rate / 200; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = from; i < to && i + lag < heard.size(); ++i) {
            xy += played[i] * heard[i + lag];
            xx += played[i] * played[i];
            yy += heard[i + lag] * heard[i + lag];
        }
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (c > best.coefficient) best = {double(lag) / rate, c};
    }
    return best;
}

inline double rmsDb(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return 10 * std::log10(std::max(sum / double(to - from), 1e-30));
}

// The median of the RMS levels of the 10 ms blocks of x[from, to), in dB: the level of a
// signal that a few gaps or repeats under load interrupt.
inline double medianBlockDb(const std::vector<double>& x, std::size_t from, std::size_t to,
                            int rate) {
    const std::size_t block = std::size_t(rate / 100);
    std::vector<double> levels;
    for (std::size_t b = from; b + block <= to && b + block <= x.size(); b += block)
        levels.push_back(rmsDb(x, b, b + block));
    if (levels.empty()) return -300;
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}
