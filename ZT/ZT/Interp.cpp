#include "Interp.h"

#include "Num.h"
#include "Object.h"
#include "Tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Diagnostics go to standard output, one line each.
void diag(const char* format, ...) __attribute__((format(printf, 1, 2)));
void diag(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
    std::fflush(stdout);
}

int token_length(const char* p) {
    int n = 0;
    while (p[n] != ' ' && p[n] != 0)
        ++n;
    return n;
}

// Text results (mode 1): each result is appended whole, or not at all when it does not fit
// together with the terminating zero; the first result has no prefix, later ones a blank.
class Text_Out {
public:
    Text_Out(char* buf, int cap) : buf_(buf), cap_(buf && cap > 0 ? cap : 0) {
        if (cap_) std::memset(buf_, 0, std::size_t(cap_));
    }
    void put(const char* bytes, int n) {
        int prefix = any_ ? 1 : 0;
        if (len_ + prefix + n + 1 > cap_) {
            overflow_ = true;
            return;
        }
        if (prefix) buf_[len_++] = ' ';
        if (n) std::memcpy(buf_ + len_, bytes, std::size_t(n));
        len_ += n;
        any_ = true;
    }
    bool fits() const { return !overflow_ && len_ + 1 <= cap_; }
    int length() const { return len_; }

private:
    char* buf_;
    int cap_;
    int len_ = 0;
    bool any_ = false;
    bool overflow_ = false;
};

// A text token handed to a handler as a terminated string, without writing into the
// command: a token at the end of the command already is one, any other is copied.
class Term_Text {
public:
    Term_Text() = default;
    Term_Text(const Term_Text&) = delete;
    ~Term_Text() { std::free(big_); }
    const char* make(const char* begin, const char* end) {
        if (*end == 0) return begin;
        std::size_t n = std::size_t(end - begin);
        char* dst = small_;
        if (n >= sizeof small_) {
            std::free(big_);
            dst = big_ = static_cast<char*>(std::malloc(n + 1));
            if (!dst) return nullptr;
        }
        std::memcpy(dst, begin, n);
        dst[n] = 0;
        return dst;
    }

private:
    char small_[256];
    char* big_ = nullptr;
};

// One value position of a command.
struct Item {
    ZT_value v;
    const char* begin;    // the token
    const char* end;      // its ending character
    bool in_text = false; // a text value that points into the command
    bool param = false;   // a parameter token in the value position
};

class Command {
public:
    Command(int flags, const char* command, char* text, int* capacity, ZT_Args& args,
            const ZT_Class* registry)
        : flags_(flags), command_(command ? command : ""), capacity_(capacity), args_(args),
          registry_(registry), out_(flags & ZT_RESULT_TEXT ? text : nullptr,
                                    (flags & ZT_RESULT_TEXT) && capacity ? *capacity : 0) {}

    ZT_result run();

private:
    ZT_result read_value(const char* p, Item& it);
    ZT_result apply(const char* name, Item& it);
    ZT_result address(const Item& it);
    ZT_result create(Item& it);
    ZT_result report(const ZT_value& answer, bool write_back);
    ZT_result next_result(void*& dst);
    ZT_result skip_result();
    ZT_result write_result(const ZT_value& answer);
    const char* terminated(const Item& it) {
        return it.in_text ? term_.make(it.begin, it.end) : it.v.value.s;
    }
    ZT_result missing_argument(const Item& it);
    ZT_result failed(const char* what);

    int flags_;
    const char* command_;
    int* capacity_;
    ZT_Args& args_;
    const ZT_Class* registry_;
    Text_Out out_;
    Term_Text term_;
    const ZT_Row* table_ = nullptr;
    ZT_Object* target_ = nullptr;
    bool by_ref_ = false; // the command began with a placeholder
};

ZT_result Command::failed(const char* what) {
    diag("ivlex: %s\n", command_);
    diag("ivlex: %s\n", what);
    return ZT_ERROR_COMMAND_NOT_FOUND;
}

ZT_result Command::missing_argument(const Item& it) {
    diag("ivlex: %s\n", command_);
    diag("ivlex: no argument for '%.*s'\n", int(it.end - it.begin), it.begin);
    return ZT_ERROR_PARAM_REQUIRED;
}

