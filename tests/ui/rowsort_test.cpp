// SPDX-License-Identifier: GPL-2.0-or-later
// The lists' sort: cells in the order a person reads them.
#include "ui/lists.h"
#include "ui/rowsort.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Numbers by value wherever they stand, letters without case, the cells
// the record marks missing last both ways (a server really named "Unknow"
// sorts by its name).
TEST(CompareRowsTest, OrdersCellsAsAPersonReadsThem) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        int ascending;  // -1: a first
        // These marks, not the text, make a cell missing: "Unknow" against "zzz" gives 1 with the
        // mark and -1 without it.
        bool missingA = false, missingB = false;
    };
    // A plain character compare would fail several of these: it puts "10/8" before "2/255", as '1'
    // comes before '2', while by value 2 comes before 10.
    const Case cases[] = {
        {"users by the player count", "2/255", "10/8", -1},
        {"same count: by the maximum", "2/8", "2/16", -1},
        {"ping by value", "9", "35", -1},
        {"negative frags", "-1", "0", -1},
        {"two negatives", "-10", "-2", -1},
        {"address by its numbers", "127.0.0.9:27910", "127.0.0.10:27910", -1},
        {"then the port", "10.0.0.1:27911", "10.0.0.1:27910", 1},
        {"letters without case", "arena", "Base", -1},
        {"numbers within names", "Server 9", "Server 10", -1},
        {"leading zeros", "007", "7", 0},
        {"equal", "same", "same", 0},
        {"missing last", "Unknow", "zzz", 1, true, false},
        {"missing last, whatever its text", "0", "zzz", 1, true, false},
        {"an empty text last", "", "0", 1, true, false},
        {"two missing", "Unknow", "", 0, true, true},
        {"a name that reads Unknow is a name", "Unknow", "zzz", -1},
    };
    // The offset is that of the start of texts, so the compare reads the first cell, the one
    // filled in below.
    FIELDINFO field = {};
    field.offStruct = offsetof(ListRow, texts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed afresh for each case, so that no text or mark carries over from the one before.
        ListRow a = {}, b = {};
        a.texts[0] = const_cast<PSZ>(c.a);
        b.texts[0] = const_cast<PSZ>(c.b);
        a.missingCells = c.missingA ? 1 : 0;
        b.missingCells = c.missingB ? 1 : 0;
        CNRSORTINFO up = {sizeof(CNRSORTINFO), &field, FALSE};
        CNRSORTINFO down = {sizeof(CNRSORTINFO), &field, TRUE};
        int order = CompareRows(&a.core, &b.core, &up);
        // Only the sign counts, so the compare may return a number of any size.
        EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), c.ascending) << c.a << " vs " << c.b;
        bool missing = c.missingA || c.missingB;
        int reversed = CompareRows(&a.core, &b.core, &down);
        // A missing cell stays last when the order turns, so its sign holds: 1 stays 1, while "9"
        // against "35" goes from -1 to 1.
        int expected = missing ? c.ascending : -c.ascending;
        EXPECT_EQ(reversed < 0 ? -1 : (reversed > 0 ? 1 : 0), expected) << "descending";
    }
}

}  // namespace
