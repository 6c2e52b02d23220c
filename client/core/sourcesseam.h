// SPDX-License-Identifier: GPL-2.0-or-later
// Seams of the sources, for tests: how results reach the window, and the
// name service the workers use.
#pragma once

#include "window/pmwin.h"

#include <cstdint>

// Results are handed to hook in place of WinPostMsg (called on a worker;
// returning FALSE means not taken, and the worker frees the result). Null
// goes back to WinPostMsg.
typedef BOOL (*PFNSOURCESPOST)(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
void SourcesSetPostHook(PFNSOURCESPOST hook);

// Resolves a host name to an IPv4 address (network order) in place of the
// system's name service; 1 when found. It may take as long as it likes and
// is never interrupted. Called on the workers. Null goes back to the system.
typedef int (*PFNSOURCESRESOLVE)(const char* host, uint32_t* ip);
void SourcesSetResolver(PFNSOURCESRESOLVE resolver);
