// SPDX-License-Identifier: GPL-2.0-or-later
// PtrVector: growth by a constant step, bounds of At, Clear and reuse, the
// limits at which Add refuses an element, slot arrays that memory refuses,
// and a vector over elements its owner keeps.
#include "core/ptrvector.h"

#include "kernel/memseam.h"

#include <gtest/gtest.h>

struct Counted {
    int* released;
};
static void ReleaseElement(Counted* c) {
    (*c->released)++;
    delete c;
}

struct PtrVectorProbe {
    template <typename T> static void Set(PtrVector<T>& v, int32_t count, int32_t capacity, int32_t growBy) {
        v.count = count;
        v.capacity = capacity;
        v.growBy = growBy;
    }
    template <typename T> static const void* Slots(const PtrVector<T>& v) { return v.items; }
};

TEST(PtrVector, GrowsByItsInitialCapacity) {
    PtrVector<unsigned short> v(5);
    EXPECT_EQ(v.Capacity(), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(v.Add(new unsigned short((unsigned short)i)), i);
    EXPECT_EQ(v.Capacity(), 5);
    EXPECT_EQ(v.Add(new unsigned short(5)), 5);
    EXPECT_EQ(v.Capacity(), 10);
    for (int i = 6; i < 10; i++) v.Add(new unsigned short((unsigned short)i));
    EXPECT_EQ(v.Add(new unsigned short(10)), 10);
    EXPECT_EQ(v.Capacity(), 15);
    for (int i = 0; i <= 10; i++) EXPECT_EQ(*v.At(i), i) << "slot " << i << " survived the growth";
}

// A table of 65,535 records reports growth by its step all the way, while
// its slot array moves only a few times: each added record costs the same.
TEST(PtrVector, LongTablesGrowByTheirStepWithoutCopyingAtEachStep) {
    PtrVector<unsigned short> v(10);
    unsigned short element = 0;
    int moves = 0;
    const void* slots = PtrVectorProbe::Slots(v);
    for (int32_t i = 0; i < 65535; i++) {
        ASSERT_EQ(v.Add(&element), i);
        ASSERT_EQ(v.Capacity(), (i / 10 + 1) * 10) << "after " << i + 1 << " elements";
        if (PtrVectorProbe::Slots(v) != slots) moves++;
        slots = PtrVectorProbe::Slots(v);
    }
    EXPECT_LE(moves, 17) << "the slot array doubles ahead of the reported capacity";
    for (int32_t i = 0; i < 65535; i++) ASSERT_EQ(v.At(i), &element);
    PtrVectorProbe::Set(v, 0, 0, 10);  // the elements are not the vector's to release
}

TEST(PtrVector, AtIsBounded) {
    PtrVector<unsigned short> v(5);
    EXPECT_EQ(v.At(0), nullptr);
    v.Add(new unsigned short(7));
    EXPECT_EQ(v.At(-1), nullptr);
    EXPECT_EQ(v.At(v.Count()), nullptr);
    EXPECT_EQ(v.At(INT_MAX), nullptr);
    ASSERT_NE(v.At(0), nullptr);
}

TEST(PtrVector, ClearReleasesEveryElementOnceAndStaysUsable) {
    int released = 0;
    PtrVector<Counted> v(2);
    for (int i = 0; i < 5; i++) v.Add(new Counted{&released});
    v.Add(nullptr);  // a null element is skipped
    EXPECT_EQ(v.Clear(), 0);
    EXPECT_EQ(released, 5);
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.At(0), nullptr);
    EXPECT_EQ(v.Add(new Counted{&released}), 0);
    EXPECT_EQ(v.Capacity(), v.GrowBy());
    EXPECT_EQ(v.Clear(), 0);
    EXPECT_EQ(v.Clear(), 0);  // clearing an empty vector is harmless
    EXPECT_EQ(released, 6);
}

