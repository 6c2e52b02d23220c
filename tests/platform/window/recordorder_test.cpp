// SPDX-License-Identifier: GPL-2.0-or-later
// The container's record order without widgets: insertion order, the sort
// with its ties, the filter as records come and when it changes, records held
// back and shown together, and records that move when their data change.
#include "window/recordorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace {

using pmqt::RecordOrder;
using pmqt::Standing;

struct Item {
    RECORDCORE core;  // first, so a record is its item
    std::string name;
    int rank;
    Standing standing;
};

Item* ItemOf(RECORDCORE* record) { return reinterpret_cast<Item*>(record); }
Standing& StandingOfItem(RECORDCORE* record) { return ItemOf(record)->standing; }

// By rank; the direction as the container asks.
SHORT ByRank(PRECORDCORE a, PRECORDCORE b, PVOID storage) {
    auto* sort = static_cast<CNRSORTINFO*>(storage);
    int x = ItemOf(a)->rank, y = ItemOf(b)->rank;
    int order = x < y ? -1 : (x > y ? 1 : 0);
    return SHORT(sort->fDescending ? -order : order);
}

int FilterCalls = 0;
// Passes the records whose rank is not the argument's.
BOOL RankIsNot(PRECORDCORE record, PVOID argument) {
    FilterCalls++;
    return ItemOf(record)->rank != *static_cast<int*>(argument);
}

FIELDINFO SortColumn = {};

class RecordOrderTest : public ::testing::Test {
protected:
    // Inserts at the end: shown at once, as CM_INSERTRECORD with
    // fInvalidateRecord does, or held.
    RECORDCORE* Add(const std::string& name, int rank, bool held = false, PVOID after = CMA_END) {
        items.push_back({RECORDCORE{}, name, rank, Standing::Out});
        RECORDCORE* r = &items.back().core;
        int place = order.Place(after);
        EXPECT_GE(place, 0);
        order.Insert(place, {r});
        if (!held) {
            int row = order.Admit(r, size_t(place), after != CMA_FIRST);
            if (row >= 0) order.Show(r, row);
        }
        return r;
    }
    // CM_INVALIDATERECORD for all: the held records come in one step.
    void ShowHeld() {
        order.AdmitHeld(nullptr);
        if (order.ComingLast()) order.AppendComing();
        else order.Commit(order.Arranged(true));
    }
    void Sort(bool descending) {
        order.SetSort(ByRank, &SortColumn, descending);
        order.Commit(order.Arranged(false));
    }
    void Filter(int hiddenRank) {
        hidden = hiddenRank;
        order.SetFilter(RankIsNot, &hidden);
        order.Refilter();
        order.Commit(order.Arranged(false));
    }
    std::string Shown() const {
        std::string text;
        for (RECORDCORE* r : order.Shown()) text += (text.empty() ? "" : " ") + ItemOf(r)->name;
        return text;
    }

    std::deque<Item> items;  // addresses stay
    RecordOrder order{StandingOfItem};
    int hidden = 0;
};

