// SPDX-License-Identifier: GPL-2.0-or-later
// The window system's names on Qt 6 Widgets: handles, messages, controls,
// resources. The client includes this header and never a Qt header; the layer
// is message-driven like the system it stands in for, and offers only what the
// client uses. Values the client's own code passes are the original ones;
// others are this layer's own choice.
#pragma once

#include <cstddef>
#include <cstdint>

typedef unsigned long ULONG;     // 64 bits here; the layer never relies on its width
typedef long LONG;
typedef unsigned short USHORT;
typedef short SHORT;
typedef unsigned char UCHAR;
typedef unsigned long BOOL;      // wide enough to travel in an MRESULT
typedef char* PSZ;
typedef const char* PCSZ;
typedef void* PVOID;
typedef ULONG ERRORID;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Handles are opaque to the program.
typedef struct HAB_s* HAB;
typedef struct HMQ_s* HMQ;
typedef struct HWND_s* HWND;
typedef struct HPOINTER_s* HPOINTER;
typedef ULONG HMODULE;           // 0: the program's own resources

typedef void* MPARAM;
typedef void* MRESULT;
typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);

#define NULLHANDLE 0
#define HWND_DESKTOP ((HWND)1)

// Packing and unpacking of message parameters.
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(lo, hi) ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(lo)) | (((ULONG)(USHORT)(hi)) << 16)))
#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMP(p) ((MRESULT)(p))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))
#define PVOIDFROMMR(mr) ((PVOID)(mr))

// Window messages.
#define WM_SIZE 0x0007           // mp1: old cx, cy; mp2: new cx, cy (pixels, low and high word)
#define WM_COMMAND 0x0020
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_CONTROL 0x0030
#define WM_INITDLG 0x003B
#define WM_SAVEAPPLICATION 0x003E  // a shown frame is about to be dismissed: store what is to be kept
#define WM_SETICON 0x0050
#define WM_CONTEXTMENU 0x0404     // mp1: the point (x, y); mp2: low word TRUE when the pointer asked
// The layer's own: sent to a control, sets the tooltip shown when the
// pointer rests on it and the description a screen reader is given beside
// its text. mp1: the text in the program's code page (copied; lines by
// "\n"), null or "" for none; mp2 unused. Answers TRUE, FALSE for a frame
// or a menu.
#define WM_SETTOOLTIP 0x0406
#define WM_USER 0x1000

// Command ids of the standard dialog buttons.
#define DID_OK 1
#define DID_CANCEL 2

// Window classes of the dialog templates.
#define WC_FRAME ((PCSZ) "#1")
#define WC_BUTTON ((PCSZ) "#3")
#define WC_STATIC ((PCSZ) "#5")
#define WC_MLE ((PCSZ) "#10")
#define WC_CONTAINER ((PCSZ) "#37")

// Window styles.
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_GROUP 0x00010000UL
#define WS_TABSTOP 0x00020000UL

// Frame styles and frame creation flags.
#define FS_NOBYTEALIGN 0x00000004UL
#define FS_SIZEBORDER 0x00000008UL
#define FS_DLGBORDER 0x00000080UL
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL
#define FCF_CLOSEBUTTON 0x04000000UL

// Button, static and entry-field styles.
#define BS_PUSHBUTTON 0x0000UL
#define BS_DEFAULT 0x0400UL
#define SS_TEXT 0x0001UL
#define DT_CENTER 0x0100UL
#define DT_WORDBREAK 0x4000UL  // a static text: its lines broken between words to its width
// The layer's own: a static text too long for its width is drawn cut with
// "..." at its end; its text (WinQueryWindowText) and what a screen reader
// reads stay whole.
#define SS_ENDELLIPSIS 0x00100000UL
#define MLS_BORDER 0x0002UL
#define MLS_VSCROLL 0x0004UL
#define MLS_HSCROLL 0x0008UL
#define MLS_READONLY 0x0010UL
#define MLS_IGNORETAB 0x0020UL

// Container styles.
#define CCS_SINGLESEL 0x0001UL
#define CCS_AUTOPOSITION 0x0002UL
#define CCS_READONLY 0x0004UL

// Presentation parameters.
#define PP_FOREGROUNDCOLORINDEX 2UL
#define PP_BACKGROUNDCOLORINDEX 4UL
#define PP_FONTNAMESIZE 15UL
#define PP_USER 0x8000UL
#define CLR_WHITE (-2L)
#define CLR_BLACK (-1L)
#define CLR_RED 2L
#define CLR_DARKRED 10L

