// The interpreter: targets, settings and queries, both result modes, argument consumption,
// the text formats and the diagnostics.
#include "support.h"

#include <cstdarg>
#include <cstring>
#include <gtest/gtest.h>
#include <variant>

namespace {

// An argument source that hands out prepared arguments and records what was consumed.
class Recording_Args final : public ZT_Args {
public:
    using Arg = std::variant<int, double, const char*, void*>;
    // Entries are handed out in command order and must hold the exact type asked for: an int does
    // not serve a real, and objects and result pointers must be void*.
    std::vector<Arg> queue;
    std::string log; // one letter per consumption: i f s o r

    // The letter is logged before anything is checked, so a request that fails still shows in the
    // log. An entry of the wrong type is used up all the same, and v keeps its old value.
    template <class T> bool next(T& v, char letter) {
        log += letter;
        if (pos_ >= queue.size()) return false;
        const T* p = std::get_if<T>(&queue[pos_++]);
        if (!p) return false;
        v = *p;
        return true;
    }
    bool integer(int& v) override { return next(v, 'i'); }
    bool real(double& v) override { return next(v, 'f'); }
    bool text(const char*& v) override { return next(v, 's'); }
    bool object(void*& v) override { return next(v, 'o'); }
    bool result(void*& v) override { return next(v, 'r'); }

private:
    // This never goes back, so a source used for a second command continues after the entries the
    // first one took.
    std::size_t pos_ = 0;
};

// Values and result pointers share one argument list, in the order the command needs them. There
// is no text buffer in this mode, so the text and its length are null.
ZT_result probe_exec(const char* command, ...) {
    va_list ap;
    va_start(ap, command);
    ZT_Va_Args args(&ap);
    ZT_result r = ZT_interp_args(ZT_RESULT_ARGS, command, nullptr, nullptr, args, probe_registry);
    va_end(ap);
    return r;
}

// A probe made in code, addressed by reference; deleted with the fixture.
class Addressed : public ::testing::Test {
protected:
    Probe* probe = nullptr;
    std::string ref;
    // A creation reports the new object first, through the first pointer. The text form of the
    // same reference serves the commands that run through run_text.
    void SetUp() override {
        ASSERT_EQ(probe_exec("Probe", &probe), ZT_OK);
        ASSERT_NE(probe, nullptr);
        ref = ref_text(probe);
    }
    // This runs even when SetUp fails, hence the test for null. The command names the class
    // because some tests change or clear the object's own table, which a leading "%o" would depend
    // on.
    void TearDown() override {
        if (probe) {
            EXPECT_EQ(probe_exec("Probe %o -delete", probe), ZT_OK);
        }
    }
};

} // namespace

