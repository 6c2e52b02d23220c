// SPDX-License-Identifier: GPL-2.0-or-later
// The popup menu of the server list: Connect, Info, Copy Address, Add to
// (or Remove from) Favourites, Add Server, Friends, a separator, About.
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

const PRESPARAM MenuFont[] = {
    {PP_FONTNAMESIZE, "9.WarpSans", 0},
};

const MENUITEM PopupItems[] = {
    {IDM_CONNECT, MIS_TEXT, 0, "~Connect"},
    {IDM_INFO, MIS_TEXT, 0, "~Info"},
    {IDM_COPYADDRESS, MIS_TEXT, 0, "Copy ~Address"},
    {IDM_FAVOURITE, MIS_TEXT, 0, "Add to ~Favourites"},
    {IDM_ADDSERVER, MIS_TEXT, 0, "Add ~Server...\tInsert"},
    {IDM_FRIENDS, MIS_TEXT, 0, "Frie~nds..."},
    {IDM_SEPARATOR, MIS_SEPARATOR, 0, nullptr},
    {IDM_ABOUT, MIS_TEXT, 0, "~About"},
};

// Version 1: the form that carries a code page and presentation parameters.
const MENUTEMPLATE PopupMenu = {
    IDM_POPUP, 1, 850, PopupItems, (int)(sizeof PopupItems / sizeof PopupItems[0]), MenuFont, 1,
};

const MENUTEMPLATE* const Menus[] = {&PopupMenu, &PlayerMenu};

}  // namespace

const MENUTEMPLATE* const* const AppMenus = Menus;
const int AppMenuCount = (int)(sizeof Menus / sizeof Menus[0]);
