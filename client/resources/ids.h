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
#define IDD_REDIAL 1250        // a full server: Redial, Connect Anyway or Cancel
#define IDC_REDIALTEXT 1251
#define IDC_REDIAL 1252
#define IDC_CONNECTANYWAY 1253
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
#define IDM_SPECTATE 1254     // Ctrl+Enter: the game joins the selected server as a spectator

#define ID_ICON 255
// The Host cell's marks: one icon for each sum of MARK_ICON_ bits, drawn
// by scripts/make-marks.py; ID_MARKS + that sum is its id.
#define ID_MARKS 1260
#define MARK_ICON_LOCK 1     // a password to play
#define MARK_ICON_STAR 2     // a favourite
#define MARK_ICON_REDIAL 4   // redialed: waiting for a free place
#define MARK_ICON_FRIEND 8   // a friend plays there
#define MARK_ICON_SUMS 16
#define ID_LOCK (ID_MARKS + MARK_ICON_LOCK)
#define ID_STAR (ID_MARKS + MARK_ICON_STAR)
#define ID_REFRESH_TIMER 1000
#define ID_SEND_TIMER 1001  // paces a refresh's requests; lists what a busy turn left waiting
#define ID_REDIAL_TIMER 1255  // looks at the redial's deadlines (on the clock) while one runs
#define ID_FILTER_TIMER 1002  // the pause after typing in the filter row before it is acted on

#define UM_DATAGRAM 0x1001     // WM_USER + 1: answers wait in the transport's hand-over (mp1, mp2 0)
#define UM_REFRESHDONE 0x1003  // WM_USER + 3: the refresh has ended, once per refresh (mp1 its number, mp2 0)
#define UM_ADDSERVERFOUND 0x1005  // WM_USER + 5, to the Add Server dialog: a name lookup ended (mp1 its
                                  // number, mp2 0); the answer waits in the dialog's own slot
#define UM_QUERYDONE 0x1006    // WM_USER + 6: a server asked outside a refresh stayed silent (TakeQueryEnd
                               // in core/refresh.h gives which; mp1, mp2 0)
#define UM_COUNTSCHANGED 0x1007  // WM_USER + 7, sent by the lists to the main window: the servers and players
                                 // they count changed, for the status line (mp1, mp2 0)
#define UM_INSTANCELINE 0x1514  // WM_USER + 1300: a later brisvue handed a line over (mp1 one INSTANCELINE of
                                // core/oneinstance.h, freed by the handler with free(); mp2 0)
#define UM_LINKSERVER 0x1515    // WM_USER + 1301: a link's server was found (mp1 its number for
                                // TakeLinkedServer, ui/openlink.h; mp2 0)
#define UM_LINKANSWERED 0x1516  // WM_USER + 1302, posted by the main window to itself: the link's server
                                // answered, so it is time to ask whether to join it (mp1, mp2 0)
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
#define MSG_REDIAL_QUESTION 1270   // the Redial dialog's text: host, players, maxclients
#define MSG_REDIAL_WAITING 1271    // the status line while it waits: host, players, maxclients
#define MSG_REDIAL_FREE 1272       // the notification as the game starts: host
#define MSG_REDIAL_SILENT 1273     // the redial's ends, each with the host
#define MSG_REDIAL_PASSWORD 1274
#define MSG_REDIAL_CANT_SAY 1275
#define MSG_REDIAL_STOP_FIRST 1276  // a second redial: stop the first (its host, then the new one)?
#define MSG_NO_REDIAL_WINDOW 1277
#define MSG_SPECTATOR_PROMPT 1278   // the password dialog's prompt for a password to watch
#define MSG_REDIAL_STOPPED 1279
#define MSG_FAVOURITES_NOT_A_FILE 950  // a FIFO, a device, a socket or a folder in the file's place

