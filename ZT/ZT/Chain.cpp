/*
 * Links and unlinks items between two sentinels, so an empty list and its ends need no special
 * case.
 */
#include "Chain.h"

ZT_Chain_Item::ZT_Chain_Item(void* d) : data(d) {}

ZT_Chain::ZT_Chain() : count(0) {
    head.next = &tail;
    tail.prev = &head;
}

void ZT_Chain::insert(ZT_Chain_Item* item, ZT_Chain_Item* before) {
    if (item->owner) return;
    ZT_Chain_Item* at = before ? before : &tail;
    // A position outside this list would link the item into two lists at once.
    if (at != &tail && at->owner != this) return;
    item->owner = this;
    item->prev = at->prev;
    item->next = at;
    // Uses the old neighbour through at->prev, so it must run before the next line overwrites that
    // pointer.
    at->prev->next = item;
    at->prev = item;
    ++count;
}

void ZT_Chain::remove(ZT_Chain_Item* item) {
    if (item->owner != this) return;
    item->prev->next = item->next;
    item->next->prev = item->prev;
    item->prev = item->next = nullptr;
    item->owner = nullptr;
    --count;
}
