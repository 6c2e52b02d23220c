// SPDX-License-Identifier: GPL-2.0-or-later
// The lists' sort. See rowsort.h.
#include "ui/rowsort.h"

#include "protocol/casefold.h"
#include "ui/lists.h"

#include <cstddef>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the digit runs at *a and *b by value, whatever their length, and
// moves both past them.
int CompareDigitRuns(const char** a, const char** b) {
    while (**a == '0' && IsDigit((*a)[1])) (*a)++;
    while (**b == '0' && IsDigit((*b)[1])) (*b)++;
    const char* startA = *a;
    const char* startB = *b;
    while (IsDigit(**a)) (*a)++;
    while (IsDigit(**b)) (*b)++;
    size_t lengthA = (size_t)(*a - startA), lengthB = (size_t)(*b - startB);
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    int order = memcmp(startA, startB, lengthA);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int NaturalCompare(const char* a, const char* b) {
    bool negativeA = a[0] == '-' && IsDigit(a[1]);
    bool negativeB = b[0] == '-' && IsDigit(b[1]);
    if (negativeA != negativeB) return negativeA ? -1 : 1;
    int sign = negativeA ? -1 : 1;
    if (negativeA) {
        a++;
        b++;
    }
    while (*a && *b) {
        if (IsDigit(*a) && IsDigit(*b)) {
            int order = CompareDigitRuns(&a, &b);
            if (order != 0) return sign * order;
            sign = 1;  // only the first number carries the minus
            continue;
        }
        if (IsDigit(*a) != IsDigit(*b)) return IsDigit(*a) ? -1 : 1;  // numbers before letters
        char ca = FoldCase(*a), cb = FoldCase(*b);
        if (ca != cb) return (unsigned char)ca < (unsigned char)cb ? -1 : 1;
        a++;
        b++;
    }
    if (*a || *b) return *a ? 1 : -1;
    return 0;
}

namespace {

// The column of a field, from its place in the row as the list itself reads
// it; -1 for a place that is no cell of the row.
int CellColumn(const FIELDINFO* field) {
    size_t first = offsetof(ListRow, texts);
    size_t offset = field->offStruct;
    if (offset < first || offset >= first + sizeof(ListRow::texts) || (offset - first) % sizeof(PSZ) != 0)
        return -1;
    return (int)((offset - first) / sizeof(PSZ));
}

// A cell without a value: the record said so, or there is no text at all.
bool IsMissing(const ListRow* row, int column) {
    return !row->texts[column] || (row->missingCells & (1u << column)) != 0;
}

}  // namespace

SHORT CompareRows(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage) {
    const CNRSORTINFO* sort = (const CNRSORTINFO*)pStorage;
    if (!sort || !sort->pFieldInfo || !p1 || !p2) return 0;
    int column = CellColumn(sort->pFieldInfo);
    if (column < 0) return 0;
    const ListRow* a = (const ListRow*)p1;
    const ListRow* b = (const ListRow*)p2;
    bool missingA = IsMissing(a, column), missingB = IsMissing(b, column);
    if (missingA || missingB) return (SHORT)(missingA == missingB ? 0 : (missingA ? 1 : -1));
    int order = NaturalCompare(a->texts[column], b->texts[column]);
    return (SHORT)(sort->fDescending ? -order : order);
}