// Message box styles: the buttons (low bits), the icon, where it may move.
#define MB_OK 0x0000UL
#define MB_OKCANCEL 0x0001UL
#define MB_YESNO 0x0004UL
#define MB_YESNOCANCEL 0x0005UL
#define MB_QUERY 0x0010UL
#define MB_WARNING 0x0020UL
#define MB_INFORMATION 0x0030UL
#define MB_ERROR 0x0040UL
#define MB_MOVEABLE 0x4000UL
// What a message box answers: the button pressed. Esc, the desktop's close
// and a close of every box at the end answer the box's way out (Cancel, or
// No where there is no Cancel), never Yes.
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_YES 6
#define MBID_NO 7

// Popup menus.
#define MIS_TEXT 0x0001UL
#define MIS_SEPARATOR 0x0004UL
#define MIS_SUBMENU 0x0010UL
#define PU_SELECTITEM 0x0020UL
#define PU_MOUSEBUTTON1 0x0040UL
#define PU_MOUSEBUTTON2 0x0080UL
#define PU_KEYBOARD 0x0200UL

// Points and rectangles: origin at the lower left, y grows upwards.
struct POINTL {
    LONG x;
    LONG y;
};
typedef POINTL* PPOINTL;
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
typedef RECTL* PRECTL;

// ---------------------------------------------------------------------------
// Container control, detail view.

#define CM_ALLOCDETAILFIELDINFO 0x0331
#define CM_ALLOCRECORD 0x0332
#define CM_INSERTDETAILFIELDINFO 0x0334
#define CM_INSERTRECORD 0x0336
#define CM_QUERYRECORDEMPHASIS 0x033A
#define CM_REMOVERECORD 0x0341
#define CM_SETCNRINFO 0x0346

#define CN_ENTER 106
#define CN_EMPHASIS 108
#define CN_CONTEXTMENU 119

#define CRA_SELECTED 0x0001UL
#define CRA_CURSORED 0x0004UL

#define CMA_FREE 0x0001UL
#define CMA_INVALIDATE 0x0002UL
#define CMA_CNRTITLE 0x0001UL
#define CMA_FLWINDOWATTR 0x0004UL
#define CMA_FIRST ((PVOID)(uintptr_t)0x0010)
#define CMA_END ((PVOID)(uintptr_t)0x0040)
#define CMA_TOP 0x0001UL

#define CFA_LEFT 0x0001UL
#define CFA_SEPARATOR 0x0200UL
#define CFA_HORZSEPARATOR 0x0400UL
#define CFA_STRING 0x0800UL

#define CV_DETAIL 0x0008UL
#define CA_TITLESEPARATOR 0x0400UL
#define CA_DETAILSVIEWTITLES 0x8000UL

struct RECORDCORE {
    ULONG cb;
    ULONG flRecordAttr;
    POINTL ptlIcon;
    RECORDCORE* preccNextRecord;
    PSZ pszIcon;
    HPOINTER hptrIcon;
    HPOINTER hptrMiniIcon;
    void* hbmBitmap;
    void* hbmMiniBitmap;
    void* pTreeItemDesc;
    PSZ pszText;
    PSZ pszName;
    PSZ pszTree;
};
typedef RECORDCORE* PRECORDCORE;

struct FIELDINFO {
    ULONG cb;
    ULONG flData;
    ULONG flTitle;
    PVOID pTitleData;
    ULONG offStruct;
    PVOID pUserData;
    FIELDINFO* pNextFieldInfo;
    ULONG cxWidth;
    // The layer's own, 0 when unused (see "Icon cells, disabled records and
    // descriptions" below): where the record holds the HPOINTER drawn before
    // a CFA_BITMAPORICON | CFA_STRING cell's text, the PSZ a screen reader
    // is given with the cell, and the ULONG that, when not 0, draws the
    // cell alone in the disabled colour.
    ULONG offIcon;
    ULONG offDescription;
    ULONG offDisabled;
};
typedef FIELDINFO* PFIELDINFO;

struct FIELDINFOINSERT {
    ULONG cb;
    PFIELDINFO pFieldInfoOrder;  // CMA_FIRST, CMA_END or a FIELDINFO
    ULONG fInvalidateFieldInfo;
    ULONG cFieldInfoInsert;
};

struct RECORDINSERT {
    ULONG cb;
    PRECORDCORE pRecordOrder;    // CMA_FIRST, CMA_END or a record
    PRECORDCORE pRecordParent;
    ULONG fInvalidateRecord;
    ULONG zOrder;
    ULONG cRecordsInsert;
};

