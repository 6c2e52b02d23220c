// SPDX-License-Identifier: GPL-2.0-or-later
// Copy Address: a server's "a.b.c.d:port" on the clipboard.
#include "ui/copyaddress.h"

#include "core/messages.h"
#include "core/servertable.h"
#include "resources/ids.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Puts text on the clipboard; the clipboard copies it, the buffer stays
// the caller's.
void CopyText(const char* text) {
    if (!WinOpenClipbrd(AppAnchor)) {
        ShowMessage(MSG_CLIPBOARD_FAILED);
        return;
    }
    // Data is set only once the old contents are emptied; a failure of either step leaves copied
    // false and ends in the same message.
    bool copied = WinEmptyClipbrd(AppAnchor) &&
                  WinSetClipbrdData(AppAnchor, (ULONG)(uintptr_t)text, CF_TEXT, CFI_POINTER);
    // Closed before any error box, so the clipboard isn't held open while the box is up.
    WinCloseClipbrd(AppAnchor);
    if (!copied) ShowMessage(MSG_CLIPBOARD_FAILED);
}

}  // namespace

void CopyServerAddress(const ServerRecord* server) {
    if (!server) return;
    char address[SERVER_ADDRESS_TEXT_SIZE];
    FormatServerAddress(server->address, address, sizeof address);
    CopyText(address);
}

void CopyRowTexts(const char* const* texts, int count) {
    if (!texts || count <= 0) return;
    // One byte for the terminator, then each text's length plus one for a tab. "ab", null, "c"
    // give 1+3+1+2 = 7, one more than the six bytes written, as no tab follows the last text.
    size_t size = 1;
    for (int i = 0; i < count; i++) size += (texts[i] ? strlen(texts[i]) : 0) + 1;
    char* line = (char*)malloc(size);
    if (!line) {
        ShowMessage(MSG_CLIPBOARD_FAILED);
        return;
    }
    size_t used = 0;
    for (int i = 0; i < count; i++) {
        if (i > 0) line[used++] = '\t';
        // A null text still has its tab, so later columns keep their place.
        const char* text = texts[i] ? texts[i] : "";
        size_t length = strlen(text);
        memcpy(line + used, text, length);
        used += length;
    }
    line[used] = '\0';
    CopyText(line);
    free(line);
}
