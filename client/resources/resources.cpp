// SPDX-License-Identifier: GPL-2.0-or-later
// AppResources: the program's own resources (module handle 0).
#include "resources/resources.h"

const RESOURCES AppResources = {
    AppStrings, AppStringCount, AppDialogs, AppDialogCount, AppMenus, AppMenuCount, AppPointers, AppPointerCount,
    AppAccelTables, AppAccelTableCount,
};
