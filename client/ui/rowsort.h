// SPDX-License-Identifier: GPL-2.0-or-later
// The order of the lists' rows when a column title is clicked: cells in the
// order a person reads them (numbers by value, letters without case), the
// cells a reply lacked last. Used by the lists' container as its sort.
#pragma once

#include "window/pmwin.h"

// Texts in natural order: runs of digits by their value (a leading minus
// makes the first one negative), everything else character by character,
// ASCII letters without regard to case. -1, 0 or 1.
int NaturalCompare(const char* a, const char* b);

// The order of two rows by one column (pStorage: a CNRSORTINFO), for the
// lists' title clicks: numbers as numbers wherever they stand in the text
// (so Users by the player count, an address by its numbers, then its port),
// letters without regard to case, and the cells whose value the reply
// lacked ("Unknow", or empty) last in either direction. 0 for a tie, which
// keeps arrival order.
SHORT CompareRows(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);