// A placeholder takes its value from the arguments; any other token is read as it stands,
// and a text token that begins with a dash is a parameter token (kind 1).
ZT_result Command::read_value(const char* p, Item& it) {
    if (*p != '%') {
        ZT_Token t = ZT_read_token(p);
        it.begin = t.begin;
        it.end = t.end;
        it.v = t.value;
        it.in_text = t.value.kind == ZT_value::TEXT;
        if (it.in_text && *p == '-') {
            it.v = ZT_EMPTY;
            it.param = true;
        }
        return ZT_OK;
    }
    it.begin = p;
    it.end = p + 1 + token_length(p + 1);
    it.v = ZT_value({0}, ZT_value::NOVALUE);
    bool ok = true;
    switch (p[1]) {
    case 'i': {
        int v = 0;
        if ((ok = args_.integer(v))) it.v = ZT_value::integer(v);
        break;
    }
    case 'f': {
        double v = 0;
        if ((ok = args_.real(v))) it.v = ZT_value::real(static_cast<float>(v));
        break;
    }
    case 's': {
        const char* v = nullptr;
        // A text argument of none carries no value.
        if ((ok = args_.text(v)) && v) it.v = ZT_value::text(v);
        break;
    }
    case 'o': {
        void* v = nullptr;
        if ((ok = args_.object(v))) it.v = ZT_value::ref(v);
        break;
    }
    default: break;
    }
    return ok ? ZT_OK : missing_argument(it);
}

ZT_result Command::next_result(void*& dst) {
    if (args_.result(dst)) return ZT_OK;
    diag("ivlex: %s\n", command_);
    diag("ivlex: no argument for a result\n");
    return ZT_ERROR_PARAM_REQUIRED;
}

ZT_result Command::skip_result() {
    void* dst = nullptr;
    return next_result(dst);
}

ZT_result Command::write_result(const ZT_value& a) {
    void* dst = nullptr;
    if (ZT_result r = next_result(dst); r != ZT_OK) return r;
    if (!dst) return ZT_OK;
    switch (a.kind) {
    case ZT_value::INT: *static_cast<int*>(dst) = a.value.i; break;
    case ZT_value::REAL: *static_cast<float*>(dst) = a.value.f; break;
    case ZT_value::TEXT: *static_cast<const char**>(dst) = a.value.s; break;
    default: *static_cast<void**>(dst) = a.value.p; break;
    }
    return ZT_OK;
}

ZT_result Command::report(const ZT_value& a, bool write_back) {
    if (flags_ & ZT_RESULT_TEXT) {
        char num[ZT_NUM_TEXT_MAX + 2];
        switch (a.kind) {
        case ZT_value::INT: out_.put(num, int(ZT_write_int(num, a.value.i) - num)); break;
        case ZT_value::REAL: out_.put(num, int(ZT_write_real(num, a.value.f) - num)); break;
        case ZT_value::TEXT: {
            const char* s = a.value.s ? a.value.s : "";
            out_.put(s, int(std::strlen(s)));
            break;
        }
        case ZT_value::REF:
            if (a.length >= 0) {
                out_.put(static_cast<const char*>(a.value.p), a.value.p ? a.length : 0);
            } else {
                num[0] = '0';
                num[1] = 'x';
                out_.put(num, int(ZT_write_hex(num + 2, a.value.u) - num));
            }
            break;
        default: break;
        }
    }
    if ((flags_ & ZT_RESULT_ARGS) && write_back && a.kind > ZT_value::NONE) return write_result(a);
    return ZT_OK;
}

// The first value of a command decides its target: a number or reference addresses an
// existing object, anything else creates one.
ZT_result Command::address(const Item& it) {
    target_ = static_cast<ZT_Object*>(it.v.value.p);
    if (!target_) return failed("object reference is none");
    if (by_ref_) table_ = target_->classTable;
    return ZT_OK;
}

ZT_result Command::create(Item& it) {
    if (by_ref_) {
        diag("ivlex: command '%.*s' not found\n", token_length(command_), command_);
        return ZT_ERROR_COMMAND_NOT_FOUND;
    }
    if (!table_[0].create) {
        diag("ivlex: class '%.*s' cannot be created\n", token_length(command_), command_);
        return ZT_ERROR_COMMAND_NOT_FOUND;
    }
    const char* word = nullptr;
    if (it.v.kind == ZT_value::TEXT && !(word = terminated(it)))
        return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
    ZT_specialobject = word;
    target_ = table_[0].create();
    // The word lives only as long as this call: never leave it dangling.
    ZT_specialobject = nullptr;
    if (target_) {
        target_->classTable = table_;
        target_->command = command_;
        if (flags_ & ZT_RESULT_TEXT) report(ZT_value::ref(target_), false);
    }
    // No object is reported when the creation found none; its result pointer is still
    // taken, so that later arguments keep their places.
    if ((flags_ & ZT_RESULT_ARGS) && it.v.kind != ZT_value::NOVALUE)
        return target_ ? write_result(ZT_value::ref(target_)) : skip_result();
    return ZT_OK;
}