struct CNRINFO {
    ULONG cb;
    PVOID pSortRecord;
    PFIELDINFO pFieldInfoLast;
    PFIELDINFO pFieldInfoObject;
    PSZ pszCnrTitle;
    ULONG flWindowAttr;
    POINTL ptlOrigin;
    ULONG cDelta;
    ULONG cRecords;
    LONG slBitmapOrIcon_cx;
    LONG slBitmapOrIcon_cy;
    LONG slTreeBitmapOrIcon_cx;
    LONG slTreeBitmapOrIcon_cy;
    PVOID hbmExpanded;
    PVOID hbmCollapsed;
    HPOINTER hptrExpanded;
    HPOINTER hptrCollapsed;
    LONG cyLineSpacing;
    LONG cxTreeIndent;
    LONG cxTreeLine;
    ULONG cFields;
    LONG xVertSplitbar;
};

struct NOTIFYRECORDEMPHASIS {
    HWND hwndCnr;
    PRECORDCORE pRecord;
    ULONG fEmphasisMask;
};

// CN_ENTER: Enter on the cursored record (fKey TRUE) or a double-click on a
// record (fKey FALSE); pRecord null when there is none.
struct NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey;
    PRECORDCORE pRecord;
};

// ---------------------------------------------------------------------------
// Placing windows: positions in pixels from the lower left of the parent
// (the desktop for a frame).

#define SWP_SIZE 0x0001UL
#define SWP_MOVE 0x0002UL

struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
};
typedef SWP* PSWP;

// ---------------------------------------------------------------------------
// Accelerator tables: keys that send WM_COMMAND (source CMDSRC_ACCELERATOR)
// to the frame that loads the table with FCF_ACCELTABLE (table id = frame id).

#define AF_CHAR 0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define VK_F1 0x20
#define VK_F5 0x24
#define VK_F10 0x29
#define VK_INSERT 0x1A
#define VK_NEWLINE 0x08  // the main Enter key
#define VK_ENTER 0x1E    // the keypad's

struct ACCEL {
    USHORT fs;                   // AF_ flags
    USHORT key;                  // a VK_ code with AF_VIRTUALKEY, else a character
    USHORT cmd;
};

struct ACCELTABLE {
    USHORT id;
    USHORT codepage;
    const ACCEL* accels;
    int accelCount;
};

// ---------------------------------------------------------------------------
// Multi-line entry field.

typedef LONG IPT;
typedef IPT* PIPT;
#define MLM_FORMAT 0x01C1
#define MLM_SETIMPORTEXPORT 0x01C2
#define MLM_IMPORT 0x01C3
#define MLM_ENABLEREFRESH 0x01DC
#define MLM_DISABLEREFRESH 0x01DD
#define MLFIE_NOTRANS 1UL

// ---------------------------------------------------------------------------
// Resources: the program defines AppResources (module handle 0) as tables of
// const records; the layer finds templates in them by id.

struct PRESPARAM {
    ULONG id;                    // PP_FONTNAMESIZE, PP_USER: text; colour indexes: value
    PCSZ text;
    LONG value;
};

struct DLGITEM {
    PCSZ cls;                    // WC_FRAME for the first item, the dialog itself
    USHORT id;
    PCSZ text;                   // null: none
    SHORT x, y, cx, cy;          // dialog units, from the lower left of the parent
    ULONG style;
    ULONG frameFlags;            // FCF_ flags of a frame, 0 otherwise
    const PRESPARAM* presParams;
    int presParamCount;
    const void* ctlData;
    ULONG ctlDataLength;
    ULONG anchor = 0;            // ANCHOR_ flags (see the end of this header); 0: the lower left
};

struct DLGTEMPLATE {
    USHORT id;
    USHORT codepage;
    const DLGITEM* items;        // the frame first, then its children in order
    int itemCount;
};

struct MENUITEM {
    USHORT id;
    ULONG style;                 // MIS_TEXT or MIS_SEPARATOR; MIS_TEXT | MIS_SUBMENU opens submenu
    ULONG attribute;
    PCSZ text;                   // a tilde marks the mnemonic
    const struct MENUITEM* submenu = nullptr;  // MIS_SUBMENU: its items (no deeper submenu), else null
    int submenuCount = 0;
};

struct MENUTEMPLATE {
    USHORT id;
    USHORT version;
    USHORT codepage;
    const MENUITEM* items;
    int itemCount;
    const PRESPARAM* presParams;
    int presParamCount;
};

struct STRINGENTRY {
    USHORT id;
    PCSZ text;                   // code page 850, at most 255 bytes with the NUL
};

struct POINTERIMAGE {
    int cx, cy;
    int bitCount;                // colour depth: 4 or 8
    const char* const* xpm;      // the image as XPM lines
};

struct POINTERTEMPLATE {
    USHORT id;
    const POINTERIMAGE* images;
    int imageCount;
};

struct RESOURCES {
    const STRINGENTRY* strings;
    int stringCount;
    const DLGTEMPLATE* const* dialogs;
    int dialogCount;
    const MENUTEMPLATE* const* menus;
    int menuCount;
    const POINTERTEMPLATE* const* pointers;
    int pointerCount;
    const ACCELTABLE* const* accelTables;
    int accelTableCount;
};

