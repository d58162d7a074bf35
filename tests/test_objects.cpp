// Values, parameter tables with their inheritance, the registry, references and the list.
#include "support.h"

#include "Chain.h"
#include "Num.h"
#include "Object.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Kinds 2 to 5 stand for integer, real, text and reference, while a default-made value has kind 1.
// A value without a byte count carries length -1. A block carries the count it was given, here 2
// for "ab".
TEST(Value, FactoriesSetKindAndLength) {
    EXPECT_EQ(ZT_value::integer(-3).kind, 2);
    EXPECT_EQ(ZT_value::real(1.5f).kind, 3);
    EXPECT_EQ(ZT_value::text("x").kind, 4);
    EXPECT_EQ(ZT_value::ref(nullptr).kind, 5);
    EXPECT_EQ(ZT_value::integer(1).length, -1);
    EXPECT_EQ(ZT_value::block("ab", 2).length, 2);
    // Integers leave the upper part of a wide word zero, so that flags see only the value.
    EXPECT_EQ(ZT_value::integer(-1).value.u, std::uintptr_t(0xFFFFFFFFu));
}

// A row holds a value and what asInt, asReal and flag must answer for it. Reals are cut toward
// zero, held at the 32-bit limits, and NaN becomes 0. Text is not parsed, so "12" counts as 0 yet
// its flag is true. The reference 0xFF000000 is read as a signed 32-bit number: 4278190080 -
// 4294967296 = -16777216.
TEST(Value, Conversions) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        ZT_value v;
        std::int32_t as_int;
        float as_real;
        bool flag;
    } cases[] = {
        {ZT_value::integer(-7), -7, -7.0f, true},
        {ZT_value::real(2.9f), 2, 2.9f, true},
        {ZT_value::real(-2.9f), -2, -2.9f, true},
        {ZT_value::real(0.0f), 0, 0.0f, false},
        {ZT_value::real(inf), 2147483647, inf, true},
        {ZT_value::real(-inf), -2147483647 - 1, -inf, true},
        {ZT_value::real(std::nanf("")), 0, std::nanf(""), true},
        {ZT_value::real(3e9f), 2147483647, 3e9f, true},
        {ZT_value::ref(reinterpret_cast<void*>(std::uintptr_t(0xFF000000u))), -16777216, 0.0f,
         true},
        {ZT_value::text("12"), 0, 0.0f, true},
        {ZT_EMPTY, 0, 0.0f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.asInt(), c.as_int) << c.v.kind;
        // NaN is unequal even to itself, so EXPECT_EQ would fail on a right answer.
        if (std::isnan(c.as_real))
            EXPECT_TRUE(std::isnan(c.v.asReal()));
        else
            EXPECT_EQ(c.v.asReal(), c.as_real) << c.v.kind;
        EXPECT_EQ(c.v.flag(), c.flag) << c.v.kind;
    }
}

TEST(Value, ChangedIsVirtualAndBaseDoesNothing) {
    struct Counting : ZT_value {
        void* seen = nullptr;
        void changed(void* data) override { seen = data; }
    } counting;
    // The call goes through a reference to the base, so the override runs only if changed() is
    // virtual.
    ZT_value& base = counting;
    int data = 0;
    base.changed(&data);
    EXPECT_EQ(counting.seen, &data);
    ZT_value plain;
    plain.changed(&data); // does nothing
    EXPECT_EQ(plain.kind, 1);
}

