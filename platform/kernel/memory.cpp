// SPDX-License-Identifier: GPL-2.0-or-later
// MemAlloc and its failure seam: malloc with a countdown in front that tests
// set. Nothing else of the C library's heap is wrapped: blocks are freed with
// free(), and interposing malloc itself would not survive the sanitizers.
#include "kernel/memory.h"
#include "kernel/memseam.h"

#include <atomic>
#include <cstdlib>

namespace {

// Allocations still to pass before the refused one; -1 when none is armed.
std::atomic<int> PassesLeft{-1};

}  // namespace

void MemFailAfter(int skip) { PassesLeft = skip < 0 ? -1 : skip; }

bool MemFailPending() { return PassesLeft.load() >= 0; }

bool MemRefuseThis() {
    int left = PassesLeft.load();
    // Counted down only while armed, so an unarmed seam costs one load.
    while (left >= 0 && !PassesLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

void* MemAlloc(size_t size) {
    if (MemRefuseThis()) return nullptr;
    return malloc(size);
}
