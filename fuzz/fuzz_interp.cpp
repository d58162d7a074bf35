// Runs the interpreter over random command texts against the probe classes, in both result
// modes and with every kind of argument, looking for crashes and sanitizer reports.
//
// Input: byte 0 chooses the modes and the text capacity; the rest, up to the first zero, is
// the command; the bytes after it feed the "%i" and "%f" arguments.
#include "Interp.h"
#include "Tokenizer.h"
#include "probe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Arguments that are always valid: numbers from the input, texts, live probes as objects,
// and a scratch word for every written result.
class Safe_Args final : public ZT_Args {
public:
    Safe_Args(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool integer(int& v) override {
        std::uint32_t u = 0;
        take(&u, sizeof u);
        v = int(u);
        return true;
    }
    bool real(double& v) override {
        float f = 0;
        take(&f, sizeof f);
        v = f;
        return true;
    }
    bool text(const char*& v) override {
        static const char* const texts[] = {"two", "", "- a", "three", nullptr, "0x12"};
        std::uint8_t i = 0;
        take(&i, 1);
        v = texts[i % 6];
        return true;
    }
    bool object(void*& v) override {
        v = new Probe();
        static_cast<Probe*>(v)->classTable = Probe::params;
        return true;
    }
    bool result(void*& v) override {
        v = &scratch_;
        return (calls_++ & 15) != 15; // now and then the list runs out
    }

private:
    void take(void* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            static_cast<std::uint8_t*>(out)[i] = pos_ < size_ ? data_[pos_++] : 0;
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    unsigned calls_ = 0;
    union {
        std::uintptr_t word;
        void* p;
    } scratch_{};
};

// References are never validated, so a number in the target position would address memory
// that is no object: such commands are outside what the interpreter can be asked to run.
bool addresses_a_number(const char* command) {
    ZT_Token first = ZT_read_token(command);
    if (*command == '%') return command[1] == 'i' || command[1] == 'f';
    if (first.last()) return false;
    const char* second = first.end + 1;
    if (*second == '%') return second[1] == 'i' || second[1] == 'f';
    int kind = ZT_read_token(second).value.kind;
    return kind == ZT_value::INT || kind == ZT_value::REAL || kind == ZT_value::REF;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Diagnostics are part of what runs, but not of what the fuzzer needs to see.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int flags = 1 + data[0] % 3;
    const int capacity = (data[0] >> 2) * 8;
    const char* begin = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = strnlen(begin, size - 1);
    std::string command(begin, n);
    if (addresses_a_number(command.c_str())) return 0;
    std::size_t rest = n + 1 < size - 1 ? n + 1 : size - 1;
    Safe_Args args(data + 1 + rest, size - 1 - rest);
    std::vector<char> text(std::size_t(capacity) + 1);
    int cap = capacity;
    const ZT_Class registry[] = {{"P", Probe::params},
                                 {"B", Probe_Base::params},
                                 {"N", Probe_Null::params},
                                 {"O", ZT_Object::params},
                                 {nullptr, nullptr}};
    ZT_interp_args(flags, command.c_str(), capacity ? text.data() : nullptr, &cap, args, registry);
    // Whatever the command made and left behind goes now.
    delete_probes();
    return 0;
}
