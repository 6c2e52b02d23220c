// SPDX-License-Identifier: GPL-2.0-or-later
// The user's files beside the profiles. See userfile.h.
#include "core/userfile.h"

#include "core/messages.h"
#include "window/profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Builds a path in the user's brisvue folder and replaces the file there whole, funnelling each
// failure into one message box.
bool UserFilePath(const char* name, char* path, size_t size) {
    ULONG length = PrfUserFolder("brisvue", path, (ULONG)size);
    // The strict bound leaves a byte for the NUL: with size 4096, length plus name may reach 4095.
    if (length == 0 || length + strlen(name) >= size) return false;
    memcpy(path + length, name, strlen(name) + 1);
    return true;
}

bool WriteUserFile(const char* name, char* text, size_t length, ULONG message) {
    char path[4096];
    bool havePath = UserFilePath(name, path, sizeof path);
    const char* reason = !havePath ? "no folder of the user's" : nullptr;
    if (text && havePath) {
        bool written = PrfWriteFileWhole(path, text, (ULONG)length);
        // Saved before free, which may change errno.
        int error = errno;
        free(text);
        if (written) return true;
        reason = strerror(error);
    } else {
        // Null here when memory ran out; free accepts that.
        free(text);
        if (havePath) reason = strerror(ENOMEM);
    }
    ReportMessage(message, havePath ? path : name, reason);
    return false;
}
