// An intrusive doubly linked list: members embed one ZT_Chain_Item per list they can join,
// so that insertion and removal take constant time and never allocate. The list does not
// own its members. Used by sound pipes, windows and device lists.
#pragma once

#include "ZT_api.h"

#include <cstdint>

class ZT_Chain;

class ZT_API ZT_Chain_Item {
public:
    ZT_Chain_Item* prev = nullptr;
    ZT_Chain_Item* next = nullptr;
    void* data;                // the object the item stands for; none for a list's end items
    ZT_Chain* owner = nullptr; // the list the item belongs to now, or none

    explicit ZT_Chain_Item(void* d = nullptr);
    ZT_Chain_Item(const ZT_Chain_Item&) = delete;
    ZT_Chain_Item& operator=(const ZT_Chain_Item&) = delete;
};

class ZT_API ZT_Chain {
public:
    ZT_Chain_Item head; // sentinel before the first member
    ZT_Chain_Item tail; // sentinel after the last member
    std::int32_t count; // number of members

    ZT_Chain();
    ZT_Chain(const ZT_Chain&) = delete;
    ZT_Chain& operator=(const ZT_Chain&) = delete;

    // Links the item before `before` (at the end when none); ignored if the item has an owner
    // or `before` is not a member of this list.
    void insert(ZT_Chain_Item* item, ZT_Chain_Item* before = nullptr);
    // Unlinks the item if it belongs to this list; otherwise nothing happens.
    void remove(ZT_Chain_Item* item);

    ZT_Chain_Item* first() { return head.next; }
    ZT_Chain_Item* end() { return &tail; }
};
