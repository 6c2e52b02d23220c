// SPDX-License-Identifier: GPL-2.0-or-later
// The program allocates its records and vectors with new (std::nothrow) and
// its texts and slot arrays with MemAlloc. This replacement of the nothrow
// operator new asks the kernel layer's memory seam as MemAlloc does, so that
// one walk (MemFailAfter) refuses each allocation in turn, whichever way it
// is made. Linked into the test programs that walk them.
#include "kernel/memseam.h"

#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (MemRefuseThis()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
