// SPDX-License-Identifier: GPL-2.0-or-later
// Heap blocks for the client's texts and pointer arrays: malloc under a name
// the kernel layer owns, so that tests can refuse any one of them
// (memseam.h). A block is released with free(), like any malloc block.
#pragma once

#include <cstddef>

// A block of size bytes, or null when memory runs out (or the seam refuses
// it). Any thread may call it.
void* MemAlloc(size_t size);