// The RCon console: its window, the password it asks, its menu item, timer,
// message and texts.
#define IDD_RCON 1200
#define IDC_RCONOUTPUT 1201      // the server's output, read-only
#define IDC_RCONCOMMAND 1202     // the command entry: Enter sends, Up and Down walk the history
#define IDC_RCONCLEAR 1203
#define IDD_RCONPASSWORD 1205    // asks the rcon password as a console opens, and after a refusal
#define IDC_RCONPASSWORDPROMPT 1206
#define IDC_RCONPASSWORD 1207
#define IDC_RCONPASSWORDREASON 1208  // why the typed password can't be sent
#define IDM_RCON 1210            // RCon...: the console of the selected server (also Ctrl+R)
#define ID_RCON_TIMER 1211       // a console's look at the clock while a command collects
#define UM_RCONPASSWORD 0x14BC   // WM_USER + 1212, to a console: ask the password (again); mp1, mp2 0
#define MSG_RCON_PROMPT 1220     // the password dialog's prompt, then each reason for a refusal
#define MSG_RCON_PASSWORD_EMPTY 1221
#define MSG_RCON_PASSWORD_TOO_LONG 1222
#define MSG_RCON_PASSWORD_CONTROL 1223
#define MSG_RCON_PASSWORD_QUOTE 1224
#define MSG_RCON_PASSWORD_NOT_ASCII 1225
#define MSG_RCON_NO_ANSWER 1226   // the console's own lines in its output
#define MSG_RCON_CUT 1227
#define MSG_RCON_REFUSED_AGAIN 1228
#define MSG_RCON_NOT_SENT 1229
#define MSG_RCON_TOO_LONG 1230
#define MSG_RCON_TITLE 1231       // the console's title: host and address
#define MSG_NO_RCON_WINDOW 1232
#define MSG_RCON_NO_SOCKET 1233
// The main window's own texts and ids, 1150-1199.
#define MSG_SECOND_GAME 1150        // Connect while a game brisvue started still runs (Yes/No)
#define MSG_COMMAND_LINE_LONG 1151  // the game's command line would not fit its block (%u: the limit)
#define MSG_STARTED_GAME 1152       // the status line for a while after a start (%s program, %s host)
#define MSG_ADDSERVER_MANY 1153     // Add Server on a name of many addresses (%s name, %d addresses, %s the first)
#define MSG_FAVOURITES_FULL 1154    // a favourite beyond the file's bound (%d the bound)
#define IDM_REFRESHSERVER 1160      // Shift+F5: the selected server asked again, alone
#define IDM_COPYROW 1161            // Ctrl+Shift+C: the selected row's texts, tab-separated
#define IDM_SORTBY 1162             // the Sort By submenu
#define IDM_SORTFIRST 1163          // Sort By's items, one per column of the server list, in column order
#define IDM_SORTLAST 1168
#define ID_STARTED_TIMER 1170       // ends the status line's "Started ..." a few seconds after a start
#define MSG_ADDSERVER_BAD_IPV6 900  // Add Server: a text that reads as a broken IPv6 address
#define MSG_LINK_REFUSED 1300  // a quake2:// link that can't be opened: the link, then why (one of the next)
#define MSG_LINK_OTHER_SCHEME 1301  // the reasons, in the order of core/serverlink.h's LINK_ numbers
#define MSG_LINK_BAD_BYTE 1302
#define MSG_LINK_NO_HOST 1303
#define MSG_LINK_USER 1304
#define MSG_LINK_PATH 1305
#define MSG_LINK_BAD_HOST 1306
#define MSG_LINK_LONG_HOST 1307
#define MSG_LINK_BAD_PORT 1308
#define MSG_LINK_TOO_LONG 1309
#define MSG_LINK_NOT_FOUND 1310  // the link's host: the name service knows no address of it
#define MSG_LINK_NOT_SERVER 1311 // the address can't be a game server: the list rule's words
#define MSG_LINK_JOIN 1312       // the question once the link's server answered: its host as the link wrote it
#define MSG_LINK_TITLE 1313      // the title of the question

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
#define ID_FRIEND (ID_MARKS + MARK_ICON_FRIEND)  // player list mark: a friend (the Host cell's friend alone)
#define MSG_FRIENDS_NOT_WRITTEN 1361
#define MSG_FRIENDS_NOT_READ 1362
#define MSG_NO_FRIENDS_WINDOW 1363
#define IDC_FRIENDREASON 1364   // why the entry's text can't be a friend's line