extern const RESOURCES AppResources;

// ---------------------------------------------------------------------------
// Calls. All but WinPostMsg belong to the main thread.

HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);
ERRORID WinGetLastError(HAB hab);

LONG WinLoadString(HAB hab, HMODULE module, ULONG id, LONG bufferLength, PSZ buffer);
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style);

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dlgProc, HMODULE module, ULONG id, PVOID createParams);
ULONG WinProcessDlg(HWND dlg);
BOOL WinDismissDlg(HWND dlg, ULONG result);
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDestroyWindow(HWND hwnd);

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);  // any thread

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG milliseconds);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id);

HWND WinWindowFromID(HWND parent, ULONG id);
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP swp);
// Sizes in dialog units of the dialog's font turned into pixels (toWindow
// TRUE) or back, in place.
BOOL WinMapDlgPoints(HWND dlg, PPOINTL points, ULONG count, BOOL toWindow);
// Keep and bring back a frame's size and place (where the window system lets
// programs place windows; the size only under Wayland), and the column
// widths and sort of its containers, under the key in a file of the user's
// configuration folder ($XDG_CONFIG_HOME/app/, ~/.config/app/ by default).
// A missing or damaged entry restores nothing and answers FALSE.
BOOL WinStoreWindowPos(PCSZ app, PCSZ key, HWND frame);
BOOL WinRestoreWindowPos(PCSZ app, PCSZ key, HWND frame);
BOOL WinQueryPointerPos(HWND desktop, PPOINTL point);
BOOL WinMapWindowPoints(HWND from, HWND to, PPOINTL points, LONG count);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL rect);
BOOL WinPtInRect(HAB hab, PRECTL rect, PPOINTL point);
HAB WinQueryAnchorBlock(HWND hwnd);
BOOL WinInvalidateRect(HWND hwnd, PRECTL rect, BOOL includeChildren);

HPOINTER WinLoadPointer(HWND desktop, HMODULE module, ULONG id);
HWND WinLoadMenu(HWND frame, HMODULE module, ULONG id);
BOOL WinPopupMenu(HWND parent, HWND owner, HWND menu, LONG x, LONG y, LONG idItem, ULONG flags);

// Frees container records that were allocated with CM_ALLOCRECORD and are in
// no list (for instance one that CM_INSERTRECORD refused: that message
// answers 0 then and the record stays the caller's). mp1: the address of an
// array of record pointers; mp2: their count. Answers TRUE when freed.
#define CM_FREERECORD 0x0335

// Sources of a WM_COMMAND: the low word of its mp2.
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3

// Container messages beyond the list's basics.
// mp1: a record; mp2: low word TRUE to set, FALSE to clear; high word the
// emphasis (CRA_SELECTED, CRA_CURSORED, CRA_DISABLED). A selection sends
// CN_EMPHASIS as the user's selection does; only a shown record can be
// selected or cursored; the cursor moves without scrolling. Answers TRUE.
#define CM_SETRECORDEMPHASIS 0x0347
// mp1: a RECTL to fill; mp2: low word CMA_WINDOW (the record area in the
// container's window coordinates) or CMA_WORKSPACE (the part of the rows
// shown: their top edge is y 0, the rows lie below it at negative y).
#define CM_QUERYVIEWPORTRECT 0x0348
// mp1: CMA_VERTICAL or CMA_HORIZONTAL; mp2: pixels (positive: down or right).
#define CM_SCROLLWINDOW 0x0349
// mp1: a RECTL to fill; mp2: a QUERYRECORDRECT. The record's row in the
// container's window coordinates; FALSE for a record that is not listed.
#define CM_QUERYRECORDRECT 0x034A
#define CMA_WINDOW 0x0001UL
#define CMA_WORKSPACE 0x0002UL
#define CMA_HORIZONTAL 0x0004UL
#define CMA_VERTICAL 0x0008UL
struct QUERYRECORDRECT {
    ULONG cb;
    PRECORDCORE pRecord;
    ULONG fRightSplitWindow;
    ULONG fsExtent;
};

// Sorting by column titles, the layer's own addition: a click on a title of
// a container whose CNRINFO names a comparison function (pSortRecord, set
// with CMA_PSORTRECORD) sorts its rows by that column, a second click
// reverses the order, a third returns to insertion order; later rows land
// in their sorted place. The function orders two records (negative: p1
// first, 0: tie, which keeps insertion order) by the column and direction
// that pStorage, a CNRSORTINFO, names.
#define CMA_PSORTRECORD 0x0100UL
struct CNRSORTINFO {
    ULONG cb;
    PFIELDINFO pFieldInfo;
    ULONG fDescending;
};
typedef SHORT (*PFNCNRSORT)(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);

