// SPDX-License-Identifier: GPL-2.0-or-later
// PtrVector: the growable array of owned element pointers behind every list
// of the client (ports, addresses, servers, players, server variables).
// Each element type has a ReleaseElement overload that says how Clear frees
// one element; the owners declare it beside the type. The slot arrays come
// from MemAlloc, so tests can refuse them like any other allocation.
#pragma once

#include "kernel/memory.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

// Ports are plain heap numbers: Clear deletes them.
inline void ReleaseElement(unsigned short* port) { delete port; }
// Texts are malloc blocks (DupString, MemAlloc): Clear frees them. Declared
// here, before the template, since a plain pointer brings no overload of its
// own to the call.
inline void ReleaseElement(char* text) { std::free(text); }

template <typename T> class PtrVector {
public:
    // When the slot array can't be allocated the vector starts empty with no
    // slots, and the first Add tries to allocate again.
    explicit PtrVector(int32_t initialCapacity)
        : items(nullptr), elementSize((int32_t)sizeof(T)), count(0), growBy(initialCapacity), capacity(0),
          reserved(0) {
        if (initialCapacity > 0) {
            items = static_cast<T**>(MemAlloc(sizeof(T*) * (size_t)initialCapacity));
            if (items) capacity = reserved = initialCapacity;
        }
    }
    // A vector over count elements that lie side by side in a block its
    // owner made and frees (a server record's, core/servertable.h), with no
    // slot array: it owns nothing. It is full as it is: Add refuses, and
    // Exchange too, as an element there can't be replaced by another's
    // pointer; Retain moves the kept elements together and, like Clear,
    // releases none.
    PtrVector(T* lentElements, int32_t lentCount)
        : elements(lentElements), elementSize((int32_t)sizeof(T)), count(lentCount), growBy(0), capacity(lentCount),
          reserved(lentCount), lent(true) {}
    ~PtrVector() { Clear(); }
    PtrVector(const PtrVector&) = delete;
    PtrVector& operator=(const PtrVector&) = delete;

    // The index of the stored element, or INT_MAX when it could not be
    // stored; the vector then takes no ownership of it.
    int32_t Add(T* element) {
        if (count == INT_MAX || lent) return INT_MAX;
        if (count == capacity && Grow() == INT_MAX) return INT_MAX;
        items[count] = element;
        return count++;
    }

    // The element at index, or null for a negative index or one not below Count.
    T* At(int32_t index) const {
        if (index < 0 || index >= count) return nullptr;
        return lent ? elements + index : items[index];
    }

    int32_t Count() const { return count; }

    // Releases every element in index order, frees the slot array and leaves
    // the vector empty and usable; growBy stays.
    int32_t Clear() {
        if (!lent) {
            for (int32_t i = 0; i < count; i++)
                if (items[i]) ReleaseElement(items[i]);
            std::free(items);
        }
        items = nullptr;
        count = 0;
        capacity = 0;
        reserved = 0;
        lent = false;
        return 0;
    }

    // Puts element at index in place of the one there and gives that one
    // back, the caller's to release; null (and nothing put) for an index
    // not below Count or a lent vector.
    T* Exchange(int32_t index, T* element) {
        if (index < 0 || index >= count || lent) return nullptr;
        T* old = items[index];
        items[index] = element;
        return old;
    }

    // Keeps the elements keep(element) is true for, in their order, and
    // releases the others; the slots stay. The number kept.
    template <typename Keep> int32_t Retain(Keep keep) {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; i++) {
            if (lent) {
                if (keep(elements + i)) elements[kept++] = elements[i];
            } else if (items[i] && keep(items[i])) {
                items[kept++] = items[i];
            } else if (items[i]) {
                ReleaseElement(items[i]);
            }
        }
        count = kept;
        return kept;
    }

    int32_t Capacity() const { return capacity; }
    int32_t GrowBy() const { return growBy; }

private:
    // Adds growBy slots: the new capacity, or INT_MAX when it would reach
    // INT_MAX, go negative, or can't be allocated (the vector is unchanged).
    // The slots are reserved ahead, doubling, so that filling a long table
    // copies each slot a bounded number of times; capacity still reports
    // growth by growBy. When the doubled array can't be had, just the
    // slots asked for are tried.
    int32_t Grow() {
        int64_t wanted = (int64_t)capacity + (int64_t)growBy;
        if (wanted < 0 || wanted >= INT_MAX || growBy <= 0) return INT_MAX;
        if ((uint64_t)wanted > SIZE_MAX / sizeof(T*)) return INT_MAX;
        if (wanted <= reserved) {
            capacity = (int32_t)wanted;
            return capacity;
        }
        int64_t ahead = (int64_t)capacity * 2;
        if (ahead < wanted || ahead >= INT_MAX || (uint64_t)ahead > SIZE_MAX / sizeof(T*)) ahead = wanted;
        T** grown = static_cast<T**>(MemAlloc(sizeof(T*) * (size_t)ahead));
        if (!grown && ahead > wanted) {
            ahead = wanted;
            grown = static_cast<T**>(MemAlloc(sizeof(T*) * (size_t)ahead));
        }
        if (!grown) return INT_MAX;
        for (int32_t i = 0; i < count; i++) grown[i] = items[i];
        std::free(items);
        items = grown;
        capacity = (int32_t)wanted;
        reserved = (int32_t)ahead;
        return capacity;
    }

    union {
        T** items;    // the slots, for a vector of its own
        T* elements;  // the elements side by side, for a lent one
    };
    int32_t elementSize;  // recorded for the record's sake; nothing reads it
    int32_t count;
    int32_t growBy;
    int32_t capacity;
    int32_t reserved;  // slots really allocated in items: capacity or more
    bool lent = false; // the elements are the owner's, side by side (the lending constructor)

    friend struct PtrVectorProbe;  // tests set count near INT_MAX
};
