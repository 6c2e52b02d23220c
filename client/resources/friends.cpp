// SPDX-License-Identifier: GPL-2.0-or-later
// Friends' resources: the Friends dialog, the player list's popup menu and
// the friend mark before a friend's name in the player list (16 and 32
// pixels, a small figure with a heart).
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

const char* const Friend16[] = {
    "16 16 3 1",
    ". c None",
    "A c #205080",
    "B c #D03040",
    "................",
    ".....AAAA.......",
    "....AAAAAA......",
    "....AAAAAA......",
    "....AAAAAA......",
    ".....AAAA.......",
    "................",
    "...AAAAAAAA.....",
    "..AAAAAAAAAA....",
    "..AAAAAAAAA.BB.B",
    "..AAAAAAAA.BBBBB",
    "..AAAAAAAA.BBBBB",
    "..AAAAAAAA..BBB.",
    "..AAAAAAAA...B..",
    "................",
    "................",
};

const char* const Friend32[] = {
    "32 32 3 1",
    ". c None",
    "A c #205080",
    "B c #D03040",
    "................................",
    "................................",
    "..........AAAAAAAA..............",
    ".........AAAAAAAAAA.............",
    "........AAAAAAAAAAAA............",
    "........AAAAAAAAAAAA............",
    "........AAAAAAAAAAAA............",
    "........AAAAAAAAAAAA............",
    "........AAAAAAAAAAAA............",
    ".........AAAAAAAAAA.............",
    "..........AAAAAAAA..............",
    "................................",
    "................................",
    "......AAAAAAAAAAAAAAAA..........",
    ".....AAAAAAAAAAAAAAAAAA.........",
    "....AAAAAAAAAAAAAAAAAAAA........",
    "....AAAAAAAAAAAAAAAAAA...BBB.BBB",
    "....AAAAAAAAAAAAAAAAA...BBBBBBBB",
    "....AAAAAAAAAAAAAAAAA...BBBBBBBB",
    "....AAAAAAAAAAAAAAAAA...BBBBBBBB",
    "....AAAAAAAAAAAAAAAAA....BBBBBB.",
    "....AAAAAAAAAAAAAAAAA.....BBBB..",
    "....AAAAAAAAAAAAAAAAA......BB...",
    "....AAAAAAAAAAAAAAAAA...........",
    "....AAAAAAAAAAAAAAAAA...........",
    "....AAAAAAAAAAAAAAAAA...........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

const POINTERIMAGE FriendImages[] = {
    {16, 16, 8, Friend16},
    {32, 32, 8, Friend32},
};

}  // namespace

const DLGTEMPLATE FriendsDialog = {IDD_FRIENDS, 850, FriendsItems, COUNT(FriendsItems)};
const MENUTEMPLATE PlayerMenu = {IDM_PLAYERPOPUP, 1, 850, PlayerItems, COUNT(PlayerItems), MenuFont, 1};
const POINTERTEMPLATE FriendMark = {ID_FRIEND, FriendImages, 2};