// Filtering, sorted and counted like the rest. mp1: a filter function, mp2
// its argument: the records for which it answers FALSE are hidden and get
// CRA_FILTERED, the others are shown in their sorted places; the function
// is kept, and every record inserted later runs through it once as it comes
// to the view. A null function shows every record again and filters no
// more. The function must not send messages to the container. Hiding a
// selected record takes its selection: CN_EMPHASIS tells the owner, as when
// the user moves it. Answers TRUE.
#define CM_FILTER 0x034B
#define CRA_FILTERED 0x0002UL
typedef BOOL (*PFNCNRFILTER)(PRECORDCORE record, PVOID argument);
// mp1: a CNRINFO to fill; mp2: how many of its bytes (at most its size).
// Fills pSortRecord, flWindowAttr, cFields and cRecords, the number of
// records shown (not those filtered or held back); answers the bytes
// filled, 0 when mp1 is null.
#define CM_QUERYCNRINFO 0x034C
// The shown records in their shown order (sorted, filtered). mp1: a shown
// record (ignored for CMA_FIRST); mp2: low word CMA_FIRST or CMA_NEXT, high
// word CMA_ITEMORDER. Answers the record, null when there is none.
#define CM_QUERYRECORD 0x033C
#define CMA_FIRST_RECORD 0x0010UL
#define CMA_NEXT 0x0020UL
#define CMA_ITEMORDER 0x0001UL

// Insertion in one step: records inserted with fInvalidateRecord FALSE are
// in the container (counted in CM_INSERTRECORD's answer, removable) but are
// held back from the view until CM_INVALIDATERECORD, which brings every
// held record to the view in one insertion, filtered and each in its sorted
// place: a screen reader's bridge and the view then work once for a batch,
// not once per row. Records inserted with fInvalidateRecord TRUE are shown
// at once. mp1: null (or a count of 0) for every record, else the address
// of an array of record pointers; mp2: low word their count. Records named
// that are shown or filtered have their cells read again and go through the
// filter and the sort again, all named in one message together (one change
// of the view's layout for more than a few): each goes to its new place
// among the records not named, as near its old place as its ties allow,
// keeping its selection; one that no longer passes is hidden, and a
// selected one loses CRA_SELECTED with a CN_EMPHASIS once every record has
// its place; a record may be named twice. Held records named are shown
// as with mp1 null, those alone; named all, with no other record drawn
// again (rows that come below the last one in sight leave what is in sight
// as it was painted). mp1 null also redraws the shown records. Answers
// TRUE, FALSE (nothing done) for a record that is not inserted.
#define CM_INVALIDATERECORD 0x034D

// The layer's own: the detail columns fit their texts while the container
// is first filled (each column as wide as its widest cell, within a third
// of the view), until it is first emptied of records or until this message
// says the first filling is over; from then on the widths stay as they are
// (and as the user drags them). mp1, mp2 unused; answers TRUE.
#define CM_ENDCONTENTSFIT 0x034E

// The layer's own: the rows sorted by the detail column of index mp1 (0 the
// first) as a click on its title sorts them: ascending, again descending,
// a third time back to insertion order. For the keyboard, which reaches no
// column title. mp2 unused; answers TRUE, FALSE when the container has no
// sort function or no such column.
#define CM_SORTBYCOLUMN 0x03A0

// Icon cells, disabled records and descriptions, the layer's own drawing.
// - A column with CFA_BITMAPORICON and no CFA_STRING shows an icon in place
//   of text: the HPOINTER (from WinLoadPointer) at offStruct in the record.
// - A column with CFA_BITMAPORICON | CFA_STRING reads its text at offStruct
//   as every text column does (so sorting reads it there too) and draws the
//   HPOINTER at the FIELDINFO's offIcon before it; the record's own
//   hptrIcon serves with offIcon = offsetof(RECORDCORE, hptrIcon). A null
//   pointer leaves the icon's room empty, so the texts stay aligned.
// - CRA_DISABLED, set and cleared with CM_SETRECORDEMPHASIS, draws the whole
//   record in the desktop's disabled text colour; the record can still be
//   selected and entered. It sends no notification.
// - A FIELDINFO whose offDisabled is not 0 names a ULONG in the record: when
//   it is not 0, that one cell is drawn in the disabled colour (the rest of
//   the record as it is). Read as the cell is drawn; CM_INVALIDATERECORD
//   draws a changed flag.
// - A FIELDINFO whose offDescription is not 0 names a PSZ in the record that
//   a screen reader is given as the cell's description, beside its text
//   (null or empty: none).
// Offsets outside the record are not read, and a pointer that is not one of
// WinLoadPointer's draws no icon.
#define CFA_BITMAPORICON 0x0100UL
#define CRA_DISABLED 0x1000UL

