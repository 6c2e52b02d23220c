// SPDX-License-Identifier: GPL-2.0-or-later
// The string table: entries of the program's resources by id, copied into
// the caller's buffer. Needs no anchor block, since start-up failures are
// reported with texts from the table before there is one.
#include "window/layer.h"

#include <cstring>

using namespace pmqt;

// Copies at most bufferLength - 1 bytes and a NUL; answers the bytes copied.
// 0 when there is no such entry, the entry is empty or there is no room; the
// buffer then holds an empty text when it has room for one.
LONG WinLoadString(HAB, HMODULE module, ULONG id, LONG bufferLength, PSZ buffer) {
    if (buffer == nullptr || bufferLength <= 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    const STRINGENTRY* entry = nullptr;
    for (int i = 0; module == 0 && i < AppResources.stringCount; i++) {
        if (AppResources.strings[i].id == id && AppResources.strings[i].text != nullptr) {
            entry = &AppResources.strings[i];
            break;
        }
    }
    if (entry == nullptr) {
        SetError(PMERR_RESOURCE_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(entry->text);
    if (length > size_t(bufferLength - 1)) length = size_t(bufferLength - 1);
    std::memcpy(buffer, entry->text, length);
    buffer[length] = '\0';
    return LONG(length);
}