// The rows next to the limits matter most: 2147483646.9 still loses its fraction as usual, and
// -2147483648.9 lands exactly on the lowest integer. Beyond the range the nearest limit is
// answered, since a plain cast of such a double would be undefined behaviour.
TEST(Trunc, SaturatesAndTruncatesTowardZero) {
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {0.0, 0},
        {0.999, 0},
        {-0.999, 0},
        {1.5, 1},
        {-1.5, -1},
        {2147483646.9, 2147483646},
        {2147483647.0, 2147483647},
        {1e300, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.9, -2147483647 - 1},
        {-1e300, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
        {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZT_trunc(c.in), c.out) << c.in;
}

TEST(Tables, ParameterSearchWalksToTheBase) {
    // Probe's own "delete" comes before ZT_Object's; "shared" and "gone" live in the base.
    EXPECT_EQ(ZT_find_param(Probe::params, "delete"), (&ZT_call<&Probe::m_delete>));
    // Both tables have a "delete" row, so the search must stop at the derived class's row before
    // it goes on to the base.
    EXPECT_NE(ZT_find_param(Probe::params, "delete"), ZT_find_param(ZT_Object::params, "delete"));
    EXPECT_EQ(ZT_find_param(Probe::params, "shared"), (&ZT_call<&Probe_Base::m_shared>));
    EXPECT_EQ(ZT_find_param(Probe_Base::params, "delete"), (&ZT_call<&ZT_Object::m_delete>));
    // A name ends at a blank, so the token inside a command text matches.
    EXPECT_EQ(ZT_find_param(Probe::params, "n 5 -r 1"), (&ZT_call<&Probe::m_n>));
    // These are near misses: a longer name, another case, a mere prefix. The empty name must find
    // nothing too, although the search reaches ZT_Object's table, whose row 0 has an empty name.
    for (const char* missing : {"", "nn", "N", "d", "deletes", "x"})
        EXPECT_EQ(ZT_find_param(Probe::params, missing), nullptr) << missing;
    EXPECT_EQ(ZT_find_param(nullptr, "n"), nullptr);
}

// A blank ends the name on either side, so what follows it never counts. "" equals " x" because
// the second name ends at its first character.
TEST(Tables, NamesCompareAsTokens) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"abc", "abc", true},   {"abc", "abc def", true}, {"abc def", "abc", true},
        {"abc", "abcd", false}, {"abcd", "abc", false},   {"", "", true},
        {"", " x", true},       {"a", "", false},         {"Abc", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZT_same_name(c.a, c.b), c.same) << c.a << "|" << c.b;
}

TEST(Registry, ClassesFoundByFirstMatchingRow) {
    EXPECT_STREQ(_ZT[0].name, "ZT_Object");
    EXPECT_EQ(_ZT[0].table, ZT_Object::params);
    // The class is looked up with the whole command text, as the name ends at the blank before
    // "-delete".
    EXPECT_EQ(ZT_find_class(_ZT, "ZT_Object -delete"), &_ZT[0]);
    EXPECT_EQ(ZT_find_class(_ZT, "ZT_Objec"), nullptr);
    EXPECT_EQ(ZT_find_class(probe_registry, "Probe")->table, Probe::params);
    // Every row of the library's registry is reachable and has a closed table chain.
    for (const ZT_Class* c = _ZT; c->name; ++c) {
        // The search returns the first match, so a second row with a name already used would find
        // the earlier row and fail here.
        EXPECT_EQ(ZT_find_class(_ZT, c->name), c) << c->name;
        EXPECT_STREQ(c->table[0].name, "") << c->name;
        EXPECT_NE(ZT_find_param(c->table, "delete"), nullptr) << c->name;
    }
}

TEST(Registry, ObjectCannotBeCreatedAndDeleteAnswersEmpty) {
    EXPECT_EQ(ZT_Object::params[0].create, nullptr);
    // The count is static, so it is cleared first and can still be read once the object is gone.
    Probe::deleted = 0;
    auto* p = new Probe();
    // The method stands in for a delete expression: p must not be used after this call.
    ZT_value answer = ZT_call<&Probe::m_delete>(*p, ZT_value::integer(1));
    EXPECT_EQ(Probe::deleted, 1);
    EXPECT_EQ(answer.kind, 1);
}