// Owner-drawn cells. A column whose FIELDINFO.flData has CFA_OWNER has each
// of its cells offered to the container's owner as it is painted: the
// container sends WM_DRAWITEM (mp1: the container's id; mp2: an OWNERITEM)
// after it has drawn the cell's background, selection and icon. The owner
// draws the text with WinDrawText into item->hps within item->rclItem and
// answers TRUE, or answers FALSE and the container draws the cell as any
// other. The cell's text at offStruct stays what sorting, tooltips and
// screen readers read; what the owner draws is only how it looks.
#define CFA_OWNER 0x00010000UL
#define WM_DRAWITEM 0x0037

typedef struct HPS_s* HPS;  // a presentation space: valid only during the WM_DRAWITEM it came with

// What WM_DRAWITEM names: the record and the column of the cell.
struct CNRDRAWITEMINFO {
    PRECORDCORE pRecord;
    PFIELDINFO pFieldInfo;
};
typedef CNRDRAWITEMINFO* PCNRDRAWITEMINFO;

struct OWNERITEM {
    HWND hwnd;               // the container
    HPS hps;
    ULONG fsState;           // CRA_SELECTED, CRA_CURSORED, CRA_DISABLED (the record, or this cell, greyed)
    ULONG fsAttribute;       // unused: 0
    ULONG fsStateOld;        // unused: 0
    ULONG fsAttributeOld;    // unused: 0
    RECTL rclItem;           // where the cell's text goes, in the container's window (origin lower left)
    LONG idItem;             // the container's id
    PCNRDRAWITEMINFO hItem;  // the record and the field
};
typedef OWNERITEM* POWNERITEM;

// Colour indexes of WinDrawText beside CLR_WHITE, CLR_BLACK and the others:
// the desktop's own colours for a list (the layer's values).
#define SYSCLR_WINDOW (-20L)            // a row's background
#define SYSCLR_WINDOWTEXT (-21L)        // a row's text
#define SYSCLR_HILITEBACKGROUND (-22L)  // the selected row's background
#define SYSCLR_HILITEFOREGROUND (-23L)  // the selected row's text
#define SYSCLR_DISABLEDTEXT (-24L)      // a greyed row's text
// The green the game draws its high-bit characters in, as the layer makes
// it for the cell being drawn: it keeps a contrast ratio of at least 4.5:1
// with the background given where the cell's ordinary text has that much,
// and at least 3:1 where that text has less (the selection's white on its
// blue, a greyed row's grey), darker or lighter as that text is.
#define CLR_GREEN 4L

// WinDrawText's flags. DT_LEFT and DT_VCENTER place the text at the
// rectangle's left, halfway up; DT_ERASERECT fills the rectangle with the
// background colour first (without it the background only tells CLR_GREEN
// what it stands on); DT_QUERYEXTENT draws nothing and sets the
// rectangle's xRight to where the text would end.
#define DT_LEFT 0x0000UL
#define DT_QUERYEXTENT 0x0002UL
#define DT_VCENTER 0x0400UL
#define DT_ERASERECT 0x8000UL

// Draws count characters of text (-1: up to its NUL; the program's code
// page) in the presentation space of a WM_DRAWITEM, in the font of the
// cell, cut at the rectangle's edges. Answers the characters drawn (or
// measured), 0 for a space that is not the one of the WM_DRAWITEM under
// way or a null text or rectangle.
LONG WinDrawText(HPS hps, LONG count, PCSZ text, PRECTL rect, LONG foreground, LONG background, ULONG flags);

// WinMessageBox's answer when no box could be shown.
#define MBID_ERROR 0xFFFF

// Codes that WinGetLastError gives after a failing call of the layer.
#define PMERR_INVALID_HWND 0x1001
#define PMERR_NOT_INITIALIZED 0x1002
#define PMERR_INVALID_PARAMETER 0x1003
#define PMERR_RESOURCE_NOT_FOUND 0x1004
#define PMERR_INSUFFICIENT_MEMORY 0x1005
#define PMERR_WRONG_THREAD 0x1006
#define PMERR_REFUSED 0x1007

// ---------------------------------------------------------------------------
// Entry fields, check boxes, window texts, anchors, menu item attributes,
// system commands and the clipboard.

