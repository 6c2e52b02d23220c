// SPDX-License-Identifier: GPL-2.0-or-later
// The one index of servers by address: where in its owner's array (the
// server table's records, a refresh's targets, a list's servers, the rows)
// the element of an address stands, found in O(1). Used by the core, the
// list readers and the lists, each on its own thread.
#pragma once

#include "protocol/netaddress.h"

#include <cstdint>

// The address of the element at position in owner's array: the key the
// index reads back, so that it keeps no address of its own.
typedef const ServerAddress* (*PFNADDRESSAT)(const void* owner, uint32_t position);

// Open addressing with linear probing, at most half full, 4 bytes a slot
// holding a position + 1 (0: free). No allocation per element: the slots
// double as the index fills. A zeroed record is an empty index with no
// owner; AddressIndexInit names the owner before the first insert.
struct AddressIndex {
    uint32_t* slots;         // null until the first insert
    uint32_t slotCount;      // a power of two, or 0
    uint32_t count;          // positions held
    PFNADDRESSAT addressAt;
    const void* owner;
};

// An empty index of owner's elements, whose addresses addressAt reads.
void AddressIndexInit(AddressIndex* index, PFNADDRESSAT addressAt, const void* owner);

// Frees the slots: the index is empty and keeps its owner.
void AddressIndexFree(AddressIndex* index);

// The position of the element of address; -1 when it has none.
int32_t AddressIndexFind(const AddressIndex* index, const ServerAddress& address);

// Room for count positions in all without a growth on the way: false when
// the slots could not be had (the index is then as it was).
bool AddressIndexReserve(AddressIndex* index, uint32_t count);

// Adds the element at position, whose address the index does not hold yet
// (the caller has looked); grows first when it would be more than half
// full. False when memory for that ran out: the index is then as it was.
bool AddressIndexInsert(AddressIndex* index, uint32_t position);

// Removes the element of address, shifting the later slots of its run back
// so that every other element stays findable; the others keep their
// positions. The element must still be at its position. False when it was
// not in the index.
bool AddressIndexRemove(AddressIndex* index, const ServerAddress& address);

// The owner moves the element of address to position: its slot says so.
// Called while the element still stands at its old position. False when it
// is not in the index.
bool AddressIndexMove(AddressIndex* index, const ServerAddress& address, uint32_t position);

// Indexes the owner's positions 0 to count - 1 anew, after the owner
// reordered them; false when the slots could not be had (the index is then
// empty).
bool AddressIndexRebuild(AddressIndex* index, uint32_t count);