TEST_F(Addressed, SettingsConvertAndQueriesAnswerInText) {
    // Integers are cut toward zero (-2.9 gives -2) and wrap at 32 bits (4294967295 gives -1), and
    // a real beyond float's range becomes inf. An unknown name such as "four" leaves the earlier
    // choice. Any non-zero flag reads as 1, even 0.5.
    const struct {
        const char* items;
        const char* text;
    } cases[] = {
        {"-n 5 -n", "5"},
        {"-n 2.9 -n", "2"},
        {"-n -2.9 -n", "-2"},
        {"-n -48 -n", "-48"},
        {"-n 4294967295 -n", "-1"},
        {"-n 0xFF -n", "255"},
        {"-r 3 -r", "3.000000"},
        {"-r .9 -r", "0.900000"},
        {"-r 1e40 -r", "inf"},
        {"-name two -name", "two"},
        {"-name two -name four -name", "two"},
        {"-text hello -text", "hello"},
        {"-text -n", "init 0"}, // a dash token after a text parameter makes it a query
        {"-ref 0xFF000000 -ref", "0xFF000000"},
        {"-ref 0X0 -ref", "0x0"},
        {"-flag 0 -flag -flag 7 -flag -flag 0.5 -flag", "0 1 1"},
        {"-shared 9 -shared", "9"},
        {"-act -act", "1 2"},
        {"-n", "0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // All cases share one probe, and some query a value they never set: "-text -n" expects
        // "init 0". These three are therefore put back each time.
        probe->n = 0;
        probe->name = 0;
        probe->text = "init";
        // Without items no blank may follow the reference, since a trailing blank counts as an
        // empty value and fails.
        std::string command = "Probe " + ref + (*c.items ? " " : "") + c.items;
        Text_Run r = run_text(command);
        EXPECT_EQ(r.code, ZT_OK) << command << "\n" << r.stdout_;
        EXPECT_EQ(r.text, c.text) << command;
        // The reported length leaves out the terminating zero.
        EXPECT_EQ(r.length, int(std::strlen(c.text))) << command;
        EXPECT_EQ(r.stdout_, "") << command;
    }
}

TEST_F(Addressed, DataBlockIsCopiedByteForByte) {
    Text_Run r = run_text("Probe " + ref + " -n -blk -n");
    ASSERT_EQ(r.code, ZT_OK);
    // The block contains a zero byte, so the expected string needs its length: 2 for "0 ", 3 for
    // the block and 2 for " 0" make 7. A comparison up to the first zero would miss the rest.
    EXPECT_EQ(r.text, std::string("0 a\0b 0", 7));
    EXPECT_EQ(r.length, 7);
}

TEST_F(Addressed, PlaceholderFirstUsesTheObjectsOwnTable) {
    // A command that begins with a placeholder reaches the most derived "delete"; one that
    // names a base class uses that class's table whatever the object is.
    probe->classTable = Probe::params;
    Recording_Args args;
    args.queue = {static_cast<void*>(probe), 3, static_cast<void*>(nullptr)};
    int answer = 0;
    // The third entry was only a place holder until the variable existed; the query at the end of
    // the command writes its answer here.
    args.queue[2] = static_cast<void*>(&answer);
    EXPECT_EQ(ZT_interp_args(ZT_RESULT_ARGS, "%o -n %i -n", nullptr, nullptr, args, probe_registry),
              ZT_OK);
    // The object, the value for the setting and the pointer for the answer are taken in that
    // order.
    EXPECT_EQ(args.log, "oir");
    EXPECT_EQ(answer, 3);
    // The base table knows "shared" but not "n", so the first query has already answered 7 when
    // the second fails.
    Text_Run base = run_text("Probe_Base " + ref + " -shared -n");
    EXPECT_EQ(base.code, ZT_ERROR_COMMAND_NOT_PARAM);
    EXPECT_EQ(base.text, "7");
    // An object made in code has no class table: every parameter is unknown.
    probe->classTable = nullptr;
    // The first source is used up, so the second command needs a new one.
    Recording_Args again;
    again.queue = {static_cast<void*>(probe)};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZT_interp_args(ZT_RESULT_ARGS, "%o -n", nullptr, nullptr, again, probe_registry),
              ZT_ERROR_COMMAND_NOT_PARAM);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ivlex: %o -n\nivlex: param 'n' not found\n");
}

TEST_F(Addressed, ModeTwoWritesAnswersByKind) {
    probe->classTable = Probe::params;
    probe->text = "word";
    // Pointing the probe at itself gives a known reference that is not null.
    probe->ref = probe;
    // The starting values differ from the expected answers, so a pointer that was never written to
    // shows up.
    int n = -1, flag = -1;
    float r = -1;
    const char* name = nullptr;
    const char* text = nullptr;
    void* ref2 = nullptr;
    // The 12 comes before the result pointers because "-n %i" is a setting and only the queries
    // after it take one. Each pointer must fit the kind of answer: int for integers and flags,
    // float for reals, a pointer for names, texts and references.
    ASSERT_EQ(probe_exec("%o -n %i -n -r -name -text -ref -flag", probe, 12, &n, &r, &name, &text,
                         &ref2, &flag),
              ZT_OK);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(r, 0.5f);
    EXPECT_STREQ(name, "one");
    EXPECT_STREQ(text, "word");
    EXPECT_EQ(ref2, probe);
    EXPECT_EQ(flag, 0);
    // Reals from "%f" arrive as doubles; texts from "%s" may hold blanks and dashes.
    ASSERT_EQ(probe_exec("%o -r %f -text %s -r -text", probe, 0.25, "- a b", &r, &text), ZT_OK);
    EXPECT_EQ(r, 0.25f);
    EXPECT_STREQ(text, "- a b");
}

