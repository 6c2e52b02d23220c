// SPDX-License-Identifier: GPL-2.0-or-later
// The files brisvue keeps in the user's folder beside its profiles (the
// favourites, the friends): where each is, and its one way of being
// written. Main thread.
#pragma once

#include "window/pmwin.h"

#include <cstddef>

// The full path of the file name in brisvue's folder of the user's, written
// NUL-terminated into path (size bytes); false when the user has no folder
// or the path would not fit.
bool UserFilePath(const char* name, char* path, size_t size);

// Replaces the user's file name whole by length bytes of text (a temporary
// file renamed over it: never half a file). Takes text, a heap block, and
// frees it; a null text says memory ran out. On failure a box says message
// (its format takes the path and the reason) and the old file stays.
bool WriteUserFile(const char* name, char* text, size_t length, ULONG message);
