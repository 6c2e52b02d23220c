// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address: a server's "a.b.c.d:port" on the clipboard.
#include "ui/copyaddress.h"

#include "core/messages.h"
#include "core/servertable.h"
#include "resources/ids.h"

#include <cstdio>

void CopyServerAddress(const ServerRecord* server) {
    if (!server) return;
    char address[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(server->address, address, sizeof address);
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
