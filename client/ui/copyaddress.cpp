// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address: the selected server's "a.b.c.d:port" on the clipboard, to be
// given to a friend or to another program.
#include "ui/copyaddress.h"

#include "core/messages.h"
#include "core/servertable.h"
#include "resources/ids.h"
#include "ui/lists.h"

#include <cstdio>

bool ServerAddressText(const ServerRecord* server, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    if (!server) return false;
    FormatServerAddress(server->address, out, size);
    return true;
}

void CopySelectedAddress() {
    char address[ServerAddressTextSize];
    if (!ServerAddressText(SelectedRecord(), address, sizeof address)) return;
    if (!WinOpenClipbrd(AppAnchor)) {
        ShowMessage(MSG_CLIPBOARD_FAILED);
        return;
    }
    // The clipboard copies the text: the buffer stays ours.
    bool copied = WinEmptyClipbrd(AppAnchor) &&
                  WinSetClipbrdData(AppAnchor, (ULONG)(uintptr_t)address, CF_TEXT, CFI_POINTER);
    WinCloseClipbrd(AppAnchor);
    if (!copied) ShowMessage(MSG_CLIPBOARD_FAILED);
}
