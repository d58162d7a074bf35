// Shared fixtures of the tests: reports captured instead of shown, a small registry of probe
// classes for the interpreter, and a runner of commands with text results.
#pragma once

#include "Interp.h"
#include "Object.h"
#include "ZT_cfuncs.h"

#include <string>
#include <vector>

// Captures every message box for its lifetime.
class Report_Capture {
public:
    struct Box {
        std::string text;
        std::string caption;
    };
    Report_Capture();
    ~Report_Capture();
    static std::vector<Box> boxes;
};

// Probe classes: a base with one setting and its own "delete", and a class that has a
// setting of every conversion the handler contract names.
struct Probe_Base : ZT_Object {
    std::int32_t shared = 7;
    static int deletes; // deletions through the base's "delete"
    static ZT_value m_shared(Probe_Base& self, ZT_value v);
    static ZT_value m_gone(Probe_Base& self, ZT_value v); // deletes, through the base row
    static const ZT_Row params[];
};

struct Probe : Probe_Base {
    std::int32_t n = 0;          // integer; reals truncate
    float r = 0.5f;              // real; integers convert
    bool flag = false;           // flag: whether the value word is non-zero
    int name = 0;                // name out of one, two, three
    std::string text = "init";   // text, copied
    void* ref = nullptr;         // reference
    int actions = 0;             // how often "act" ran
    static int created, deleted;
    static std::string last_word; // ZT_specialobject seen by the last creation
    static bool word_was_set;

    Probe();
    ~Probe() override;
    static ZT_Object* create();
    static ZT_value m_n(Probe& self, ZT_value v);
    static ZT_value m_r(Probe& self, ZT_value v);
    static ZT_value m_flag(Probe& self, ZT_value v);
    static ZT_value m_name(Probe& self, ZT_value v);
    static ZT_value m_text(Probe& self, ZT_value v);
    static ZT_value m_ref(Probe& self, ZT_value v);
    static ZT_value m_blk(Probe& self, ZT_value v);
    static ZT_value m_act(Probe& self, ZT_value v);
    static ZT_value m_delete(Probe& self, ZT_value v);
    static const ZT_Row params[];
};

// A class whose creation function finds nothing to create.
struct Probe_Null {
    static ZT_Object* create() { return nullptr; }
    static const ZT_Row params[];
};

extern const ZT_Class probe_registry[];

// A command run with text results against the probe registry.
struct Text_Run {
    ZT_result code;
    std::string text;   // the text result, as long as reported (or up to the first zero)
    int length;         // the capacity afterwards
    std::string stdout_; // what the interpreter printed
};
Text_Run run_text(const std::string& command, int capacity = 4096,
             const ZT_Class* registry = probe_registry);

// The reference of an object as a command writes it.
std::string ref_text(const void* p);
