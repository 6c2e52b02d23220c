// AppResources: the program's own resources (module handle 0).
#include "resources/resources.h"

const RESOURCES AppResources = {
    AppStrings, AppStringCount,
    nullptr, 0,  // dialogs
    nullptr, 0,  // menus
    nullptr, 0,  // pointers
};
