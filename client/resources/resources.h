// SPDX-License-Identifier: GPL-2.0-or-later
// The tables that make up brisvue's resources; AppResources gathers them
// for the window layer, which finds each template by its id.
#pragma once

#include "window/pmwin.h"

extern const STRINGENTRY* const AppStrings;
extern const int AppStringCount;

extern const DLGTEMPLATE* const* const AppDialogs;  // IDD_MAIN, IDD_FULLINFO, IDD_ABOUT
extern const int AppDialogCount;

extern const ACCELTABLE* const* const AppAccelTables;  // IDD_MAIN's keys
extern const int AppAccelTableCount;

extern const MENUTEMPLATE* const* const AppMenus;   // IDM_POPUP, IDM_PLAYERPOPUP
extern const int AppMenuCount;

extern const POINTERTEMPLATE* const* const AppPointers;  // ID_ICON, ID_MARKS + each sum of the marks
extern const int AppPointerCount;

extern const POINTERTEMPLATE AppIcon;   // icon.cpp, drawn by scripts/make-icon.py
// marks.cpp, drawn by scripts/make-marks.py: ID_MARKS + 1 to ID_MARKS + 15.
extern const POINTERTEMPLATE MarkIcons[];

// friends.cpp: the Friends dialog and the player list's popup.
extern const DLGTEMPLATE FriendsDialog;
extern const MENUTEMPLATE PlayerMenu;