// Records named with their rank: "b2" has rank 2. Held ones are shown where
// the table says "show held".
TEST_F(RecordOrderTest, ShownOrderOfSortsFiltersAndHeldRecords) {
    struct Step {
        enum { AddShown, AddHeld, AddFirst, ShowAllHeld, SortUp, SortDown, Unsort, FilterOut, NoFilter } what;
        const char* name = "";
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* shown;
    };
    using S = Step;
    const Case cases[] = {
        {"insertion order until a sort", {{S::AddShown, "c3"}, {S::AddShown, "a1"}, {S::AddShown, "b2"}}, "c3 a1 b2"},
        {"sorted up, ties in insertion order",
         {{S::AddShown, "c3"}, {S::AddShown, "b2"}, {S::AddShown, "a1"}, {S::AddShown, "B2"}, {S::SortUp}},
         "a1 b2 B2 c3"},
        {"sorted down, ties still in insertion order",
         {{S::AddShown, "b2"}, {S::AddShown, "a1"}, {S::AddShown, "B2"}, {S::SortDown}}, "b2 B2 a1"},
        {"later records after their ties", {{S::SortUp}, {S::AddShown, "b2"}, {S::AddShown, "a1"}, {S::AddShown, "B2"}},
         "a1 b2 B2"},
        {"CMA_FIRST before its ties", {{S::SortUp}, {S::AddShown, "b2"}, {S::AddFirst, "B2"}}, "B2 b2"},
        {"back to insertion order", {{S::AddShown, "b2"}, {S::AddShown, "a1"}, {S::SortUp}, {S::Unsort}}, "b2 a1"},
        {"filtered as they come, sorted",
         {{S::SortUp}, {S::FilterOut}, {S::AddShown, "c3"}, {S::AddShown, "b2"}, {S::AddShown, "a1"}}, "a1 c3"},
        {"no filter shows all in their sorted places",
         {{S::AddShown, "c3"}, {S::AddShown, "b2"}, {S::FilterOut}, {S::AddShown, "a1"}, {S::SortUp}, {S::NoFilter}},
         "a1 b2 c3"},
        {"held until shown", {{S::AddShown, "a1"}, {S::AddHeld, "b2"}}, "a1"},
        {"held records after the shown ones, in insertion order",
         {{S::AddShown, "c3"}, {S::AddHeld, "a1"}, {S::AddHeld, "b2"}, {S::ShowAllHeld}}, "c3 a1 b2"},
        {"held records merged into the sort",
         {{S::SortUp}, {S::AddShown, "b2"}, {S::AddShown, "d4"}, {S::AddHeld, "c3"}, {S::AddHeld, "a1"},
          {S::AddHeld, "B2"}, {S::ShowAllHeld}},
         "a1 b2 B2 c3 d4"},
        {"held records filtered as they come",
         {{S::FilterOut}, {S::AddHeld, "b2"}, {S::AddHeld, "a1"}, {S::ShowAllHeld}}, "a1"},
        {"a shown record between held ones",
         {{S::AddHeld, "a1"}, {S::AddShown, "b2"}, {S::AddHeld, "c3"}, {S::ShowAllHeld}}, "a1 b2 c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        order.Clear();
        order.SetSort(nullptr, nullptr, false);
        order.SetFilter(nullptr, nullptr);
        items.clear();
        for (const Step& step : c.steps) {
            int rank = step.name[0] != '\0' ? step.name[1] - '0' : 0;
            switch (step.what) {
            case S::AddShown: Add(step.name, rank); break;
            case S::AddHeld: Add(step.name, rank, true); break;
            case S::AddFirst: Add(step.name, rank, false, CMA_FIRST); break;
            case S::ShowAllHeld: ShowHeld(); break;
            case S::SortUp: Sort(false); break;
            case S::SortDown: Sort(true); break;
            case S::Unsort: order.SetSort(nullptr, nullptr, false); order.Commit(order.Arranged(false)); break;
            case S::FilterOut: Filter(2); break;
            case S::NoFilter:
                order.SetFilter(nullptr, nullptr);
                order.Refilter();
                order.Commit(order.Arranged(false));
                break;
            }
        }
        EXPECT_EQ(Shown(), c.shown);
    }
}

// The filter marks what it hides, is asked once for each record that comes
// later, and gives every record back when it goes.
TEST_F(RecordOrderTest, FilterMarksHiddenRecordsAndAsksOncePerNewcomer) {
    Sort(false);
    RECORDCORE* b = Add("b2", 2);
    RECORDCORE* a = Add("a1", 1);
    Filter(2);
    EXPECT_EQ(Shown(), "a1");
    EXPECT_TRUE(b->flRecordAttr & CRA_FILTERED);
    EXPECT_FALSE(a->flRecordAttr & CRA_FILTERED);
    EXPECT_EQ(order.Inserted().size(), 2u);  // hidden, not removed

    FilterCalls = 0;
    for (int i = 0; i < 100; i++) Add("x" + std::to_string(i), i % 4);
    EXPECT_EQ(FilterCalls, 100);
    EXPECT_EQ(order.Shown().size(), 1u + 75u);

    Filter(1);  // another filter: a1 goes, b2 comes back in its place
    EXPECT_FALSE(b->flRecordAttr & CRA_FILTERED);
    EXPECT_TRUE(a->flRecordAttr & CRA_FILTERED);
    EXPECT_EQ(ItemOf(order.At(0))->name, "x0");
    EXPECT_EQ(order.RowOf(a), -1);
    EXPECT_GE(order.RowOf(b), 0);

    order.SetFilter(nullptr, nullptr);
    order.Refilter();
    order.Commit(order.Arranged(false));
    EXPECT_EQ(order.Shown().size(), 102u);
    for (RECORDCORE* r : order.Inserted()) EXPECT_FALSE(r->flRecordAttr & CRA_FILTERED);
}

// A record whose rank changed goes to its new place among the others; one
// whose rank still ties its neighbours stays where it is.
TEST_F(RecordOrderTest, ChangedRecordsMoveToTheirNewPlace) {
    Sort(false);
    Add("a", 1);
    RECORDCORE* b = Add("b", 2);
    Add("c", 2);
    Add("d", 3);
    struct Change {
        const char* name;
        int rank;
        const char* shown;
    } changes[] = {
        {"same rank, among its ties", 2, "a b c d"},
        {"up to the end", 9, "a c d b"},
        {"down to the start", 0, "b a c d"},
        {"back among its ties, at the nearer end", 2, "a b c d"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ItemOf(b)->rank = change.rank;
        order.Commit(order.Rearranged({b}));
        EXPECT_EQ(Shown(), change.shown);
    }
}

// Records named together: those not named keep their order, each named one
// goes where the sort puts it among them, as near its old place as its ties
// allow; named ones that meet are in the sort's order, ties as they stood,
// one coming back from the filter after its ties. Names carry the rank the
// list starts with; `changes` gives new ranks ("b5": b's rank is now 5).
TEST_F(RecordOrderTest, RecordsChangedTogetherFindTheirPlaces) {
    struct Case {
        const char* name;
        std::vector<const char*> rows;     // in insertion order
        bool sorted, descending;
        std::vector<const char*> changes;  // named in this order
        const char* shown;
    };
    const Case cases[] = {
        {"a key that did not change stays among its ties", {"a1", "b2", "c2", "d2", "e3"}, true, false, {"c2"},
         "a b c d e"},
        {"two that cross", {"a1", "b2", "c3", "d4"}, true, false, {"a5", "d0"}, "d b c a"},
        {"ties joined at the nearer end", {"a1", "x2", "y2", "z2", "e9"}, true, false, {"e2", "a2"}, "a x y z e"},
        {"two meeting in one place, by key", {"a1", "b4", "c5", "d9"}, true, false, {"b7", "c6"}, "a c b d"},
        {"two meeting in one place, ties as they stood", {"a1", "b5", "c6", "d9"}, true, false, {"c7", "b7"},
         "a b c d"},
        {"every record", {"a1", "b2", "c3", "d4"}, true, false, {"d1", "c2", "b3", "a4"}, "d c b a"},
        {"back from the filter after its ties", {"a1", "b2", "c3", "f8"}, true, false, {"f2"}, "a b f c"},
        {"back beside a tie that moved there", {"a1", "b2", "c3", "f8"}, true, false, {"f2", "c2"}, "a b c f"},
        {"hidden by the filter", {"a1", "b2", "c3"}, true, false, {"b8"}, "a c"},
        {"descending", {"a1", "b2", "c3", "d4"}, true, true, {"a9", "c0"}, "a d b c"},
        {"unsorted: nothing moves, the one back in insertion order", {"a1", "f8", "b2", "c3"}, false, false,
         {"c0", "f2", "a9"}, "a f b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        order.Clear();
        order.SetSort(nullptr, nullptr, false);
        items.clear();
        hidden = 8;
        order.SetFilter(RankIsNot, &hidden);  // rank 8 is filtered
        for (const char* row : c.rows) Add(std::string(1, row[0]), row[1] - '0');
        if (c.sorted) Sort(c.descending);
        std::vector<RECORDCORE*> changed;
        for (const char* change : c.changes) {
            for (Item& item : items) {
                if (item.name[0] != change[0]) continue;
                item.rank = change[1] - '0';
                if (order.Passes(&item.core)) changed.push_back(&item.core);
                else if (item.standing == Standing::Shown) order.TakeRows(order.RowOf(&item.core), order.RowOf(&item.core), Standing::Filtered);
            }
        }
        order.Commit(order.Rearranged(changed));
        EXPECT_EQ(Shown(), c.shown);
        for (RECORDCORE* r : order.Shown()) EXPECT_EQ(ItemOf(r)->standing, Standing::Shown);
    }
}

// Many records with ties, a third of them changed at once: the list is
// sorted, the records not named keep their order, a named one whose key did
// not change keeps its place among them, and with distinct keys the order is
// the one a fresh sort gives.
TEST_F(RecordOrderTest, ABatchOfChangesEndsSortedAsAFreshSort) {
    for (bool distinct : {false, true}) {
        SCOPED_TRACE(distinct ? "distinct keys" : "many ties");
        order.Clear();
        items.clear();
        order.SetFilter(nullptr, nullptr);
        unsigned seed = 7;
        auto next = [&seed](int below) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % unsigned(below));
        };
        const int count = 600;
        for (int i = 0; i < count; i++) Add(std::to_string(i), distinct ? i * 3 : next(40));
        Sort(false);
        std::vector<RECORDCORE*> changed, notNamed, sameKey;
        for (RECORDCORE* r : order.Shown()) {
            if (next(3) != 0) {
                notNamed.push_back(r);
                continue;
            }
            changed.push_back(r);
            if (!distinct && next(4) == 0) sameKey.push_back(r);
            else ItemOf(r)->rank = distinct ? 3 * next(count * 10) + 1 : next(40);
        }
        auto unnamedBefore = [&](RECORDCORE* record) {
            int n = 0;
            for (RECORDCORE* r : order.Shown()) {
                if (r == record) return n;
                if (std::find(changed.begin(), changed.end(), r) == changed.end()) n++;
            }
            return -1;
        };
        std::vector<int> placesBefore;
        for (RECORDCORE* r : sameKey) placesBefore.push_back(unnamedBefore(r));
        order.Commit(order.Rearranged(changed));

        ASSERT_EQ(order.Shown().size(), size_t(count));
        for (size_t i = 1; i < order.Shown().size(); i++)
            ASSERT_LE(ItemOf(order.Shown()[i - 1])->rank, ItemOf(order.Shown()[i])->rank) << "row " << i;
        std::vector<RECORDCORE*> stillUnnamed;
        for (RECORDCORE* r : order.Shown())
            if (std::find(changed.begin(), changed.end(), r) == changed.end()) stillUnnamed.push_back(r);
        EXPECT_EQ(stillUnnamed, notNamed);
        for (size_t i = 0; i < sameKey.size(); i++) EXPECT_EQ(unnamedBefore(sameKey[i]), placesBefore[i]);
        if (distinct) {
            std::vector<RECORDCORE*> fresh = order.Inserted();
            std::stable_sort(fresh.begin(), fresh.end(),
                             [](RECORDCORE* a, RECORDCORE* b) { return ItemOf(a)->rank < ItemOf(b)->rank; });
            EXPECT_EQ(order.Shown(), fresh);
        }
    }
}

TEST_F(RecordOrderTest, ForgetTakesShownFilteredAndHeldRecords) {
    RECORDCORE* a = Add("a1", 1);
    RECORDCORE* b = Add("b2", 2);
    RECORDCORE* c = Add("c3", 3, true);
    Filter(2);
    for (RECORDCORE* r : {b, c, a}) order.Forget({r});
    EXPECT_TRUE(order.Inserted().empty());
    EXPECT_TRUE(order.Shown().empty());
    EXPECT_EQ(ItemOf(b)->standing, Standing::Out);
    EXPECT_FALSE(b->flRecordAttr & CRA_FILTERED);
    EXPECT_EQ(order.Place(a), -1);  // no longer a place to insert after
}

}  // namespace
