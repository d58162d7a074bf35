// Parsing of the test driver's configuration text: key=value pairs separated by semicolons.
#include "asio_config.h"

#include "asio_samples.h"

#include <cstdlib>
#include <cstring>

namespace TestAsio {
namespace {

// Turns text such as "in=2x18;frames=64" into a Config. parseConfig splits it at semicolons and
// parsePair picks a parser by the key; list values go through split again, at commas. A parser
// returns false at the first item it can't accept, and parseConfig then reports the whole pair.
// Fields filled before a failure never reach the caller, since the parsers work on a local Config
// that is copied out only at the end.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    // The <= lets an empty text, or one ending in a separator, yield a last empty part: "a;" gives
    // "a" and "". The list parsers refuse such a part, while parseConfig skips it.
    while (begin <= text.size()) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

bool toLong(const std::string& s, long minimum, long maximum, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol stops at the first character it can't use, so "12a" leaves end at the a and is
    // refused. A number too large for a long comes back as LONG_MAX, above the limits used here.
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < minimum || v > maximum) return false;
    *out = v;
    return true;
}

// "T" or "NxT", comma-separated.
bool parseTypes(const std::string& value, std::vector<int>* types) {
    types->clear();
    for (const std::string& item : split(value, ',')) {
        long count = 1, type = 0;
        const std::size_t x = item.find('x');
        // "2x18,19" gives 18, 18, 19. A count of 0 is accepted and adds nothing, so "0x18" asks
        // for no channels, which an empty value can't do.
        if (x != std::string::npos && !toLong(item.substr(0, x), 0, 256, &count)) return false;
        const std::string t = x == std::string::npos ? item : item.substr(x + 1);
        Format f;
        if (!toLong(t, 0, 40, &type) || !formatOf(static_cast<int>(type), &f)) return false;
        types->insert(types->end(), static_cast<std::size_t>(count), static_cast<int>(type));
    }
    // The limit on count holds for one item only, so the total is checked here.
    return types->size() <= 256;
}

bool parseRates(const std::string& value, std::vector<double>* rates) {
    rates->clear();
    for (const std::string& item : split(value, ',')) {
        char* end = nullptr;
        const double r = std::strtod(item.c_str(), &end);
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (item.empty() || *end != '\0' || !(r > 0 && r < 1e7)) return false;
        rates->push_back(r);
    }
    return true;
}

bool parseFailing(const std::string& value, unsigned* failing) {
    static const char* const names[] = {
        "init",           "getChannels",   "getBufferSize", "canSampleRate", "setSampleRate",
        "getChannelInfo", "createBuffers", "start",         "stop",          "disposeBuffers"};
    for (const std::string& item : split(value, ',')) {
        bool known = false;
        // A name's place in the table is its bit number in Failing: "start" is entry 7 and sets
        // failStart, 1u << 7. The two lists must keep the same order.
        for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i)
            if (item == names[i]) {
                *failing |= 1u << i;
                known = true;
            }
        if (!known) return false;
    }
    return true;
}

// "i0,o3": input 0 and output 3.
bool parseBadInfo(const std::string& value, Config* c) {
    for (const std::string& item : split(value, ',')) {
        long channel = 0;
        if (item.size() < 2 || (item[0] != 'i' && item[0] != 'o') ||
            !toLong(item.substr(1), 0, 255, &channel))
            return false;
        (item[0] == 'i' ? c->badInputs : c->badOutputs).push_back(static_cast<int>(channel));
    }
    return true;
}

bool parseFlag(const std::string& value, bool* flag) {
    if (value != "0" && value != "1") return false;
    *flag = value == "1";
    return true;
}

bool parsePair(const std::string& key, const std::string& value, Config* c) {
    long n = 0;
    if (key == "in") return parseTypes(value, &c->inTypes);
    if (key == "out") return parseTypes(value, &c->outTypes);
    if (key == "rates") return parseRates(value, &c->rates);
    if (key == "frames") {
        if (!toLong(value, 1, 65536, &n)) return false;
        c->frames = static_cast<int>(n);
        return true;
    }
    if (key == "fail") return parseFailing(value, &c->failing);
    if (key == "badinfo") return parseBadInfo(value, c);
    if (key == "signal" || key == "record" || key == "report") {
        (key == "signal" ? c->signalPath : key == "record" ? c->recordPath : c->reportPath) = value;
        return !value.empty();
    }
    if (key == "check") return parseFlag(value, &c->check);
    if (key == "via") {
        Format f;
        // readCarried and writeCarried handle only little-endian samples and have no one-bit case,
        // so those types can't serve as the record.
        if (!toLong(value, 0, 40, &n) || !formatOf(int(n), &f) || f.oneBit || f.bigEndian)
            return false;
        c->via = static_cast<int>(n);
        return true;
    }
    if (key == "lazystop") return parseFlag(value, &c->lazyStop);
    if (key == "recordch") {
        if (!toLong(value, 1, 256, &n)) return false;
        c->recordChannels = static_cast<int>(n);
        return true;
    }
    if (key == "recordsec") {
        if (!toLong(value, 1, 3600, &n)) return false;
        c->recordSeconds = static_cast<double>(n);
        return true;
    }
    return false;
}

} // namespace

bool parseConfig(const char* text, Config* config, std::string* error) {
    Config c;
    if (text) {
        for (const std::string& pair : split(text, ';')) {
            if (pair.empty()) continue;
            // Only the first equals sign divides the pair, so a path may contain more of them, but
            // not a semicolon.
            const std::size_t eq = pair.find('=');
            if (eq == std::string::npos ||
                !parsePair(pair.substr(0, eq), pair.substr(eq + 1), &c)) {
                *error = "bad test driver setting: " + pair.substr(0, 80);
                return false;
            }
        }
    }
    *config = c;
    return true;
}

} // namespace TestAsio