// One parameter item: a setting when a value is given, otherwise a query.
ZT_result Command::apply(const char* name, Item& it) {
    ZT_Handler h = ZT_find_param(table_, name);
    if (!h) {
        diag("ivlex: %s\n", command_);
        diag("ivlex: param '%.*s' not found\n", token_length(name), name);
        return ZT_ERROR_COMMAND_NOT_PARAM;
    }
    if (!target_) return failed("no object");
    // "delete" always deletes: the target is gone for any item that follows.
    ZT_Object* target = target_;
    if (ZT_same_name(name, "delete")) target_ = nullptr;
    if (it.v.kind > ZT_value::NONE) {
        ZT_value v = it.v;
        if (it.in_text && !(v.value.s = terminated(it))) return ZT_ERROR_MEMORY_CANNOT_ALLOCATE;
        h(*target, v);
        return ZT_OK;
    }
    return report(h(*target, ZT_EMPTY), it.v.kind != ZT_value::NOVALUE);
}

ZT_result Command::run() {
    ZT_Token first = ZT_read_token(command_);
    by_ref_ = *command_ == '%';
    bool ended = false;
    const char* next = command_;
    if (!by_ref_) {
        const ZT_Class* cls = ZT_find_class(registry_, command_);
        if (!cls) {
            diag("ivlex: command '%.*s' not found\n", int(first.end - first.begin), first.begin);
            return ZT_ERROR_COMMAND_NOT_FOUND;
        }
        table_ = cls->table;
        ended = first.last();
        next = first.end + (ended ? 0 : 1);
    }
    const char* pending = nullptr;
    for (;;) {
        Item it{ZT_EMPTY, next, next};
        if (!ended) {
            if (ZT_result r = read_value(next, it); r != ZT_OK) return r;
            ended = *it.end == 0;
            next = it.end + (ended ? 0 : 1);
        }
        ZT_result r = ZT_OK;
        if (pending)
            r = apply(pending, it);
        else if (it.v.isNumber() || it.v.kind == ZT_value::REF)
            r = address(it);
        else
            r = create(it);
        if (r != ZT_OK) return r;
        if ((flags_ & ZT_RESULT_TEXT) && !out_.fits()) return ZT_ERROR_COMMAND_NOT_SPACE;
        // A parameter token that stood in the value position names the next parameter, even
        // at the end of the command; after a value the next token names it.
        if (ended && !it.param) break;
        const char* param = it.begin;
        if (!it.param) {
            ZT_Token t = ZT_read_token(next);
            param = t.begin;
            ended = t.last();
            next = t.end + (ended ? 0 : 1);
        }
        if (*param != '-') {
            diag("ivlex: %s\n", command_);
            diag("ivlex: value '%.*s' without a param\n", token_length(param), param);
            return ZT_ERROR_COMMAND_NOT_PARAM;
        }
        pending = param + 1;
    }
    if ((flags_ & ZT_RESULT_TEXT) && capacity_) *capacity_ = out_.length();
    return ZT_OK;
}

} // namespace

ZT_result ZT_interp_args(int flags, const char* command, char* text, int* capacity, ZT_Args& args,
                         const ZT_Class* registry) {
    Command c(flags, command, text, capacity, args, registry);
    return c.run();
}

extern "C" ZT_result ZT_interp(int flags, const char* command, char* text, int* capacity,
                               va_list* args) {
    ZT_Va_Args a(args);
    return ZT_interp_args(flags, command, text, capacity, a);
}

extern "C" ZT_result ZT_exec(const char* command, ...) {
    va_list ap;
    va_start(ap, command);
    ZT_Va_Args a(&ap);
    ZT_result r = ZT_interp_args(ZT_RESULT_ARGS, command, nullptr, nullptr, a);
    va_end(ap);
    return r;
}
