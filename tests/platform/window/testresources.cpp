// SPDX-License-Identifier: GPL-2.0-or-later
// Resources of the window layer's tests: a dialog shaped like a main window
// (two lists, a default button, a static text), an About-like dialog without
// procedure, one with a multi-line field, a broken one, a form of entry
// fields and a check box, one whose controls keep to its edges, a menu,
// icons, strings.
#include "windowtest.h"

namespace {

// Constant tables describe dialogs, accelerators, menus, icons and strings, and point at one
// another from the smallest part up: parameters and items, then templates with an id, then arrays
// of template pointers, and last AppResources, which holds each array with its length. A template
// reaches AppResources only through the pointer array of its kind, so defining one is not enough.
// COUNT takes lengths from the arrays themselves, so a new entry needs no second edit, but it must
// be given a real array: a pointer would compile and yield a wrong number.
#define COUNT(table) ((int)(sizeof(table) / sizeof((table)[0])))

// Set on the frames; a control without a font of its own, such as the third text of the About
// dialog, is expected to come out in this size.
const PRESPARAM DialogFont[] = {{PP_USER, "10.System Proportional", 0}};
// A parameter holds either a string or a number: the colour index leaves the string null, the font
// leaves the number 0.
const PRESPARAM ListParams[] = {{PP_BACKGROUNDCOLORINDEX, nullptr, CLR_WHITE}, {PP_FONTNAMESIZE, "9.WarpSans", 0}};
// Size before the dot, face and style after it: the text tests expect 13 points and bold from this
// one.
const PRESPARAM TitleParams[] = {{PP_FOREGROUNDCOLORINDEX, nullptr, CLR_BLACK},
                                 {PP_FONTNAMESIZE, "13.Times New Roman Bold", 0}};
const PRESPARAM SmallParams[] = {{PP_FOREGROUNDCOLORINDEX, nullptr, CLR_BLACK}, {PP_FONTNAMESIZE, "8.Helv", 0}};

// For the dialogs of fixed size; those that can be resized spell out their style with
// FS_SIZEBORDER instead.
constexpr ULONG FrameStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_DLGBORDER;
constexpr ULONG ListStyle = WS_VISIBLE | WS_TABSTOP | CCS_SINGLESEL | CCS_AUTOPOSITION | CCS_READONLY;
constexpr ULONG TextStyle = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER;

// The first item is the frame, the rest are its controls, placed as x, y, width, height from the
// lower left corner with y growing upwards. The lists start at 20 and are 108 high, so they end at
// 128 of 130, above the row of button and texts at 5. FCF_ICON takes the icon with the frame's id,
// which IconTemplate supplies. TC_CUT starts empty and is 60 wide, so a test can set texts that
// fit and texts that do not.
const DLGITEM ListsItems[] = {
    {WC_FRAME, TD_LISTS, "Test Lists", 0, 0, 312, 130, FrameStyle,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_TASKLIST | FCF_ICON, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_CONTAINER, TC_SERVERS, nullptr, 2, 20, 200, 108, ListStyle, 0, ListParams, COUNT(ListParams), nullptr, 0},
    {WC_CONTAINER, TC_PLAYERS, nullptr, 208, 20, 102, 108, ListStyle, 0, ListParams, COUNT(ListParams), nullptr, 0},
    {WC_BUTTON, TC_REFRESH, "~Refresh", 263, 5, 38, 10, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     nullptr, 0, nullptr, 0},
    {WC_STATIC, TC_MARKUP, "<b>x</b> & y", 2, 5, 120, 10, WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_STATIC, TC_CUT, "", 124, 5, 60, 10, WS_VISIBLE | SS_TEXT | SS_ENDELLIPSIS, 0, nullptr, 0, nullptr, 0},
};

// The text tests count six static texts and pick the first, third and last by position, so adding
// or reordering them breaks those tests. The static texts share the id 65535, so none can be
// singled out by id. In the last text the literal is split before the final "e" because a hex
// escape takes every hex digit that follows: "\x82e" would be read as one number too large for a
// char.
const DLGITEM AboutItems[] = {
    {WC_FRAME, TD_ABOUT, "About", 7, 28, 200, 91, FrameStyle, FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON,
     DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 84, 34, 38, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 0,
     nullptr, 0, nullptr, 0},
    {WC_STATIC, 65535, "Brisvue v0.3", 3, 77, 195, 10, TextStyle, 0, TitleParams, COUNT(TitleParams), nullptr, 0},
    {WC_STATIC, 65535, "Find Quake II Servers", 3, 65, 195, 10, TextStyle, 0, TitleParams, COUNT(TitleParams),
     nullptr, 0},
    {WC_STATIC, 65535, "Thank you for selecting Brisvue !", 3, 51, 195, 9, TextStyle, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, TC_OTHER, "Ot~her", 150, 34, 38, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0,
     nullptr, 0},
    {WC_STATIC, 65535, "Lists Quake II servers on your network.", 3, 19, 195, 7, TextStyle, 0, SmallParams,
     COUNT(SmallParams), nullptr, 0},
    {WC_STATIC, 65535, "Free software, without any warranty.", 3, 10, 195, 7, TextStyle, 0, SmallParams,
     COUNT(SmallParams), nullptr, 0},
    {WC_STATIC, 65535, "Caf\x82 cr\x8Ame br\x96l\x82" "e", 3, 4, 195, 6, TextStyle, 0, SmallParams,
     COUNT(SmallParams), nullptr, 0},
};

// The field leaves a margin of 10 units on each side of the 310 by 130 frame. MLS_IGNORETAB leaves
// the Tab key to the dialog, so the focus can move on from the field.
const DLGITEM TextItems[] = {
    {WC_FRAME, TD_TEXT, "Text Field", 10, 30, 310, 130, FrameStyle, FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON,
     DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_MLE, TC_TEXT, nullptr, 10, 10, 290, 110,
     WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | MLS_IGNORETAB, 0, nullptr, 0,
     nullptr, 0},
};

// The frame is well formed; only the control is bad, with a class "#99" that is none of the WC_
// constants used elsewhere. A failure to load therefore comes from the control.
const DLGITEM BrokenItems[] = {
    {WC_FRAME, TD_BROKEN, "Broken", 0, 0, 100, 50, FrameStyle, FCF_TITLEBAR, nullptr, 0, nullptr, 0},
    {"#99", 1, "?", 0, 0, 10, 10, WS_VISIBLE, 0, nullptr, 0, nullptr, 0},
};

// FCF_ACCELTABLE asks for the accelerator table with the frame's id, which is SizableAccelTable.
// This container has a text, unlike the two in ListsItems.
const DLGITEM SizableItems[] = {
    {WC_FRAME, TD_SIZABLE, "Sizable", 0, 0, 200, 100, WS_VISIBLE | FS_SIZEBORDER,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ACCELTABLE, DialogFont,
     COUNT(DialogFont), nullptr, 0},
    {WC_CONTAINER, TC_NAMED, "Servers", 2, 20, 196, 78, ListStyle, 0, ListParams, COUNT(ListParams), nullptr, 0},
    {WC_BUTTON, TC_CORNER, "Corner", 150, 5, 38, 10, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0, nullptr,
     0},
};

// Structure size, text limit, then start and end of the selection. With a limit of 8, the four
// bytes of the initial "Caf\x82" leave room for four more.
const ENTRYFDATA NameLimit = {sizeof(ENTRYFDATA), 8, 0, 0};
constexpr ULONG EntryStyle = WS_VISIBLE | WS_TABSTOP | ES_MARGIN;

// Only TC_NAME passes control data, together with its size; TC_SECRET passes none and so keeps the
// default limit.
const DLGITEM FormItems[] = {
    {WC_FRAME, TD_FORM, "Form", 10, 30, 200, 100, FrameStyle, FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON, DialogFont,
     COUNT(DialogFont), nullptr, 0},
    {WC_STATIC, TC_NAMELABEL, "Name:", 5, 80, 40, 8, WS_VISIBLE | SS_TEXT, 0, nullptr, 0, nullptr, 0},
    {WC_ENTRYFIELD, TC_NAME, "Caf\x82", 50, 80, 100, 8, EntryStyle, 0, nullptr, 0, &NameLimit, sizeof NameLimit},
    {WC_ENTRYFIELD, TC_SECRET, nullptr, 50, 65, 100, 8, EntryStyle | ES_UNREADABLE, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, TC_CHECK, "Not ~empty", 5, 45, 80, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, nullptr, 0,
     nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 150, 5, 38, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0, nullptr, 0,
     nullptr, 0},
};

constexpr ULONG PlainButton = WS_VISIBLE | BS_PUSHBUTTON;
// The optional last value names the edges a control is tied to; where it is left out, as for
// TC_STAYS, it is zero. Opposite edges together tie down the size as well: TC_FILLS begins 40 from
// the left and ends 60 from the right (200 - 140), so keeping both distances in a frame 50 units
// wider makes it 150 wide.
const DLGITEM AnchorsItems[] = {
    {WC_FRAME, TD_ANCHORS, "Anchors", 0, 0, 200, 100, WS_VISIBLE | FS_SIZEBORDER,
     FCF_TITLEBAR | FCF_SYSMENU | FCF_MAXBUTTON | FCF_ACCELTABLE, DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_BUTTON, TC_STAYS, "Stays", 2, 2, 30, 10, PlainButton, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, TC_FILLS, "Fills", 40, 20, 100, 50, PlainButton, 0, nullptr, 0, nullptr, 0,
     ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM | ANCHOR_TOP},
    {WC_BUTTON, TC_LOWERRIGHT, "Lower right", 160, 2, 38, 10, PlainButton, 0, nullptr, 0, nullptr, 0,
     ANCHOR_RIGHT | ANCHOR_BOTTOM},
    {WC_BUTTON, TC_TOPLEFT, "Top left", 2, 88, 30, 10, PlainButton, 0, nullptr, 0, nullptr, 0,
     ANCHOR_LEFT | ANCHOR_TOP},
    {WC_BUTTON, TC_TOPROW, "Top row", 40, 76, 100, 10, PlainButton, 0, nullptr, 0, nullptr, 0,
     ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP},
};

// Each template repeats the id of the frame item that opens its array; 850 is the code page of its
// texts.
const DLGTEMPLATE Lists = {TD_LISTS, 850, ListsItems, COUNT(ListsItems)};
const DLGTEMPLATE Sizable = {TD_SIZABLE, 850, SizableItems, COUNT(SizableItems)};
const DLGTEMPLATE About = {TD_ABOUT, 850, AboutItems, COUNT(AboutItems)};
const DLGTEMPLATE Text = {TD_TEXT, 850, TextItems, COUNT(TextItems)};
const DLGTEMPLATE Broken = {TD_BROKEN, 850, BrokenItems, COUNT(BrokenItems)};
const DLGITEM ListBoxItems[] = {
    {WC_FRAME, TD_LISTBOX, "Names", 10, 30, 200, 100, FrameStyle, FCF_TITLEBAR | FCF_SYSMENU | FCF_CLOSEBUTTON,
     DialogFont, COUNT(DialogFont), nullptr, 0},
    {WC_LISTBOX, TC_LIST, "Names", 5, 20, 120, 75, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, nullptr, 0},
    {WC_BUTTON, DID_OK, "OK", 150, 5, 38, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0, nullptr, 0,
     nullptr, 0},
};
const DLGTEMPLATE ListBox = {TD_LISTBOX, 850, ListBoxItems, COUNT(ListBoxItems)};
const DLGTEMPLATE Form = {TD_FORM, 850, FormItems, COUNT(FormItems)};
const DLGTEMPLATE Anchors = {TD_ANCHORS, 850, AnchorsItems, COUNT(AnchorsItems)};
const DLGTEMPLATE* const Dialogs[] = {&Lists, &About, &Text, &Broken, &Sizable, &Form, &Anchors, &ListBox};

// The first entry matches a key code, the second a character with Ctrl. Neither has AF_SYSCOMMAND,
// so both arrive as WM_COMMAND.
const ACCEL SizableAccels[] = {
    {AF_VIRTUALKEY, VK_F5, TA_F5},
    {AF_CHAR | AF_CONTROL, 'r', TA_CTRL_R},
};
const ACCELTABLE SizableAccelTable = {TD_SIZABLE, 850, SizableAccels, COUNT(SizableAccels)};
// AF_SYSCOMMAND makes this a WM_SYSCOMMAND, so Ctrl+W closes the frame the way its system menu
// does.
const ACCEL AnchorsAccels[] = {
    {AF_CHAR | AF_CONTROL | AF_SYSCOMMAND, 'w', SC_CLOSE},
};
const ACCELTABLE AnchorsAccelTable = {TD_ANCHORS, 850, AnchorsAccels, COUNT(AnchorsAccels)};
const ACCELTABLE* const AccelTables[] = {&SizableAccelTable, &AnchorsAccelTable};

// The separator has no text but still takes an id and counts as an entry.
const MENUITEM PopupItems[] = {
    {TM_CONNECT, MIS_TEXT, 0, "~Connect"},
    {TM_INFO, MIS_TEXT, 0, "~Info"},
    {TM_SEPARATOR, MIS_SEPARATOR, 0, nullptr},
    {TM_ABOUT, MIS_TEXT, 0, "~About"},
};
const PRESPARAM MenuFont[] = {{PP_FONTNAMESIZE, "9.WarpSans", 0}};
const MENUTEMPLATE Popup = {TM_POPUP, 1, 850, PopupItems, COUNT(PopupItems), MenuFont, COUNT(MenuFont)};
const MENUTEMPLATE* const Menus[] = {&Popup};

// XPM data: width, height, number of colours and characters per pixel, then one line per colour
// and one per pixel row, here 1 + 3 + 16 strings. In "c c None" the first c is the pixel character
// and the second the key for a colour; None makes those pixels transparent.
const char* const Icon16[] = {
    "16 16 3 1",
    "a c #202020",
    "b c #3070C0",
    "c c None",
    "aaaaaaaaaaaaaaaa",
    "abbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbca",
    "aaaaaaaaaaaaaaaa",
};

const char* const Icon32[] = {
    "32 32 3 1",
    "a c #202020",
    "b c #3070C0",
    "c c None",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "acbbbcbbbcbbbcbbbcbbbcbbbcbbbcba",
    "abbbcbbbcbbbcbbbcbbbcbbbcbbbcbba",
    "abbcbbbcbbbcbbbcbbbcbbbcbbbcbbba",
    "abcbbbcbbbcbbbcbbbcbbbcbbbcbbbca",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
};

// It has no XPM header, so decoding must fail.
const char* const NotAnImage[] = {"this is not an image"};

// One icon in two sizes; the sizes repeat those in the XPM headers.
const POINTERIMAGE IconImages[] = {{16, 16, 4, Icon16}, {32, 32, 8, Icon32}};
const POINTERIMAGE BrokenImages[] = {{16, 16, 4, NotAnImage}};
const POINTERTEMPLATE IconTemplate = {TD_LISTS, IconImages, COUNT(IconImages)};
// Its own id keeps it away from the dialogs, whose frames ask for icons by their own ids.
const POINTERTEMPLATE BrokenIcon = {TP_BROKEN, BrokenImages, COUNT(BrokenImages)};
const POINTERTEMPLATE* const Pointers[] = {&IconTemplate, &BrokenIcon};

// TS_HELLO has 12 characters and so needs a buffer of 13. TS_EMPTY is an entry that exists, though
// loading it gives length 0 just as an unknown id does.
const STRINGENTRY Strings[] = {
    {TS_HELLO, "Hello, world"},
    {TS_EMPTY, ""},
    {TS_CP850, "Caf\x82"},
};

}  // namespace

// Being const, it is visible to other source files only if an extern declaration precedes it.
const RESOURCES AppResources = {
    Strings, COUNT(Strings), Dialogs, COUNT(Dialogs), Menus, COUNT(Menus), Pointers, COUNT(Pointers),
    AccelTables, COUNT(AccelTables),
};