// A one-line entry field (WC_ENTRYFIELD). Its template text is its first
// text; its control data, when given, is an ENTRYFDATA whose cchEditLimit
// sets the text limit (32 characters otherwise, as on the platform). Every
// change of its text, by the user or by WinSetWindowText, sends WM_CONTROL
// (low word the id, high word EN_CHANGE, mp2 its handle) to the dialog.
#define WC_ENTRYFIELD ((PCSZ) "#6")
#define ES_MARGIN 0x0008UL       // a border around the text
#define ES_READONLY 0x0020UL
#define ES_UNREADABLE 0x0080UL   // shows a mark for each character typed, as for a password
#define EN_CHANGE 0x0004
#define EM_SETTEXTLIMIT 0x0143   // mp1: the limit in characters; answers TRUE (a longer text is cut)
struct ENTRYFDATA {
    USHORT cb;
    USHORT cchEditLimit;
    USHORT ichMinSel;
    USHORT ichMaxSel;
};

// A list box (WC_LISTBOX): a column of texts, one selected at most, its
// template text the name screen readers give it. Indexes count from 0.
// LM_INSERTITEM (mp1 low word LIT_END, LIT_SORTASCENDING or an index; mp2
// the text, copied) answers the item's index, LIT_ERROR without a text;
// LM_DELETEITEM (mp1 the index) answers the count left; LM_DELETEALL;
// LM_QUERYITEMCOUNT; LM_SELECTITEM (mp1 the index or LIT_NONE, mp2 TRUE to
// select, FALSE to clear); LM_QUERYSELECTION answers the selected index or
// LIT_NONE; LM_QUERYITEMTEXTLENGTH (mp1 the index; LIT_ERROR outside);
// LM_QUERYITEMTEXT (mp1 low word the index, high word the buffer's size;
// mp2 the buffer) copies the text cut to the buffer with a NUL and answers
// its length; LM_SETITEMTEXT (mp1 the index, mp2 the text) answers TRUE
// when the item was there. A selection, by the user or by LM_SELECTITEM,
// sends WM_CONTROL (low word the id, high word LN_SELECT, mp2 its handle)
// to the dialog; Enter on an item or a double-click LN_ENTER.
#define WC_LISTBOX ((PCSZ) "#7")
#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_DELETEALL 0x016E
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_NONE (-1)
#define LIT_ERROR (-3)
#define LN_SELECT 1
#define LN_ENTER 5

// A check box (WC_BUTTON with BS_AUTOCHECKBOX): a click or the space bar
// toggles it, then sends WM_CONTROL (low word the id, high word BN_CLICKED,
// mp2 its handle) to the dialog. BM_QUERYCHECK answers 1 when checked, else
// 0; BM_SETCHECK (mp1: 1 or 0) sets it without a notification and answers
// the state before.
#define BS_AUTOCHECKBOX 0x0002UL
#define BS_PRIMARYSTYLES 0x000FUL
#define BN_CLICKED 1
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125

// The text of a frame (its title), a button, a check box, a static text or
// an entry field, in code page 850. WinQueryWindowText copies at most
// length - 1 bytes and a NUL into buffer and answers the bytes copied (0 on
// failure); a character the code page lacks comes back as '?'.
LONG WinQueryWindowText(HWND hwnd, LONG length, PSZ buffer);
BOOL WinSetWindowText(HWND hwnd, PCSZ text);

// Anchors, the layer's own addition: the edges of a sizing dialog that a
// control keeps its distance to as the dialog grows. Left and right: it
// stretches across; right alone: it moves with the right edge; neither (or
// left alone): it stays. The same upwards with bottom and top; without
// either it keeps its distance to the bottom edge, as the platform's
// coordinates do. WinDefDlgProc places every control so at WM_SIZE: a
// procedure that handles WM_SIZE itself passes it on to keep this.
#define ANCHOR_LEFT 0x0001UL
#define ANCHOR_RIGHT 0x0002UL
#define ANCHOR_BOTTOM 0x0004UL
#define ANCHOR_TOP 0x0008UL

// Menu item attributes. mp1: low word the item id, high word TRUE to look
// into submenus too; mp2: low word the attributes to change, high word their
// new values. Answers TRUE when the item was found. A disabled item
// (MIA_DISABLED) is drawn greyed and cannot be chosen; the template's
// attribute field may disable an item from the start.
#define MM_SETITEMATTR 0x0192
#define MIA_DISABLED 0x4000
// mp1: low word the item id; mp2: its new text (a tilde marks the mnemonic).
// Answers TRUE when the item was found.
#define MM_SETITEMTEXT 0x018E

// System commands: an accelerator with AF_SYSCOMMAND posts WM_SYSCOMMAND
// (mp1 low word the command) to its frame, and WinDefDlgProc turns SC_CLOSE
// into WM_CLOSE, as the close button does.
#define WM_SYSCOMMAND 0x0021
#define SC_CLOSE 0x8004
#define AF_SYSCOMMAND 0x0100

