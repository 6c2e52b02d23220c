// SPDX-License-Identifier: GPL-2.0-or-later
// The player list's share of the main window's width. See listshare.h.
#include "ui/listshare.h"

#include "resources/ids.h"

bool ShareListsWidth(HWND dialog) {
    HWND servers = WinWindowFromID(dialog, IDC_SERVERS);
    HWND players = WinWindowFromID(dialog, IDC_PLAYERS);
    SWP left = {}, right = {};
    if (!servers || !players || !WinQueryWindowPos(servers, &left) || !WinQueryWindowPos(players, &right))
        return false;
    LONG gap = right.x - (left.x + left.cx);
    LONG room = left.cx + right.cx;
    // The anchors leave the player list at its template width: the share
    // only ever widens it, so that the smallest window stays as designed.
    LONG share = room * PLAYER_LIST_SHARE_TENTHS / 10;
    if (share <= right.cx) return true;
    LONG serversWidth = room - share;
    WinSetWindowPos(servers, NULLHANDLE, left.x, left.y, serversWidth, left.cy, SWP_SIZE | SWP_MOVE);
    WinSetWindowPos(players, NULLHANDLE, left.x + serversWidth + gap, right.y, share, right.cy, SWP_SIZE | SWP_MOVE);
    return true;
}
