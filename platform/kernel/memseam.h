// SPDX-License-Identifier: GPL-2.0-or-later
// Failure seam of the kernel layer's heap blocks, for tests: one chosen
// allocation comes back null, so that a test can walk every allocation of
// one operation and refuse each in turn.
#pragma once

// The allocation after the next `skip` ones is refused; a negative skip
// refuses none (and disarms an earlier call).
void MemFailAfter(int skip);

// True while the refusal MemFailAfter armed has not come yet: the operation
// under test made fewer allocations than it was given to skip.
bool MemFailPending();

// Counts one allocation against the seam: true when it is the one to refuse.
// MemAlloc asks it; a test's own operator new asks it too, so that one walk
// reaches the allocations made either way.
bool MemRefuseThis();