TEST_F(Addressed, ArgumentsAreConsumedInCommandOrder) {
    probe->classTable = Probe::params;
    // The slots are told apart by index. The text query writes a pointer, not an int, so where
    // pointers are 64 bits wide it covers slots 4 and 5, and no other case may use slot 5.
    int sink[8] = {};
    const struct {
        const char* command;
        std::vector<Recording_Args::Arg> args;
        const char* log;
    } cases[] = {
        // "%o -delete" consumes only the object: its answer (kind 1) is never written back.
        {"%o -act -shared %i -shared", {(void*)probe, (void*)&sink[0], 4, (void*)&sink[1]}, "orir"},
        // A placeholder that carries no value makes a query whose answer is not written.
        {"%o -n % -n", {(void*)probe, (void*)&sink[2]}, "or"},
        {"%o -n %x -act", {(void*)probe, (void*)&sink[3]}, "or"},
        {"%o -text %s -text", {(void*)probe, (const char*)nullptr, (void*)&sink[4]}, "osr"},
        {"%o", {(void*)probe}, "o"},
    };
    for (const auto& c : cases) {
        Recording_Args args;
        args.queue = c.args;
        EXPECT_EQ(ZT_interp_args(ZT_RESULT_ARGS, c.command, nullptr, nullptr, args, probe_registry),
                  ZT_OK)
            << c.command;
        // In "orir" the action takes its result pointer before the next item's value is read: each
        // item is finished before the following one takes its arguments.
        EXPECT_EQ(args.log, c.log) << c.command;
    }
    // The probe's action counter runs on from case to case: the first case's "act" answers 1 and
    // the third case's answers 2, so the order of the cases matters.
    EXPECT_EQ(sink[1], 4);
    EXPECT_EQ(sink[3], 0 + 2); // "act" ran after the two in the first case
    // The null text was taken from the arguments, as the log shows, but did not replace the old
    // value.
    EXPECT_EQ(probe->text, "init");
}

TEST_F(Addressed, CommandTextIsNeverWritten) {
    // A literal lives in read-only memory: any write into it would fault.
    static const char command[] = "Probe_Base 0x0 -shared 3";
    std::string text = std::string("Probe ") + ref + " -text abc -n 1 -name three";
    // The copy is compared after the run, which would reveal a separator overwritten in the
    // command.
    const std::string before = text;
    Text_Run r = run_text(text);
    EXPECT_EQ(r.code, ZT_OK);
    EXPECT_EQ(text, before);
    EXPECT_EQ(probe->text, "abc");
    EXPECT_EQ(probe->name, 2);
    Recording_Args none;
    testing::internal::CaptureStdout();
    // A class name followed by a zero reference fails before "-shared" runs, so the empty source
    // is never asked for anything.
    EXPECT_EQ(ZT_interp_args(ZT_RESULT_ARGS, command, nullptr, nullptr, none, probe_registry),
              ZT_ERROR_COMMAND_NOT_FOUND);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ivlex: Probe_Base 0x0 -shared 3\nivlex: object reference is none\n");
    // A long text value is handed over whole and terminated.
    std::string long_text(5000, 'q');
    // The item after the long value makes sure that the value ends at the blank and not at the end
    // of the command.
    EXPECT_EQ(run_text("Probe " + ref + " -text " + long_text + " -n").code, ZT_OK);
    EXPECT_EQ(probe->text, long_text);
}

TEST_F(Addressed, TextCapacity) {
    // The capacity includes the terminating zero: "0" needs 2 and "0 0" needs 4. With 3 the second
    // answer and its blank do not fit, and the first stays readable. A capacity of 0 fails even
    // for a setting that answers nothing.
    const struct {
        const char* items;
        int capacity;
        ZT_result code;
        const char* text;
        int actions;
    } cases[] = {
        {"-n", 2, ZT_OK, "0", 0},
        {"-n", 1, ZT_ERROR_COMMAND_NOT_SPACE, "", 0},
        {"-n -n", 4, ZT_OK, "0 0", 0},
        {"-n -n", 3, ZT_ERROR_COMMAND_NOT_SPACE, "0", 0},
        // The item whose result did not fit has run; later items have not.
        {"-n -act -act", 2, ZT_ERROR_COMMAND_NOT_SPACE, "0", 1},
        {"-shared 1", 0, ZT_ERROR_COMMAND_NOT_SPACE, "", 0},
    };
    for (const auto& c : cases) {
        // The counter belongs to the shared probe, so without this the second "act" row would see
        // earlier runs.
        probe->actions = 0;
        std::string command = "Probe " + ref + " " + c.items;
        Text_Run r = run_text(command, c.capacity);
        EXPECT_EQ(r.code, c.code) << command << " " << c.capacity;
        EXPECT_EQ(r.text, c.text) << command << " " << c.capacity;
        EXPECT_EQ(probe->actions, c.actions) << command;
        if (c.code != ZT_OK) {
            EXPECT_EQ(r.length, c.capacity) << "length reported on failure";
        }
    }
}

