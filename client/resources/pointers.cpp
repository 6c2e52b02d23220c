// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer resources WinLoadPointer finds by id: the program's icon and
// the server list's marks.
#include "resources/resources.h"

namespace {

const POINTERTEMPLATE* const Pointers[] = {&AppIcon, &LockMark, &StarMark, &FriendMark};

}  // namespace

const POINTERTEMPLATE* const* const AppPointers = Pointers;
const int AppPointerCount = (int)(sizeof Pointers / sizeof Pointers[0]);
