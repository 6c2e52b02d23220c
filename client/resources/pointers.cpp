// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer resources WinLoadPointer finds by id: the program's icon and
// the server list's marks.
#include "resources/resources.h"

namespace {

// Every sum of the marks after the icon, in the order of their ids.
const POINTERTEMPLATE* const Pointers[] = {
    &AppIcon,       &MarkIcons[0],  &MarkIcons[1],  &MarkIcons[2],  &MarkIcons[3],  &MarkIcons[4],
    &MarkIcons[5],  &MarkIcons[6],  &MarkIcons[7],  &MarkIcons[8],  &MarkIcons[9],  &MarkIcons[10],
    &MarkIcons[11], &MarkIcons[12], &MarkIcons[13], &MarkIcons[14],
};

}  // namespace

const POINTERTEMPLATE* const* const AppPointers = Pointers;
const int AppPointerCount = (int)(sizeof Pointers / sizeof Pointers[0]);