TEST(Interp, CreationReportsTheNewObject) {
    // These counters are static and keep what earlier tests counted.
    Probe::created = Probe::deleted = 0;
    Text_Run r = run_text("Probe -n 4 -n");
    ASSERT_EQ(r.code, ZT_OK);
    ASSERT_EQ(Probe::created, 1);
    // The reference comes first in the text, so everything up to the first blank is the object;
    // the query's answer follows.
    std::string ref = r.text.substr(0, r.text.find(' '));
    EXPECT_EQ(r.text, ref + " 4");
    EXPECT_EQ(ref.rfind("0x", 0), 0u);
    Text_Run d = run_text("Probe " + ref + " -delete");
    EXPECT_EQ(d.code, ZT_OK);
    EXPECT_EQ(d.text, "");
    EXPECT_EQ(Probe::deleted, 1);
}

TEST(Interp, CreationStoresTableAndCommand) {
    const char* command = "Probe -n 1";
    Probe* p = nullptr;
    ASSERT_EQ(probe_exec(command, &p), ZT_OK);
    // The table stored by the creation is what lets "%o -delete" below find its parameters.
    EXPECT_EQ(p->classTable, Probe::params);
    EXPECT_EQ(p->command, command);
    EXPECT_EQ(p->n, 1);
    EXPECT_EQ(probe_exec("%o -delete", p), ZT_OK);
}

TEST(Interp, CreationWord) {
    // A value straight after the class name is handed to the creation as its word. A dash there
    // starts an item instead, so "Probe -delete" has no word.
    const struct {
        const char* command;
        bool set;
        const char* word;
    } cases[] = {
        {"Probe current -delete", true, "current"},
        {"Probe current", true, "current"},
        {"Probe -delete", false, ""},
        {"Probe", false, ""},
    };
    for (const auto& c : cases) {
        Text_Run r = run_text(c.command);
        EXPECT_EQ(r.code, ZT_OK) << c.command;
        EXPECT_EQ(Probe::word_was_set, c.set) << c.command;
        EXPECT_EQ(Probe::last_word, c.word) << c.command;
        EXPECT_EQ(ZT_specialobject, nullptr) << "left dangling after " << c.command;
        // With no queries in these commands, the text is the bare reference and can go straight
        // into a deleting command. Objects already deleted by their own command must not be
        // deleted again.
        if (!std::strstr(c.command, "-delete")) run_text("Probe " + r.text + " -delete");
    }
    // In mode 2 a creation word is consumed like any value, and the reference comes after it.
    Probe* p = nullptr;
    ASSERT_EQ(probe_exec("Probe %s -n %i", "word", &p, 6), ZT_OK);
    EXPECT_EQ(Probe::last_word, "word");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->n, 6);
    probe_exec("%o -delete", p);
}

TEST(Interp, ModeTwoCreationWithoutValueStoresNothing) {
    Recording_Args args;
    // The creation's own placeholder carries no value, so the reference is not stored through a
    // pointer. The text result then has no buffer and ends the command before "act" could take
    // one, which leaves the log empty.
    EXPECT_EQ(ZT_interp_args(ZT_RESULT_TEXT | ZT_RESULT_ARGS, "Probe % -act", nullptr, nullptr,
                             args, probe_registry),
              ZT_ERROR_COMMAND_NOT_SPACE);
    EXPECT_EQ(args.log, "");
    // Both modes at once: the text and the pointers receive the same results.
    Probe* p = nullptr;
    int act = 0;
    char text[64];
    // The capacity goes in here and the length of the text comes back in the same variable.
    int cap = sizeof text;
    // The failed command took nothing, so the same source starts with the first of these entries,
    // and its log is still empty.
    args.queue = {(void*)&p, (void*)&act};
    ASSERT_EQ(ZT_interp_args(ZT_RESULT_TEXT | ZT_RESULT_ARGS, "Probe -act", text, &cap, args,
                             probe_registry),
              ZT_OK);
    EXPECT_EQ(args.log, "rr");
    EXPECT_EQ(std::string(text, std::size_t(cap)), ref_text(p) + " 1");
    EXPECT_EQ(act, 1);
    probe_exec("%o -delete", p);
    // Without a text buffer, text results have no room.
    Text_Run no_room = run_text("Probe -act -delete", 0);
    EXPECT_EQ(no_room.code, ZT_ERROR_COMMAND_NOT_SPACE);
    // The failing commands gave no reference back, so any probe they left cannot be deleted by
    // name.
    delete_probes();
}

