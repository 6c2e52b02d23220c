// SPDX-License-Identifier: GPL-2.0-or-later
// The user's settings: the platform's profile calls over INI files, and the
// one place that knows the user's configuration folder. The window places,
// the configuration search and what else keeps the user's state use these.
#pragma once

#include "window/pmwin.h"

typedef struct HINI_s* HINI;

// The user's configuration folder of the program named app, with its
// trailing slash: "$XDG_CONFIG_HOME/app/" when that variable holds an
// absolute path, else "$HOME/.config/app/", else the account's home folder
// from the password database. Writes it NUL-terminated into buffer and
// answers its length; 0 (buffer untouched) when there is no such folder,
// when app is empty, ".", ".." or holds a slash, or when the text would not
// fit: a cut path could name another folder. The folder is not made here.
// Any thread.
ULONG PrfUserFolder(PCSZ app, PSZ buffer, ULONG size);

// Opens the INI file at the absolute path file (it need not exist yet: it
// is made, with its folder, at the first write). A file that is not a
// regular file (a FIFO, a device, a folder) is neither read nor written:
// standard error says why and the answer is NULLHANDLE. A damaged file (not
// INI text, a NUL or control byte, over 1 MiB) reads as empty, standard
// error says so, and the next write replaces it whole. Any thread.
HINI PrfOpenProfile(HAB hab, PCSZ file);
BOOL PrfCloseProfile(HINI hini);

// The value of key in the group app, copied NUL-terminated into buffer (cut
// at its size); without that key, the default (when not null). Answers the
// bytes copied with the NUL, 0 when nothing was. A null key gives the
// group's keys, a null app the groups' names, each NUL-terminated, the list
// ending with one more NUL. Values are read with blanks and tabs trimmed.
ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ defaultText, PVOID buffer, ULONG size);

// Sets key in the group app to text; a null text removes the key, a null key
// removes the whole group. A new key goes after the group's others, a new
// group after the others. Each call reaches the disk whole or not at all: a
// temporary file in the same folder, written, flushed, then renamed over the
// old one. FALSE (the file as it was) when the names or the text can't be
// kept in INI text (line breaks or control bytes, "=" in a key, "]" in a
// group, blanks at either end of a name), when the file would pass 1 MiB or
// when the write fails.
BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ text);

// Replaces the file at the absolute path file by length bytes of text, by
// the same rule as a profile's write: a temporary file in the same folder,
// written, flushed, then renamed over the old one (a link is followed), the
// folder made when missing. FALSE with errno saying why when it was not
// written, the old file as it was; a file that is not a regular file is
// never replaced. For the other files of the user's folder. Any thread.
BOOL PrfWriteFileWhole(PCSZ file, const char* text, ULONG length);

// Reads the file at the absolute path file whole, at most limit bytes of it,
// into a block of the heap that becomes the caller's (free it with free): a
// NUL follows its *length bytes. With more not null, *more says whether the
// file held more than limit bytes, of which *text then holds the first
// limit; with a null more, a larger file is not read (errno EFBIG). It never
// waits on the file: one that is not a regular file (a FIFO, a device, a
// folder) is not read, errno EINVAL (EISDIR for a folder), and standard
// error says why. FALSE (*text null, *length 0) with errno saying why when
// nothing was read: ENOENT, with nothing said, when there is no file; any
// other failure is said on standard error. The reader of the user's other
// files beside PrfWriteFileWhole. Any thread.
BOOL PrfReadFileWhole(PCSZ file, ULONG limit, char** text, ULONG* length, BOOL* more);

// The layer's own: what stands at the path when it is no regular file, in
// words ("a FIFO", "a device", "a socket", "a folder"), for saying why
// PrfReadFileWhole refused it; null for a regular file, a missing one or
// one that can't be looked at. Any thread.
const char* PrfFileKind(PCSZ file);
