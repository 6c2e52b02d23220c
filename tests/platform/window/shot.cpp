// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshot of the layer's test dialogs for a person to look at: a window
// with two filled lists and the About-like dialog beside it, the text field
// and the form of entry fields and a check box, each saved as PNG into the
// folder given as the first argument. shot.sh runs it on Xvfb.
#include "windowtest.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Loads four test dialogs through Presentation Manager calls, fills three of them with sample
// content and saves a picture of each through Qt. Row puts three string pointers behind the
// RECORDCORE, so one block serves as the container's record and as the data its columns read.
// Columns gives out the offsets of those pointers and AddRow fills them, so both depend on the
// same layout. The message queue has to exist before the first dialog is loaded.
struct Row {
    RECORDCORE core;
    PSZ a, b, c;
};

void Columns(HWND list, const char* const titles[3]) {
    auto* f = static_cast<FIELDINFO*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(3), MPVOID)));
    size_t offsets[] = {offsetof(Row, a), offsetof(Row, b), offsetof(Row, c)};
    // Keeps the head of the chain of three column descriptions: the loop walks f to its end, but
    // the insert needs the start.
    FIELDINFO* first = f;
    for (int i = 0; i < 3 && f != nullptr; i++, f = f->pNextFieldInfo) {
        f->flData = CFA_STRING | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_LEFT;
        f->flTitle = CFA_LEFT;
        f->pTitleData = const_cast<char*>(titles[i]);
        // CFA_STRING makes the column read a string pointer at this offset from the start of the
        // record, so the RECORDCORE in front counts too.
        f->offStruct = ULONG(offsets[i]);
    }
    FIELDINFOINSERT insert = {sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 3};
    WinSendMsg(list, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert));
    CNRINFO info = {};
    info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES | CA_TITLESEPARATOR;
    // CMA_FLWINDOWATTR limits the change to the window attributes, so the zeros in the rest of
    // info are not applied.
    WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
}

void AddRow(HWND list, const char* a, const char* b, const char* c) {
    // The byte count covers only what follows the RECORDCORE: three pointers. A fourth field in
    // Row needs a larger count here.
    auto* row = static_cast<Row*>(PVOIDFROMMR(WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(3 * sizeof(PSZ)), MPFROMLONG(1))));
    if (row == nullptr) return;
    row->a = const_cast<PSZ>(a);
    row->b = const_cast<PSZ>(b);
    row->c = const_cast<PSZ>(c);
    RECORDINSERT insert = {sizeof(RECORDINSERT), reinterpret_cast<PRECORDCORE>(CMA_END), nullptr, TRUE, CMA_TOP, 1};
    WinSendMsg(list, CM_INSERTRECORD, MPFROMP(row), MPFROMP(&insert));
}

// Paints the widget into a pixmap instead of copying the screen, so overlapping windows do not
// spoil it. The size is printed even when saving fails.
bool Save(HWND hwnd, const QString& path) {
    QPixmap pixmap = WinWidget(hwnd)->grab();
    bool saved = pixmap.save(path);
    std::printf("%s %dx%d\n", qPrintable(path), pixmap.width(), pixmap.height());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    HAB hab = WinInitialize(0);
    if (hab == nullptr || WinCreateMsgQueue(hab, 0) == nullptr) return 1;
    HWND main = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, TD_LISTS, nullptr);
    if (main == NULLHANDLE) return 1;
    static const char* const servers[] = {"Host", "Map", "Users"};
    static const char* const players[] = {"User", "Frags", "Ping"};
    HWND serverList = WinWindowFromID(main, TC_SERVERS);
    HWND playerList = WinWindowFromID(main, TC_PLAYERS);
    Columns(serverList, servers);
    Columns(playerList, players);
    AddRow(serverList, "127.0.0.1:27910 Decoy Deathmatch", "q2dm1", "3/16");
    AddRow(serverList, "Caf\x82 Quake <b>II</b>", "base1", "0/8");
    AddRow(playerList, "Grunt", "12", "48");
    AddRow(playerList, "Ranger", "7", "999");
    AddRow(playerList, "Cr\x8Ame", "-1", "51");
    WinSendMsg(main, WM_SETICON, MPFROMP(WinLoadPointer(HWND_DESKTOP, 0, TD_LISTS)), MPVOID);
    HWND about = WinLoadDlg(HWND_DESKTOP, main, nullptr, 0, TD_ABOUT, nullptr);
    HWND text = WinLoadDlg(HWND_DESKTOP, main, nullptr, 0, TD_TEXT, nullptr);
    const char* info = "ip-address: 127.0.0.1\nhostname: Decoy Deathmatch\nmapname: q2dm1\nmaxclients: 16\n"
                       "a very long line that scrolls sideways instead of wrapping around: 0123456789 0123456789\n";
    IPT ipt = 0;
    // The buffer and its length must be set before MLM_IMPORT, which reads from it and inserts at
    // ipt, here 0, the start of the text.
    WinSendDlgItemMsg(text, TC_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(info), MPFROMLONG(strlen(info)));
    WinSendDlgItemMsg(text, TC_TEXT, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(strlen(info)));
    HWND form = WinLoadDlg(HWND_DESKTOP, main, nullptr, 0, TD_FORM, nullptr);
    WinSetWindowText(WinWindowFromID(form, TC_SECRET), "hunter2");
    WinSendDlgItemMsg(form, TC_CHECK, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    // Side by side on the screen, rather than where their templates put them.
    WinWidget(about)->move(WinWidget(main)->x() + WinWidget(main)->width() + 40, 40);
    WinWidget(text)->move(WinWidget(main)->x() + WinWidget(main)->width() + 40, 300);
    WinWidget(form)->move(WinWidget(main)->x(), WinWidget(main)->y() + WinWidget(main)->height() + 60);
    WinPumpUntil(nullptr, nullptr, 500);
    // The chain stops at the first picture that cannot be written: later ones are not tried and
    // the exit code is 1.
    bool ok = Save(main, folder + "/lists.png") && Save(about, folder + "/about.png") &&
              Save(text, folder + "/text.png") && Save(form, folder + "/form.png");
    // Stays on screen a while when asked, for a grab of the whole display.
    if (argc > 2) WinPumpUntil(nullptr, nullptr, atoi(argv[2]));
    WinTerminate(hab);
    return ok ? 0 : 1;
}