TEST(Interp, CreationThatFindsNoObjectReportsNone) {
    Recording_Args args;
    // A known address that is not null tells "left alone" apart from "set to null".
    void* sentinel = &args;
    void* ref = sentinel;
    int n = 0;
    args.queue = {(void*)&ref, (void*)&n};
    EXPECT_EQ(ZT_interp_args(ZT_RESULT_ARGS, "Probe_Null", nullptr, nullptr, args, probe_registry),
              ZT_OK);
    // The pointer for the new object is taken even though nothing is stored through it; the second
    // entry stays unused.
    EXPECT_EQ(args.log, "r");
    EXPECT_EQ(ref, sentinel);
    Text_Run r = run_text("Probe_Null");
    EXPECT_EQ(r.code, ZT_OK);
    EXPECT_EQ(r.text, "");
}

TEST(Interp, FailuresAndDiagnostics) {
    // A target that cannot be looked up gives one line; later failures print the command first.
    // The name ends at the first blank, so " Probe" has an empty name. Arguments are fetched
    // before the object is needed: "Probe_Null -shared %i" reports the missing argument, while the
    // same item with a literal 1 reports the missing object.
    const struct {
        const char* command;
        ZT_result code;
        const char* printed;
    } cases[] = {
        {"Nothing -x", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: command 'Nothing' not found\n"},
        {"", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: command '' not found\n"},
        {" Probe", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: command '' not found\n"},
        {"probe", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: command 'probe' not found\n"},
        {"ZT_Object", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: class 'ZT_Object' cannot be created\n"},
        {"Probe_Base -shared 1", ZT_ERROR_COMMAND_NOT_FOUND,
         "ivlex: class 'Probe_Base' cannot be created\n"},
        {"%", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: command '%' not found\n"},
        {"%q -n", ZT_ERROR_COMMAND_NOT_FOUND, "ivlex: command '%q' not found\n"},
        {"%o -n", ZT_ERROR_PARAM_REQUIRED, "ivlex: %o -n\nivlex: no argument for '%o'\n"},
        {"Probe_Null -shared %i", ZT_ERROR_PARAM_REQUIRED,
         "ivlex: Probe_Null -shared %i\nivlex: no argument for '%i'\n"},
        {"Probe 0 -n", ZT_ERROR_COMMAND_NOT_FOUND,
         "ivlex: Probe 0 -n\nivlex: object reference is none\n"},
        {"Probe_Null", ZT_OK, ""},
        {"Probe_Null -shared 1", ZT_ERROR_COMMAND_NOT_FOUND,
         "ivlex: Probe_Null -shared 1\nivlex: no object\n"},
    };
    for (const auto& c : cases) {
        Probe::created = Probe::deleted = 0;
        Text_Run r = run_text(c.command);
        EXPECT_EQ(r.code, c.code) << c.command;
        EXPECT_EQ(r.stdout_, c.printed) << c.command;
        EXPECT_EQ(r.text, "") << c.command;
        // None of these commands may leave a probe behind, not even those that name the class and
        // fail later.
        EXPECT_EQ(Probe::created, 0) << c.command;
    }
}

TEST(Interp, UnknownParamKeepsWhatWasDone) {
    Probe::created = 0;
    Text_Run r = run_text("Probe -text hi -bogus 3 -n 1");
    EXPECT_EQ(r.code, ZT_ERROR_COMMAND_NOT_PARAM);
    EXPECT_EQ(r.stdout_, "ivlex: Probe -text hi -bogus 3 -n 1\nivlex: param 'bogus' not found\n");
    ASSERT_EQ(Probe::created, 1);
    // The creation was reported before the failure, so its reference is at hand.
    Probe* p = nullptr;
    ASSERT_EQ(std::sscanf(r.text.c_str(), "%p", reinterpret_cast<void**>(&p)), 1);
    EXPECT_EQ(p->text, "hi");
    // The items after the unknown one are not run, so "-n 1" had no effect, while the text set
    // before it stays.
    EXPECT_EQ(p->n, 0);
    probe_exec("%o -delete", p);
}

// After "-delete" the interpreter must drop its pointer: the following query fails instead of
// reading the freed object, and the object is deleted exactly once.
TEST(Interp, DeletedTargetTakesNoFurtherItems) {
    Probe::created = Probe::deleted = 0;
    Text_Run r = run_text("Probe -n 1 -delete -n");
    EXPECT_EQ(r.code, ZT_ERROR_COMMAND_NOT_FOUND);
    EXPECT_EQ(r.stdout_, "ivlex: Probe -n 1 -delete -n\nivlex: no object\n");
    EXPECT_EQ(Probe::created, 1);
    EXPECT_EQ(Probe::deleted, 1);
}

TEST_F(Addressed, MalformedItems) {
    // The last column shows how far the command got: in "-n 5 6 -n 7" the 5 is kept and the 7 is
    // never reached. A dash followed by digits is a number only where a value may stand: "-n -48"
    // sets n, but "-48 3" looks for a parameter named 48.
    const struct {
        const char* items;
        const char* printed;
        int n;
    } cases[] = {
        {"-n 5 6 -n 7", "value '6' without a param", 5},
        {"-n 5 ", "value '' without a param", 5},
        {"-n 5 %i", "value '%i' without a param", 5},
        {"- 3", "param '' not found", 0},
        {"-n  3", "value '3' without a param", 0}, // a doubled blank gives an empty text value
        {"-48 3", "param '48' not found", 0},
    };
    for (const auto& c : cases) {
        // Rows that fail before setting n expect 0, so the 5 from an earlier row must be gone.
        probe->n = 0;
        std::string command = "Probe " + ref + " " + c.items;
        Text_Run r = run_text(command);
        EXPECT_EQ(r.code, ZT_ERROR_COMMAND_NOT_PARAM) << command;
        EXPECT_EQ(r.stdout_, "ivlex: " + command + "\nivlex: " + c.printed + "\n") << command;
        EXPECT_EQ(probe->n, c.n) << command;
    }
}

TEST(Exec, VariadicEntryRunsOnTheLibraryRegistry) {
    // This probe lives on the stack and must not be deleted by command. Its table is set by hand
    // because no creation did so.
    Probe probe;
    probe.classTable = Probe::params;
    int n = 0;
    float r = 0;
    ASSERT_EQ(ZT_exec("%o -n %i -r %f -n -r", &probe, 21, 1.75, &n, &r), ZT_OK);
    EXPECT_EQ(n, 21);
    EXPECT_EQ(r, 1.75f);
    // Both commands print a diagnostic, which is captured only to keep it out of the test's
    // output.
    testing::internal::CaptureStdout();
    // The library's own registry does not contain the test's class, unlike the registry used by
    // the other tests.
    EXPECT_EQ(ZT_exec("Probe"), ZT_ERROR_COMMAND_NOT_FOUND);
    EXPECT_EQ(ZT_exec("ZT_Object"), ZT_ERROR_COMMAND_NOT_FOUND);
    testing::internal::GetCapturedStdout();
    // ZT_interp with text results over a caller's argument list.
    char text[32];
    int cap = sizeof text;
    auto interp = [&](const char* command, ...) {
        va_list ap;
        va_start(ap, command);
        ZT_result res = ZT_interp(ZT_RESULT_TEXT, command, text, &cap, &ap);
        va_end(ap);
        return res;
    };
    // With text results no pointers are taken, so the list holds only the object and the 3. The
    // first answer is still the 21 set through ZT_exec.
    ASSERT_EQ(interp("%o -n -shared %i -shared", &probe, 3), ZT_OK);
    EXPECT_EQ(std::string(text, std::size_t(cap)), "21 3");
}
