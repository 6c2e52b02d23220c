// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog templates of brisvue: the main window, Full Info, About,
// Server Password, Add Server, Redial, and the RCon console with its
// password.
// Each is a table of items in the order the window is built, the frame
// first; positions and sizes are dialog units from the parent's lower left.
#include "resources/resources.h"

#include "resources/ids.h"

#include <cstdint>

namespace {

#define COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])))

constexpr USHORT CodePage850 = 850;

// Every dialog frame: fixed size with a dialog border, or, for the two
// windows a user may enlarge, a sizing border whose smallest size is the
// template's.
constexpr ULONG DialogFrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_DLGBORDER;
constexpr ULONG SizableFrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_SIZEBORDER;
constexpr ULONG ListStyle = WS_VISIBLE | WS_TABSTOP | CCS_SINGLESEL | CCS_AUTOPOSITION | CCS_READONLY;
constexpr ULONG NoticeStyle = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER;

const PRESPARAM DialogFont[] = {
    {PP_USER, "10.System Proportional", 0},
};
const PRESPARAM ListParams[] = {
    {PP_BACKGROUNDCOLORINDEX, nullptr, CLR_WHITE},
    {PP_FONTNAMESIZE, "9.WarpSans", 0},
};
const PRESPARAM ButtonFont[] = {
    {PP_FONTNAMESIZE, "9.WarpSans", 0},
};

// How a control follows the edges of a window that grows (the window
// layer places it so): the lists take the room, Refresh keeps to the lower
// right corner. A row of filters above the lists keeps to the top edge, its
// text entry stretching across; a status line left of Refresh keeps to the
// bottom edge and stretches across.
constexpr ULONG FillsWindow = ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM | ANCHOR_TOP;
constexpr ULONG KeepsRightEdge = ANCHOR_RIGHT | ANCHOR_BOTTOM | ANCHOR_TOP;
constexpr ULONG KeepsLowerRight = ANCHOR_RIGHT | ANCHOR_BOTTOM;
constexpr ULONG KeepsTopLeft = ANCHOR_LEFT | ANCHOR_TOP;
constexpr ULONG StretchesAlongTop = ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP;
constexpr ULONG StretchesAlongBottom = ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM;
constexpr ULONG KeepsTopRight = ANCHOR_RIGHT | ANCHOR_TOP;

constexpr ULONG CheckBoxStyle = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr ULONG FilterEntryStyle = WS_VISIBLE | WS_TABSTOP | ES_MARGIN;

// The filter's words may be long (several names and a map), far past the
// platform's default of 32 characters; Ping under is four digits.
const ENTRYFDATA FilterData = {sizeof(ENTRYFDATA), 512, 0, 0};
const ENTRYFDATA PingUnderData = {sizeof(ENTRYFDATA), 8, 0, 0};

// ---------------------------------------------------------------------------
// Main window: server list on the left two thirds, player list on the right
// third, the Refresh button at the right end of the strip below them. The
// lists' texts are the names screen readers give them; F5 refreshes, Ctrl+Q
// closes the window as its close button does. Above the lists the filter
// row: the words, then the switches, then Ping under, each switch keeping
// to the right edge as the words' entry stretches; Ctrl+F goes to the words.

const DLGITEM MainItems[] = {
    {WC_FRAME, IDD_MAIN, "Brisvue", 0, 0, 458, 144, SizableFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE,
     DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_CONTAINER, IDC_SERVERS, "Servers", 2, 20, 326, 108, ListStyle, 0, ListParams, COUNT(ListParams), nullptr,
     0, FillsWindow},
    {WC_CONTAINER, IDC_PLAYERS, "Players", 334, 20, 122, 108, ListStyle, 0, ListParams, COUNT(ListParams), nullptr,
     0, KeepsRightEdge},
    {WC_BUTTON, IDC_REFRESH, "Refresh", 409, 5, 38, 10, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     ButtonFont, COUNT(ButtonFont), nullptr, 0, KeepsLowerRight},
    // What the refresh is doing and what it found; the refresh fills it. A
    // long line is cut with "..." before Refresh, its whole text in its
    // tooltip.
    {WC_STATIC, IDC_STATUS, "", 2, 5, 404, 10, WS_VISIBLE | SS_TEXT | SS_ENDELLIPSIS, 0, ButtonFont, COUNT(ButtonFont),
     nullptr, 0, StretchesAlongBottom},
    // The filter row. The words' entry is at least 80 units wide at the
    // template's size, room for a map and a name; the template is as wide as
    // that and the switches' texts need. The words' label stays right
    // before its entry: the entry is known by it.
    {WC_STATIC, IDC_STATIC, "Filter:", 2, 131, 22, 9, WS_VISIBLE | SS_TEXT, 0, ButtonFont, COUNT(ButtonFont), nullptr,
     0, KeepsTopLeft},
    {WC_ENTRYFIELD, IDC_FILTER, "", 25, 131, 80, 10, FilterEntryStyle, 0, ButtonFont, COUNT(ButtonFont), &FilterData,
     sizeof FilterData, StretchesAlongTop},
    // Favourites only comes first of the switches: it chooses which servers
    // the others narrow down.
    {WC_BUTTON, IDC_FAVOURITESONLY, "~Favourites only", 108, 131, 72, 10, CheckBoxStyle, 0, ButtonFont,
     COUNT(ButtonFont), nullptr, 0, KeepsTopRight},
    {WC_BUTTON, IDC_NOTEMPTY, "Not empty", 182, 131, 54, 10, CheckBoxStyle, 0, ButtonFont, COUNT(ButtonFont), nullptr,
     0, KeepsTopRight},
    {WC_BUTTON, IDC_NOTFULL, "Not full", 238, 131, 44, 10, CheckBoxStyle, 0, ButtonFont, COUNT(ButtonFont), nullptr, 0,
     KeepsTopRight},
    {WC_BUTTON, IDC_NOPASSWORD, "No password", 284, 131, 63, 10, CheckBoxStyle, 0, ButtonFont, COUNT(ButtonFont),
     nullptr, 0, KeepsTopRight},
    // Friends: the servers a friend plays on.
    {WC_BUTTON, IDC_FRIENDSONLY, "Friends", 349, 131, 42, 10, CheckBoxStyle, 0, ButtonFont, COUNT(ButtonFont),
     nullptr, 0, KeepsTopRight},
    {WC_STATIC, IDC_STATIC, "Ping under:", 393, 131, 42, 9, WS_VISIBLE | SS_TEXT, 0, ButtonFont, COUNT(ButtonFont),
     nullptr, 0, KeepsTopRight},
    {WC_ENTRYFIELD, IDC_PINGUNDER, "", 435, 131, 21, 10, FilterEntryStyle, 0, ButtonFont, COUNT(ButtonFont),
     &PingUnderData, sizeof PingUnderData, KeepsTopRight},
};

// ---------------------------------------------------------------------------
// Full Info: one read-only text field without word wrap, which fills the
// window as it grows.

// The entry field's 32-byte control data in its fixed layout.
struct MleControlData {
    uint16_t cbCtlData;
    uint16_t afIEFormat;     // import/export format
    int32_t cchText;         // text limit, -1: none
    int32_t iptAnchor;
    int32_t iptCursor;
    int32_t cxFormat;        // format rectangle
    int32_t cyFormat;
    uint32_t afFormatFlags;
    uint32_t reserved;
};
static_assert(sizeof(MleControlData) == 32, "the entry field's control data is 32 bytes");

const MleControlData InfoTextData = {32, 0, -1, 0, 0, 0, 0, 0, 0};

const DLGITEM FullInfoItems[] = {
    {WC_FRAME, IDD_FULLINFO, "Full Info about Q2 Server", 10, 30, 310, 130, SizableFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MAXBUTTON | FCF_CLOSEBUTTON, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_MLE, IDC_INFOTEXT, nullptr, 10, 10, 290, 110,
     WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | MLS_IGNORETAB, 0, nullptr, 0,
     &InfoTextData, sizeof InfoTextData, FillsWindow},
};

// ---------------------------------------------------------------------------
// About: name and purpose in bold serif above OK, three notices in small type
// below it.

const PRESPARAM NameParams[] = {
    {PP_FOREGROUNDCOLORINDEX, nullptr, CLR_BLACK},
    {PP_FONTNAMESIZE, "13.Times New Roman Bold", 0},
};
const PRESPARAM PurposeParams[] = {
    {PP_FOREGROUNDCOLORINDEX, nullptr, CLR_BLACK},
    {PP_FONTNAMESIZE, "11.Times New Roman Bold", 0},
};
const PRESPARAM NoticeParams[] = {
    {PP_FOREGROUNDCOLORINDEX, nullptr, CLR_BLACK},
    {PP_FONTNAMESIZE, "8.Helv", 0},
};

const DLGITEM AboutItems[] = {
    {WC_FRAME, IDD_ABOUT, "About", 7, 28, 200, 91, DialogFrameStyle, FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON,
     DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 84, 34, 38, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     nullptr, 0, nullptr, 0},
    // The version as brisvue --version prints it.
    {WC_STATIC, IDC_STATIC, "Brisvue " BRISVUE_VERSION, 3, 77, 195, 10, NoticeStyle, 0, NameParams, COUNT(NameParams), nullptr,
     0},
    {WC_STATIC, IDC_STATIC, "Finds Quake II servers on your network and on the internet", 3, 65, 195, 10, NoticeStyle, 0, PurposeParams,
     COUNT(PurposeParams), nullptr, 0},
    {WC_STATIC, IDC_STATIC, "Thank you for selecting Brisvue !", 3, 51, 195, 9, NoticeStyle, 0, nullptr, 0, nullptr,
     0},
    {WC_STATIC, IDC_STATIC, "Lists Quake II servers on your network and joins them.", 3, 19, 195, 7, NoticeStyle, 0,
     NoticeParams, COUNT(NoticeParams), nullptr, 0},
    {WC_STATIC, IDC_STATIC, "Free software, without any warranty.", 3, 10, 195, 7, NoticeStyle, 0, NoticeParams,
     COUNT(NoticeParams), nullptr, 0},
    {WC_STATIC, IDC_STATIC, "Report problems to the project's issue tracker.", 3, 4, 195, 6, NoticeStyle, 0,
     NoticeParams, COUNT(NoticeParams), nullptr, 0},
};

// ---------------------------------------------------------------------------
// Server Password: what the server is, the unreadable entry, the reason a
// typed password was refused (empty until then), OK and Cancel. The entry's
// limit is set as the dialog starts.

const DLGITEM PasswordItems[] = {
    {WC_FRAME, IDD_PASSWORD, "Server Password", 20, 40, 330, 66, DialogFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_STATIC, IDC_PASSWORDPROMPT, "The server asks for a password to play:", 6, 50, 318, 9, WS_VISIBLE | SS_TEXT,
     0, nullptr, 0, nullptr, 0},
    {WC_ENTRYFIELD, IDC_PASSWORD, "", 8, 36, 314, 10, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_UNREADABLE, 0,
     nullptr, 0, nullptr, 0},
    {WC_STATIC, IDC_PASSWORDREASON, "", 6, 22, 318, 9, WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 117, 5, 46, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 169, 5, 46, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0,
     nullptr, 0},
};

// Add Server: host[:port], and below it why it can't be added or that its
// name is being looked up.
const DLGITEM AddServerItems[] = {
    {WC_FRAME, IDD_ADDSERVER, "Add Server", 20, 40, 330, 66, DialogFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_STATIC, IDC_ADDSERVERPROMPT, "Host name or address, with :port when it is not 27910:", 6, 50, 318, 9,
     WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_ENTRYFIELD, IDC_ADDSERVERHOST, "", 8, 36, 314, 10, WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 0, nullptr, 0,
     nullptr, 0},
    {WC_STATIC, IDC_ADDSERVERREASON, "", 6, 22, 318, 9, WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 117, 5, 46, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 169, 5, 46, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0,
     nullptr, 0},
};

// Redial: a full server, and what Connect does about it. Redial is the
// default, so Enter waits for a place; Escape and the close are Cancel.
const DLGITEM RedialItems[] = {
    {WC_FRAME, IDD_REDIAL, "Server Full", 20, 40, 330, 58, DialogFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_STATIC, IDC_REDIALTEXT, "", 6, 22, 318, 30, WS_VISIBLE | SS_TEXT | DT_WORDBREAK, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, IDC_REDIAL, "~Redial", 64, 5, 60, 12,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, IDC_CONNECTANYWAY, "Connect ~Anyway", 129, 5, 80, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
     nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 214, 5, 50, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0,
     nullptr, 0},
};

// ---------------------------------------------------------------------------
// RCon console: the server's output fills the window as it grows; below it
// the command entry stretching across and Clear at the lower right. A
// window of its own beside the main one, in the window list. Enter in the
// entry sends (the console's own keys), so no button is the default.

const ENTRYFDATA RconCommandData = {sizeof(ENTRYFDATA), 1000, 0, 0};
// A server's console output lines up in columns (status, maps), as the
// game's own console shows it: a fixed-width face.
const PRESPARAM ConsoleParams[] = {
    {PP_BACKGROUNDCOLORINDEX, nullptr, CLR_WHITE},
    {PP_FONTNAMESIZE, "9.System VIO", 0},
};

const DLGITEM RconItems[] = {
    {WC_FRAME, IDD_RCON, "RCon", 30, 30, 300, 160, SizableFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST, DialogFont, COUNT(DialogFont),
     nullptr, 0},
    {WC_MLE, IDC_RCONOUTPUT, nullptr, 4, 20, 292, 136,
     WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | MLS_IGNORETAB, 0,
     ConsoleParams, COUNT(ConsoleParams), &InfoTextData, sizeof InfoTextData, FillsWindow},
    {WC_STATIC, IDC_STATIC, "Command:", 4, 5, 42, 9, WS_VISIBLE | SS_TEXT, 0, ButtonFont, COUNT(ButtonFont), nullptr,
     0},
    {WC_ENTRYFIELD, IDC_RCONCOMMAND, "", 48, 5, 202, 10, WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 0, ButtonFont,
     COUNT(ButtonFont), &RconCommandData, sizeof RconCommandData, StretchesAlongBottom},
    {WC_BUTTON, IDC_RCONCLEAR, "C~lear", 256, 4, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, ButtonFont,
     COUNT(ButtonFont), nullptr, 0, KeepsLowerRight},
};

// RCon Password: what the server is, the unreadable entry, the reason a
// typed password was refused, OK and Cancel.
const DLGITEM RconPasswordItems[] = {
    {WC_FRAME, IDD_RCONPASSWORD, "RCon Password", 20, 40, 330, 66, DialogFrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_STATIC, IDC_RCONPASSWORDPROMPT, "The rcon password:", 6, 50, 318, 9, WS_VISIBLE | SS_TEXT, 0, nullptr, 0,
     nullptr, 0},
    {WC_ENTRYFIELD, IDC_RCONPASSWORD, "", 8, 36, 314, 10, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_UNREADABLE, 0,
     nullptr, 0, nullptr, 0},
    {WC_STATIC, IDC_RCONPASSWORDREASON, "", 6, 22, 318, 9, WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 117, 5, 46, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 169, 5, 46, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0,
     nullptr, 0},
};

const DLGTEMPLATE MainDialog = {IDD_MAIN, CodePage850, MainItems, COUNT(MainItems)};
const DLGTEMPLATE FullInfoDialog = {IDD_FULLINFO, CodePage850, FullInfoItems, COUNT(FullInfoItems)};
const DLGTEMPLATE AboutDialog = {IDD_ABOUT, CodePage850, AboutItems, COUNT(AboutItems)};
const DLGTEMPLATE PasswordDialog = {IDD_PASSWORD, CodePage850, PasswordItems, COUNT(PasswordItems)};
const DLGTEMPLATE AddServerDialog = {IDD_ADDSERVER, CodePage850, AddServerItems, COUNT(AddServerItems)};
const DLGTEMPLATE RconDialog = {IDD_RCON, CodePage850, RconItems, COUNT(RconItems)};
const DLGTEMPLATE RconPasswordDialog = {IDD_RCONPASSWORD, CodePage850, RconPasswordItems, COUNT(RconPasswordItems)};

const DLGTEMPLATE RedialDialog = {IDD_REDIAL, CodePage850, RedialItems, COUNT(RedialItems)};

const DLGTEMPLATE* const Dialogs[] = {&MainDialog,      &FullInfoDialog, &AboutDialog, &PasswordDialog,
                                      &AddServerDialog, &RedialDialog,   &RconDialog,  &RconPasswordDialog,
                                      &FriendsDialog};

// The main window's keys: F5 is the Refresh button, Ctrl+F5 a refresh that
// starts over with empty lists, Shift+F5 asks the selected server again,
// Insert Add Server, Ctrl+C copies the selected server's address and
// Ctrl+Shift+C its row's texts (an entry field with the focus keeps Ctrl+C
// for its own text), Ctrl+Enter Spectate, Ctrl+Q the close button, Ctrl+F
// goes to the filter's words, Ctrl+R opens the selected server's RCon.
const ACCEL MainAccels[] = {
    {AF_VIRTUALKEY, VK_F5, IDC_REFRESH},
    {AF_VIRTUALKEY | AF_CONTROL, VK_F5, IDM_REFRESHANEW},
    {AF_VIRTUALKEY | AF_SHIFT, VK_F5, IDM_REFRESHSERVER},
    {AF_CHAR | AF_CONTROL, 'c', IDM_COPYADDRESS},
    {AF_CHAR | AF_CONTROL | AF_SHIFT, 'c', IDM_COPYROW},
    {AF_CHAR | AF_CONTROL, 'f', IDC_FILTER},
    {AF_VIRTUALKEY, VK_INSERT, IDM_ADDSERVER},
    {AF_VIRTUALKEY | AF_CONTROL, VK_NEWLINE, IDM_SPECTATE},
    {AF_VIRTUALKEY | AF_CONTROL, VK_ENTER, IDM_SPECTATE},
    {AF_CHAR | AF_CONTROL | AF_SYSCOMMAND, 'q', SC_CLOSE},
    {AF_CHAR | AF_CONTROL, 'r', IDM_RCON},
};
const ACCELTABLE MainAccelTable = {IDD_MAIN, CodePage850, MainAccels, COUNT(MainAccels)};
const ACCELTABLE* const AccelTables[] = {&MainAccelTable};

}  // namespace

const ACCELTABLE* const* const AppAccelTables = AccelTables;
const int AppAccelTableCount = COUNT(AccelTables);

const DLGTEMPLATE* const* const AppDialogs = Dialogs;
const int AppDialogCount = COUNT(Dialogs);
