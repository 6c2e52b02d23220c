// SPDX-License-Identifier: GPL-2.0-or-later
// Seam of the sources, for tests: how results reach the window. The name
// service the workers use is the socket layer's (SockSetNameService).
#pragma once

#include "window/pmwin.h"

#include <cstdint>

// Results are handed to hook in place of WinPostMsg (called on a worker;
// returning FALSE means not taken, and the worker frees the result). Null
// goes back to WinPostMsg.
typedef BOOL (*PFNSOURCESPOST)(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
void SourcesSetPostHook(PFNSOURCESPOST hook);
