// SPDX-License-Identifier: GPL-2.0-or-later
// Full Info: the "key: value" lines of one server, "ip-address" first and
// then the variables in the order of its reply; after them its rules in
// words (deathmatch flags, password, time and frag limits).
#include "ui/fullinfo.h"

#include "core/messages.h"
#include "core/rules.h"
#include "core/servertable.h"
#include "resources/ids.h"

#include <cstdio>
#include <cstring>

namespace {

const int LineBuffer = 2048;

// Formats "key: value\n" into line. A line too long for the buffer is cut
// to fit and still ends with its line feed. Its length without the NUL.
ULONG FormatInfoLine(char* line, const InfoPair* pair) {
    int wanted = snprintf(line, LineBuffer, "%s: %s\n", pair->key ? pair->key : "", pair->value ? pair->value : "");
    if (wanted < 0) {
        line[0] = '\0';
        return 0;
    }
    if (wanted >= LineBuffer) {
        line[LineBuffer - 2] = '\n';
        return LineBuffer - 1;
    }
    return (ULONG)wanted;
}

// Puts one line at the insertion point, which the import moves past it.
void ImportLine(HWND dialog, IPT* insertion, char* line, ULONG length) {
    WinSendDlgItemMsg(dialog, IDC_INFOTEXT, MLM_SETIMPORTEXPORT, MPFROMP(line), MPFROMLONG(length));
    WinSendDlgItemMsg(dialog, IDC_INFOTEXT, MLM_IMPORT, MPFROMP(insertion), MPFROMLONG(length));
}

// The window keeps its size and place from one opening to the next.
PCSZ const PlacesApp = "brisvue";
PCSZ const PlacesKey = "FullInfo";

}  // namespace

void ShowFullInfo(HWND owner, const ServerRecord* server) {
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, FullInfoDlgProc, 0, IDD_FULLINFO, nullptr);
    if (!dialog) {
        ShowMessage(MSG_NO_INFO_WINDOW);
        return;
    }

    WinSendDlgItemMsg(dialog, IDC_INFOTEXT, MLM_DISABLEREFRESH, MPVOID, MPVOID);
    WinSendDlgItemMsg(dialog, IDC_INFOTEXT, MLM_FORMAT, MPFROMLONG(MLFIE_NOTRANS), MPVOID);

    // The lines go in first to last, each after the one before: the field's
    // own cursor stays at the start, so its top is what shows.
    // Read before the dialog's loop runs: a refresh meanwhile may replace
    // the record.
    if (server && server->info) {
        char line[LineBuffer];
        IPT insertion = 0;
        for (int32_t i = 0; i < server->info->Count(); i++) {
            const InfoPair* pair = server->info->At(i);
            if (!pair) continue;
            ULONG length = FormatInfoLine(line, pair);
            ImportLine(dialog, &insertion, line, length);
        }
        char rules[RULES_TEXT_SIZE];
        size_t length = FormatRules(rules, sizeof rules, server->info);
        if (length) ImportLine(dialog, &insertion, rules, (ULONG)length);
    }

    WinSendDlgItemMsg(dialog, IDC_INFOTEXT, MLM_ENABLEREFRESH, MPVOID, MPVOID);
    WinProcessDlg(dialog);
    WinDestroyWindow(dialog);
}

MRESULT FullInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        WinRestoreWindowPos(PlacesApp, PlacesKey, hwnd);
        return MRFROMLONG(0);
    case WM_SAVEAPPLICATION:
        WinStoreWindowPos(PlacesApp, PlacesKey, hwnd);
        return MRFROMLONG(0);
    case WM_COMMAND:
        WinDismissDlg(hwnd, 1);
        return MRFROMLONG(0);
    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
