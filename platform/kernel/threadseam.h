// SPDX-License-Identifier: GPL-2.0-or-later
// Failure seam of the kernel layer's thread start, for tests: the next
// `count` calls of DosCreateThread start nothing and return `code`.
#pragma once

#include "doscalls.h"

void ThreadFailNext(APIRET code, int count = 1);
