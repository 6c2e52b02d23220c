// The tables that make up brisvue's resources; AppResources gathers them
// for the window layer, which finds each template by its id.
#pragma once

#include "window/pmwin.h"

extern const STRINGENTRY* const AppStrings;
extern const int AppStringCount;