TEST(PtrVector, DestructionReleases) {
    int released = 0;
    {
        PtrVector<Counted> v(3);
        v.Add(new Counted{&released});
        v.Add(new Counted{&released});
    }
    EXPECT_EQ(released, 2);
}

TEST(PtrVector, RefusesAtTheLimits) {
    struct Case {
        const char* name;
        int32_t count, capacity, growBy;
    } cases[] = {
        {"count already INT_MAX", INT_MAX, INT_MAX, 5},
        {"new capacity exactly INT_MAX", INT_MAX - 5, INT_MAX - 5, 5},
        {"new capacity overflows", INT_MAX - 1, INT_MAX - 1, 10},
        {"no growth step", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtrVector<unsigned short> v(1);
        int32_t realCapacity = v.Capacity();
        PtrVectorProbe::Set(v, c.count, c.capacity, c.growBy);
        unsigned short element = 1;
        EXPECT_EQ(v.Add(&element), INT_MAX);
        EXPECT_EQ(v.Count(), c.count) << "nothing stored";
        EXPECT_EQ(v.Capacity(), c.capacity) << "vector unchanged";
        PtrVectorProbe::Set(v, 0, realCapacity, 1);
    }
}

// The slot array comes from MemAlloc, which the memory seam refuses: a
// vector made without slots takes its first element once memory is back,
// and a refused growth leaves the vector as it was and the element with
// the caller.
TEST(PtrVector, RefusedSlotsLoseNothing) {
    int released = 0;
    MemFailAfter(0);
    PtrVector<Counted> v(2);
    MemFailAfter(-1);
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.Add(new Counted{&released}), 0);
    EXPECT_EQ(v.Add(new Counted{&released}), 1);
    EXPECT_EQ(v.Capacity(), 2);

    Counted* refused = new Counted{&released};
    MemFailAfter(0);
    EXPECT_EQ(v.Add(refused), INT_MAX);
    MemFailAfter(-1);
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(v.Capacity(), 2);
    EXPECT_NE(v.At(0), nullptr);
    EXPECT_NE(v.At(1), nullptr);
    EXPECT_EQ(v.Add(refused), 2) << "the next growth is tried afresh";
    EXPECT_EQ(v.Clear(), 0);
    EXPECT_EQ(released, 3);
}

// A vector done filling gives back the slots it reserved ahead; its
// capacity stays, and an Add after that takes slots again (or, refused,
// leaves the vector and the element as they were).
// A vector over elements its owner keeps side by side in a block of its
// own (here the stack): it reads them, takes no more, replaces none and
// frees nothing, also when trimmed, cleared or destroyed (the address
// sanitizer build would report a free of the stack).
TEST(PtrVector, ALentVectorReadsItsOwnersElementsAndFreesNothing) {
    int released = 0;
    Counted elements[3] = {{&released}, {&released}, {&released}};
    int marks[3] = {0, 1, 2};
    for (int i = 0; i < 3; i++) elements[i].released = &marks[i];
    {
        PtrVector<Counted> v(elements, 3);
        EXPECT_EQ(v.Count(), 3);
        EXPECT_EQ(v.At(2), &elements[2]);
        EXPECT_EQ(v.At(3), nullptr);
        Counted* other = new Counted{&released};
        EXPECT_EQ(v.Add(other), INT_MAX) << "it is full as it is";
        EXPECT_EQ(v.Exchange(0, other), nullptr);
        delete other;
        EXPECT_EQ(v.At(0), &elements[0]);
        EXPECT_EQ(v.Retain([&](Counted* c) { return c->released != &marks[1]; }), 2);
        EXPECT_EQ(v.At(1)->released, &marks[2]) << "the kept elements moved together";
    }
    EXPECT_EQ(released, 0);
    PtrVector<Counted> cleared(elements, 2);
    EXPECT_EQ(cleared.Clear(), 0);
    EXPECT_EQ(cleared.Count(), 0);
    EXPECT_EQ(released, 0);
}
