// SPDX-License-Identifier: GPL-2.0-or-later
// The popup menu of the server list: Connect (Stop Redial on a redialed
// row), Spectate, Info, RCon, Refresh This Server, Copy Address, Add to (or
// Remove from) Favourites, Add Server, Friends, Sort By, a separator, About. Every
// item has a mnemonic of its own; the keys beside them work without the
// menu.
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

const PRESPARAM MenuFont[] = {
    {PP_FONTNAMESIZE, "9.WarpSans", 0},
};

// Sort By: the server list's columns in their order, each sorting as a
// click on its title does (again: the other way; a third time: as listed).
const MENUITEM SortItems[] = {
    {IDM_SORTFIRST, MIS_TEXT, 0, "~Host"},
    {IDM_SORTFIRST + 1, MIS_TEXT, 0, "~Map"},
    {IDM_SORTFIRST + 2, MIS_TEXT, 0, "~Users"},
    {IDM_SORTFIRST + 3, MIS_TEXT, 0, "~Address"},
    {IDM_SORTFIRST + 4, MIS_TEXT, 0, "~Ping"},
    {IDM_SORTFIRST + 5, MIS_TEXT, 0, "~Game"},
};
static_assert(IDM_SORTFIRST + 5 == IDM_SORTLAST, "one Sort By item per column of the server list");

const MENUITEM PopupItems[] = {
    {IDM_CONNECT, MIS_TEXT, 0, "~Connect\tEnter"},
    {IDM_SPECTATE, MIS_TEXT, 0, "S~pectate\tCtrl+Enter"},
    {IDM_INFO, MIS_TEXT, 0, "~Info"},
    {IDM_RCON, MIS_TEXT, 0, "~RCon...\tCtrl+R"},
    {IDM_REFRESHSERVER, MIS_TEXT, 0, "Refresh ~This Server\tShift+F5"},
    {IDM_COPYADDRESS, MIS_TEXT, 0, "Copy ~Address\tCtrl+C"},
    {IDM_FAVOURITE, MIS_TEXT, 0, "Add to ~Favourites"},
    {IDM_ADDSERVER, MIS_TEXT, 0, "Add ~Server...\tInsert"},
    {IDM_FRIENDS, MIS_TEXT, 0, "Frie~nds..."},
    {IDM_SORTBY, MIS_TEXT | MIS_SUBMENU, 0, "Sort ~By", SortItems, (int)(sizeof SortItems / sizeof SortItems[0])},
    {IDM_SEPARATOR, MIS_SEPARATOR, 0, nullptr},
    {IDM_ABOUT, MIS_TEXT, 0, "Ab~out"},
};

// Version 1: the form that carries a code page and presentation parameters.
const MENUTEMPLATE PopupMenu = {
    IDM_POPUP, 1, 850, PopupItems, (int)(sizeof PopupItems / sizeof PopupItems[0]), MenuFont, 1,
};

const MENUTEMPLATE* const Menus[] = {&PopupMenu, &PlayerMenu};

}  // namespace

const MENUTEMPLATE* const* const AppMenus = Menus;
const int AppMenuCount = (int)(sizeof Menus / sizeof Menus[0]);
