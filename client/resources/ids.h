// SPDX-License-Identifier: GPL-2.0-or-later
// Every id of brisvue's resources: dialogs and their controls, the popup
// menu, the icon, the timer, the private message and the message catalogue.
#pragma once

#define IDD_MAIN 255
#define IDC_SERVERS 256
#define IDC_PLAYERS 257
#define IDC_REFRESH 258
#define IDC_STATUS 259   // the status line left of Refresh
#define IDD_FULLINFO 260
#define IDC_INFOTEXT 261
#define IDC_FILTER 262      // the filter row above the lists: the words (also Ctrl+F's command)
#define IDC_NOTEMPTY 263
#define IDC_NOTFULL 264
#define IDC_NOPASSWORD 265
#define IDC_PINGUNDER 266
#define IDD_ABOUT 270
#define IDD_PASSWORD 290     // asks the password of a server that wants one to play
#define IDC_PASSWORDPROMPT 291
#define IDC_PASSWORD 292
#define IDC_PASSWORDREASON 293  // why the typed password can't be given to the game
#define IDD_ADDSERVER 295     // asks host[:port] of a server to keep as a favourite
#define IDC_ADDSERVERPROMPT 296
#define IDC_ADDSERVERHOST 297
#define IDC_ADDSERVERREASON 298  // why the server can't be added, or that its name is being looked up
#define IDC_FAVOURITESONLY 299   // check box: the server list shows the favourites alone
#define IDC_STATIC 65535

#define IDM_POPUP 300
#define IDM_CONNECT 301
#define IDM_INFO 302
#define IDM_SEPARATOR 303
#define IDM_ABOUT 304
#define IDM_COPYADDRESS 310
#define IDM_FAVOURITE 311   // "Add to Favourites" or "Remove from Favourites", for the selected server
#define IDM_ADDSERVER 312
#define IDM_REFRESHANEW 313  // Ctrl+F5: the lists emptied, every server asked again

#define ID_ICON 255
#define ID_LOCK 280  // server list mark: a password to play
#define ID_STAR 281  // server list mark: a favourite
#define ID_REFRESH_TIMER 1000
#define ID_SEND_TIMER 1001  // paces a refresh's requests; lists what a busy turn left waiting
#define ID_FILTER_TIMER 1002  // the pause after typing in the filter row before it is acted on

#define UM_DATAGRAM 0x1001     // WM_USER + 1: answers wait in the transport's hand-over (mp1, mp2 0)
#define UM_REFRESHDONE 0x1003  // WM_USER + 3: the refresh has ended, once per refresh (mp1 its number, mp2 0)
#define UM_ADDSERVERFOUND 0x1005  // WM_USER + 5, to the Add Server dialog: a name lookup ended (mp1 its
                                  // number, mp2 0); the answer waits in the dialog's own slot
#define UM_QUERYDONE 0x1006    // WM_USER + 6: a server asked outside a refresh stayed silent (TakeQueryEnd
                               // in core/refresh.h gives which; mp1, mp2 0)
#define UM_COUNTSCHANGED 0x1007  // WM_USER + 7, sent by the lists to the main window: the servers and players
                                 // they count changed, for the status line (mp1, mp2 0)
#define UM_SOURCES 0x1004      // WM_USER + 4: mp1 one SOURCERESULT (core/sources.h; the handler frees it
                               // with FreeSourceResult), mp2 0

#define MSG_INIT_FAILED 1
#define MSG_QUEUE_FAILED 2
#define MSG_NO_MAIN_WINDOW 3
#define MSG_CONFIG_ERROR 4
#define MSG_CONFIG_NOT_FOUND 5
#define MSG_MISSING_PARAMETER 6
#define MSG_ILLEGAL_COMMAND 8
#define MSG_MISSING_PORT 9
#define MSG_MISSING_NETWORK 10
#define MSG_THREAD_FAILED 11
#define MSG_KILL_FAILED 12
#define MSG_EXEC_FAILED 13
#define MSG_SOCKET_FAILED 14
#define MSG_BIND_FAILED 15
#define MSG_BROADCAST_FAILED 16
#define MSG_BAD_HOST 17
#define MSG_NO_ABOUT_WINDOW 20
#define MSG_NO_INFO_WINDOW 21
#define MSG_NO_RECORD_MEMORY 22
#define MSG_BAD_PORT 23
#define MSG_BAD_VALUE 24
#define MSG_CONFIG_NOT_FOUND_NOR 25  // follows MSG_CONFIG_NOT_FOUND: the user's folder looked at too
#define MSG_NO_GAME_PATH 26
#define MSG_CONFIG_ERROR_WHERE 27  // follows MSG_CONFIG_ERROR: the line's word and the file
#define MSG_PASSWORD_PROMPT 40  // the password dialog's texts: the prompt, then each reason for a refusal
#define MSG_PASSWORD_EMPTY 41
#define MSG_PASSWORD_TOO_LONG 42
#define MSG_PASSWORD_CONTROL 43
#define MSG_PASSWORD_BLANK 44
#define MSG_PASSWORD_SEMICOLON 45
#define MSG_PASSWORD_QUOTE 46
#define MSG_PASSWORD_NOT_ASCII 47
#define MSG_NO_PASSWORD_WINDOW 48
#define MSG_PASSWORD_SERVER_GONE 49  // the server asked for was not selected any more once the password came
#define MSG_CLIPBOARD_FAILED 50
#define MSG_ADDSERVER_BAD_LINE 51  // the Add Server dialog's reasons, then the favourites file's texts
#define MSG_ADDSERVER_BAD_PORT 52
#define MSG_ADDSERVER_LONG 53
#define MSG_ADDSERVER_NOT_FOUND 54
#define MSG_ADDSERVER_REFUSED 55
#define MSG_ADDSERVER_LOOKING 56
#define MSG_NO_ADDSERVER_WINDOW 57
#define MSG_FAVOURITES_NOT_WRITTEN 58
#define MSG_FAVOURITES_REFUSED 59
#define MSG_FAVOURITES_NOT_READ 60

// Friends: the dialog, the filter row's switch, the menus' items, the
// player list's popup menu, the friend mark and the friends file's texts.
#define IDD_FRIENDS 1350
#define IDC_FRIENDLIST 1351     // list box: one friend a line
#define IDC_FRIENDENTRY 1352    // the text Add and Replace take
#define IDC_FRIENDADD 1353
#define IDC_FRIENDREPLACE 1354
#define IDC_FRIENDREMOVE 1355
#define IDC_FRIENDSONLY 1356    // check box: the server list shows the servers friends play on
#define IDM_FRIENDS 1357        // the server list's popup: Friends...
#define IDM_PLAYERPOPUP 1358    // the player list's popup menu
#define IDM_FRIEND 1359         // "Add to Friends" or "Remove from Friends", for the selected player
#define ID_FRIEND 1360          // player list mark: a friend
#define MSG_FRIENDS_NOT_WRITTEN 1361
#define MSG_FRIENDS_NOT_READ 1362
#define MSG_NO_FRIENDS_WINDOW 1363
#define IDC_FRIENDREASON 1364   // why the entry's text can't be a friend's line
