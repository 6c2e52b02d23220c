// SPDX-License-Identifier: GPL-2.0-or-later
// The address index: open addressing over ServerAddressHash; see
// addressindex.h.
#include "core/addressindex.h"

#include <cstdlib>
#include <cstring>

namespace {

const uint32_t FirstSlotCount = 64;
const uint32_t MostSlots = 1u << 31;

uint32_t HomeOf(uint32_t slotCount, const ServerAddress& address) {
    return (uint32_t)ServerAddressHash(address) & (slotCount - 1);
}

const ServerAddress& AddressOfSlot(const AddressIndex* index, uint32_t slot) {
    return *index->addressAt(index->owner, index->slots[slot] - 1);
}

// The slot holding address, or the free slot where it would go; the index
// has slots.
uint32_t SlotOf(const AddressIndex* index, const ServerAddress& address) {
    uint32_t mask = index->slotCount - 1;
    uint32_t at = HomeOf(index->slotCount, address);
    while (index->slots[at] && AddressOfSlot(index, at) != address) at = (at + 1) & mask;
    return at;
}

// Puts position in the first free slot from its element's home on.
void Place(uint32_t* slots, uint32_t slotCount, const AddressIndex* index, uint32_t position) {
    uint32_t at = HomeOf(slotCount, *index->addressAt(index->owner, position));
    while (slots[at]) at = (at + 1) & (slotCount - 1);
    slots[at] = position + 1;
}

// Slots for at least wanted positions at most half full, the ones held
// placed again; false when they could not be had.
bool GrowTo(AddressIndex* index, uint32_t wanted) {
    uint32_t slotCount = index->slotCount ? index->slotCount : FirstSlotCount;
    while (slotCount / 2 < wanted) {
        if (slotCount >= MostSlots) return false;
        slotCount *= 2;
    }
    if (slotCount == index->slotCount) return true;
    uint32_t* slots = static_cast<uint32_t*>(calloc(slotCount, sizeof *slots));
    if (!slots) return false;
    for (uint32_t i = 0; i < index->slotCount; i++)
        if (index->slots[i]) Place(slots, slotCount, index, index->slots[i] - 1);
    free(index->slots);
    index->slots = slots;
    index->slotCount = slotCount;
    return true;
}

}  // namespace

void AddressIndexInit(AddressIndex* index, PFNADDRESSAT addressAt, const void* owner) {
    *index = AddressIndex{};
    index->addressAt = addressAt;
    index->owner = owner;
}

void AddressIndexFree(AddressIndex* index) {
    free(index->slots);
    index->slots = nullptr;
    index->slotCount = 0;
    index->count = 0;
}

int32_t AddressIndexFind(const AddressIndex* index, const ServerAddress& address) {
    if (!index->count) return -1;
    uint32_t at = SlotOf(index, address);
    return index->slots[at] ? (int32_t)(index->slots[at] - 1) : -1;
}

bool AddressIndexReserve(AddressIndex* index, uint32_t count) { return GrowTo(index, count); }

bool AddressIndexInsert(AddressIndex* index, uint32_t position) {
    if (index->count == UINT32_MAX || !GrowTo(index, index->count + 1)) return false;
    Place(index->slots, index->slotCount, index, position);
    index->count++;
    return true;
}

bool AddressIndexRemove(AddressIndex* index, const ServerAddress& address) {
    if (!index->count) return false;
    uint32_t hole = SlotOf(index, address);
    if (!index->slots[hole]) return false;
    // A later slot of the same run moves back into the hole when its home
    // lies at or before the hole, so that it stays reachable from its home.
    uint32_t mask = index->slotCount - 1;
    for (uint32_t next = (hole + 1) & mask; index->slots[next]; next = (next + 1) & mask) {
        uint32_t home = HomeOf(index->slotCount, AddressOfSlot(index, next));
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            index->slots[hole] = index->slots[next];
            hole = next;
        }
    }
    index->slots[hole] = 0;
    index->count--;
    return true;
}

bool AddressIndexMove(AddressIndex* index, const ServerAddress& address, uint32_t position) {
    if (!index->count) return false;
    uint32_t at = SlotOf(index, address);
    if (!index->slots[at]) return false;
    index->slots[at] = position + 1;
    return true;
}

bool AddressIndexRebuild(AddressIndex* index, uint32_t count) {
    if (index->slotCount) memset(index->slots, 0, index->slotCount * sizeof *index->slots);
    index->count = 0;
    if (count == 0) return true;
    if (!GrowTo(index, count)) {
        AddressIndexFree(index);
        return false;
    }
    for (uint32_t i = 0; i < count; i++) Place(index->slots, index->slotCount, index, i);
    index->count = count;
    return true;
}