// The desktop's clipboard, from the main thread. Open, empty, set, close;
// WinSetClipbrdData with CF_TEXT (and CFI_POINTER) takes ulData as the
// address of a NUL-ended code page 850 text, which it copies: the caller
// keeps its buffer. Each call answers FALSE when the clipboard is not open
// (WinOpenClipbrd: when it is open already).
#define CF_TEXT 1
#define CFI_POINTER 0x0400
BOOL WinOpenClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
BOOL WinSetClipbrdData(HAB hab, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo);
BOOL WinCloseClipbrd(HAB hab);

// The keyboard focus (desktop: HWND_DESKTOP). WinSetFocus brings the
// control's window forward and gives the control the focus; FALSE for a
// disabled control. WinQueryFocus answers the window that has the focus,
// null when none of the program's has it.
BOOL WinSetFocus(HWND desktop, HWND hwnd);
HWND WinQueryFocus(HWND desktop);

// Brings hwnd's frame forward (shown, no longer minimized) and asks the
// desktop to activate it; a desktop that keeps the focus where it is may
// only mark it as wanting attention. FALSE for a window that is not there.
BOOL WinSetActiveWindow(HWND desktop, HWND hwnd);

// A colour of a running window: PP_FOREGROUNDCOLORINDEX or
// PP_BACKGROUNDCOLORINDEX, pbParam the address of a LONG colour index
// (cbParam its size). WinRemovePresParam gives the window back the colours
// it inherits.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);

// The layer's own: the text shown when the pointer rests on the window (a
// screen reader reads it too); null or empty removes it.
BOOL WinSetToolTip(HWND hwnd, PCSZ text);

// The layer's own: a desktop notification, the freedesktop way
// (org.freedesktop.Notifications on the session bus): summary and body in
// code page 850, the program's icon, no actions. It is sent without waiting
// for its answer, so a service that hangs or fails holds nothing; TRUE when
// it went out. FALSE when there is no session bus or no notification
// service on it (asked of the bus at most 100 ms), said once on standard
// error. hwnd names the window it is for (may be null).
BOOL WinNotify(HWND hwnd, PCSZ summary, PCSZ body);
// ---------------------------------------------------------------------------
// Keys of a control, a multi-line field's end, and a text as it was typed.

// WinSubclassWindow puts proc in front of a control's own procedure and
// answers that one (null for a window that is no control): every message
// sent to the control, and every key pressed in it as WM_CHAR, reaches proc
// first, which passes what it leaves on to the answered procedure. A
// WM_CHAR that proc answers TRUE is taken; one answered FALSE (as the
// control's own procedure answers every key) goes on to the control as
// typed.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);

// WM_CHAR: mp1 low word the KC_ flags, then the repeat count and the scan
// code (0) in its two high bytes; mp2 low word the character (KC_CHAR), high
// word the virtual key (KC_VIRTUALKEY).
#define WM_CHAR 0x007A
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_ESC 0x0F
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_DELETE 0x1B
#define CHARMSG_FS(mp1) SHORT1FROMMP(mp1)
#define CHARMSG_CHR(mp2) SHORT1FROMMP(mp2)
#define CHARMSG_VKEY(mp2) SHORT2FROMMP(mp2)

// More of the multi-line field. Insertion points count characters from the
// start, a line end counting as one.
// MLM_SETREADONLY: mp1 TRUE or FALSE; answers the state before.
// MLM_QUERYTEXTLENGTH: answers the characters it holds.
// MLM_QUERYLINECOUNT: answers its lines (an empty field has one).
// MLM_CHARFROMLINE: mp1 a line (from 0); answers the insertion point of its
//   start, -1 past the last line.
// MLM_DELETE: mp1 an insertion point, mp2 a count of characters; deletes
//   them (the range cut to the text) and answers how many went. The view
//   keeps the text in sight that it showed, where it still is.
// MLM_INSERTEND, the layer's own: mp1 a text, mp2 its bytes (code page 850;
//   NULs and carriage returns dropped), put at the end, always as plain text.
//   The view follows it only when it stood at the end before, so that a
//   user reading further up is left there. Answers the characters added.
#define MLM_SETREADONLY 0x01B4
#define MLM_QUERYTEXTLENGTH 0x01B5
#define MLM_QUERYLINECOUNT 0x01B6
#define MLM_CHARFROMLINE 0x01BA
#define MLM_DELETE 0x01BB
#define MLM_INSERTEND 0x01DE

// The text of an entry field (or any window WinQueryWindowText reads) as it
// was typed, in UTF-8, not in the program's code page, so that a caller can
// tell what a user typed that the code page lacks: at most length - 1 bytes
// and a NUL into buffer, never a character cut in half; answers the bytes
// copied, 0 on failure. A caller that holds a secret in it clears it.
LONG WinQueryWindowTextUtf8(HWND hwnd, LONG length, PSZ buffer);