TEST(Reference, WrittenInUpperCaseHexAndReadBack) {
    // 4660 is 0x1234. It is only a number to write and read back, with no object behind it, so
    // nothing may be read through this pointer.
    auto* fake = reinterpret_cast<ZT_Object*>(std::uintptr_t(4660));
    Text_Run r = run_text("Probe -ref 0x1234 -ref");
    ASSERT_EQ(r.code, ZT_OK);
    // The run answers two things parted by a blank: the reference of the Probe it created, then
    // the value that -ref holds.
    std::string created = r.text.substr(0, r.text.find(' '));
    EXPECT_EQ(r.text.substr(r.text.find(' ') + 1), "0x1234");
    EXPECT_EQ(ref_text(fake), "0x1234");
    // The created object's reference addresses the same object again.
    Text_Run q = run_text("Probe " + created + " -ref -delete");
    EXPECT_EQ(q.code, ZT_OK);
    EXPECT_EQ(q.text, "0x1234");
}

// The integers only lend three distinct addresses. The chain is declared after the items, so it is
// destroyed first, while they still exist.
class ChainTest : public ::testing::Test {
protected:
    int objects[3] = {};
    ZT_Chain_Item items[3] = {ZT_Chain_Item(&objects[0]), ZT_Chain_Item(&objects[1]),
                              ZT_Chain_Item(&objects[2])};
    ZT_Chain chain;

    // The walk follows the next links alone and ignores count, so the tests check count
    // separately.
    std::vector<void*> members() {
        std::vector<void*> out;
        for (ZT_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
            out.push_back(i->data);
        return out;
    }
};

// The list is bounded by two items of its own, head and tail, which count does not include. An
// item has its data from construction but no owner until it is inserted.
TEST_F(ChainTest, NewListIsEmptyWithLinkedSentinels) {
    EXPECT_EQ(chain.count, 0);
    EXPECT_EQ(chain.head.next, &chain.tail);
    EXPECT_EQ(chain.tail.prev, &chain.head);
    EXPECT_EQ(chain.head.prev, nullptr);
    EXPECT_EQ(chain.tail.next, nullptr);
    EXPECT_EQ(chain.head.data, nullptr);
    EXPECT_EQ(items[0].owner, nullptr);
    EXPECT_EQ(items[0].data, &objects[0]);
}

TEST_F(ChainTest, InsertAppendsOrPlacesBefore) {
    chain.insert(&items[0]);
    chain.insert(&items[2]);
    // The second argument is the member to go in front of. Without one the item goes to the end,
    // so 0, 2 becomes 0, 1, 2.
    chain.insert(&items[1], &items[2]);
    EXPECT_EQ(members(), (std::vector<void*>{&objects[0], &objects[1], &objects[2]}));
    EXPECT_EQ(chain.count, 3);
    EXPECT_EQ(items[1].owner, &chain);
    // After the last member comes the tail, whose data is none.
    EXPECT_EQ(items[2].next, chain.end());
    EXPECT_EQ(items[2].next->data, nullptr);
}

// Inserting a member again, with or without a position, must neither count it twice nor spoil the
// links. Removal clears the owner, so the second remove finds an item that belongs to no list.
TEST_F(ChainTest, DoubleInsertAndDoubleRemoveChangeTheListOnce) {
    chain.insert(&items[0]);
    chain.insert(&items[1]);
    chain.insert(&items[0]);
    chain.insert(&items[0], &items[1]);
    EXPECT_EQ(chain.count, 2);
    EXPECT_EQ(members(), (std::vector<void*>{&objects[0], &objects[1]}));
    chain.remove(&items[0]);
    chain.remove(&items[0]);
    EXPECT_EQ(chain.count, 1);
    EXPECT_EQ(items[0].owner, nullptr);
    EXPECT_EQ(members(), (std::vector<void*>{&objects[1]}));
}

// The owner tells the lists apart. Without that check, removing through the wrong list would
// unlink the item from one list and lower the count of the other.
TEST_F(ChainTest, ItemsOfAnotherListAreLeftAlone) {
    ZT_Chain other;
    other.insert(&items[2]);
    chain.insert(&items[0]);
    chain.remove(&items[2]);            // not a member: nothing happens
    chain.insert(&items[1], &items[2]); // position in another list: refused
    EXPECT_EQ(other.count, 1);
    EXPECT_EQ(chain.count, 1);
    EXPECT_EQ(items[1].owner, nullptr);
    EXPECT_EQ(items[2].owner, &other);
}
