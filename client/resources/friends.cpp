// SPDX-License-Identifier: GPL-2.0-or-later
// Friends' resources: the Friends dialog and the player list's popup menu.
// The friend mark before a friend's name is the Host cell's friend mark
// alone (ID_FRIEND, among the marks).
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

#define COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])))

constexpr ULONG FrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_DLGBORDER;
constexpr ULONG ButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const PRESPARAM DialogFont[] = {
    {PP_USER, "10.System Proportional", 0},
};

// The lines may be as long as the friends file allows.
const ENTRYFDATA EntryData = {sizeof(ENTRYFDATA), 255, 0, 0};

// Friends: the lines of the friends file, the entry below them, Add,
// Replace and Remove beside the list, OK and Cancel at the bottom. OK
// writes the file; Cancel leaves it as it was.
const DLGITEM FriendsItems[] = {
    {WC_FRAME, IDD_FRIENDS, "Friends", 20, 30, 250, 150, FrameStyle, FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON,
     DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_STATIC, IDC_STATIC, "One name a line; * stands for any characters, as in [ABC]*:", 6, 136, 238, 9,
     WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_LISTBOX, IDC_FRIENDLIST, "Friends", 6, 44, 180, 90, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, nullptr, 0},
    {WC_ENTRYFIELD, IDC_FRIENDENTRY, "", 8, 28, 176, 10, WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 0, nullptr, 0,
     &EntryData, sizeof EntryData},
    {WC_BUTTON, IDC_FRIENDADD, "~Add", 194, 120, 50, 12, ButtonStyle, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, IDC_FRIENDREPLACE, "~Replace", 194, 104, 50, 12, ButtonStyle, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, IDC_FRIENDREMOVE, "Re~move", 194, 88, 50, 12, ButtonStyle, 0, nullptr, 0, nullptr, 0},
    {WC_STATIC, IDC_FRIENDREASON, "", 6, 16, 238, 9, WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 72, 3, 46, 12, ButtonStyle | WS_GROUP | BS_DEFAULT, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 124, 3, 46, 12, ButtonStyle, 0, nullptr, 0, nullptr, 0},
};

const PRESPARAM MenuFont[] = {
    {PP_FONTNAMESIZE, "9.WarpSans", 0},
};

const MENUITEM PlayerItems[] = {
    {IDM_FRIEND, MIS_TEXT, 0, "Add to ~Friends"},
};

}  // namespace

const DLGTEMPLATE FriendsDialog = {IDD_FRIENDS, 850, FriendsItems, COUNT(FriendsItems)};
const MENUTEMPLATE PlayerMenu = {IDM_PLAYERPOPUP, 1, 850, PlayerItems, COUNT(PlayerItems), MenuFont, 1};
