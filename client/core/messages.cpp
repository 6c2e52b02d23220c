// SPDX-License-Identifier: GPL-2.0-or-later
// Loading catalogue entries and showing them in the error box.
#include "core/messages.h"

#include <cstdarg>
#include <cstdio>

// Text goes from the catalogue through LoadMessage into a caller's stack buffer and on to
// ErrorBox; only ReportMessage fills placeholders on the way.
HAB AppAnchor = NULLHANDLE;

char* LoadMessage(ULONG id, char* buffer) {
    if (WinLoadString(AppAnchor, 0, id, 2048, buffer) == 0) return nullptr;
    return buffer;
}

void ShowMessage(ULONG id) {
    char text[2048];
    // Without this, ErrorBox could read an uninitialised array.
    if (!LoadMessage(id, text)) text[0] = '\0';
    ErrorBox(text);
}

void ReportMessage(ULONG id, ...) {
    char format[2048];
    if (!LoadMessage(id, format)) return;
    char text[2048];
    va_list values;
    va_start(values, id);
    // The entry's placeholders must match the passed values in number and type, which the compiler
    // can't check.
    vsnprintf(text, sizeof text, format, values);
    va_end(values);
    ErrorBox(text);
}

void ErrorBox(const char* text) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}
