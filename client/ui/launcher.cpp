// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the game on the selected server: the argument block, the library
// path and the one error box of a failed start.
#include "ui/launcher.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/protocol.h"
#include "core/servertable.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"
#include "ui/lists.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const size_t ArgumentBlockSize = 1024;
const size_t FailNameSize = 260;

// The address the game is told to join: the reply's own address, with the
// port when it is not the one the game joins by default (without it a
// server on another port could never be joined, only the one on 27910).
void FormatServerAddress(const char* address, unsigned short port, char* out, size_t size) {
    if (port != 0 && port != DEFAULT_GAME_PORT)
        snprintf(out, size, "%s:%u", address, (unsigned)port);
    else
        snprintf(out, size, "%s", address);
}

// The address text of the selected server, written into out; false when no
// row is selected or its server has no address.
bool SelectedServerAddress(char* out, size_t size) {
    int32_t index = SelectedServer();
    if (index == INT_MAX) return false;
    ServerRecord* server = ServerTable.At(index);
    if (!server || !server->info) return false;
    InfoPair* address = server->info->At(0);
    if (!address || !address->value) return false;
    FormatServerAddress(address->value, server->port, out, size);
    return true;
}

// Lays out the program, NUL, the command line, NUL, NUL in block (zeroed,
// size bytes). False, with the block left empty, when it would not hold it
// all: a cut command line would join the wrong server or none.
bool BuildArgumentBlock(char* block, size_t size, const char* address, const char* password) {
    memset(block, 0, size);
    const char* arguments = GameArguments ? GameArguments : "";
    const char* setPassword = password ? " +set password " : "";
    if (!password) password = "";
    size_t programLength = strlen(GamePath);
    size_t lineLength =
        strlen(arguments) + strlen(setPassword) + strlen(password) + strlen(" +connect ") + strlen(address);
    if (programLength + 1 + lineLength + 2 > size) return false;
    memcpy(block, GamePath, programLength);
    snprintf(block + programLength + 1, size - programLength - 1, "%s%s%s +connect %s", arguments, setPassword,
             password, address);
    return true;
}

}  // namespace

// With nothing selected there is nothing to join, and nothing is shown;
// without a game the user is told which setting is missing.
void LaunchGame(const char* password) {
    char address[DATAGRAM_TEXT_LIMIT + 8];
    if (!SelectedServerAddress(address, sizeof address)) return;
    if (!GamePath) {
        ShowMessage(MSG_NO_GAME_PATH);
        return;
    }

    char argumentBlock[ArgumentBlockSize];
    char failName[FailNameSize];
    RESULTCODES results;
    memset(failName, 0, sizeof failName);
    memset(&results, 0, sizeof results);
    if (!BuildArgumentBlock(argumentBlock, sizeof argumentBlock, address, password)) return;

    if (GameLibPath) DosSetExtLIBPATH(GameLibPath, END_LIBPATH);  // a failure is not shown; the start goes on
    APIRET rc = DosExecPgm(failName, sizeof failName, EXEC_ASYNC, argumentBlock, nullptr, &results, GamePath);
    explicit_bzero(argumentBlock, sizeof argumentBlock);  // it held the password, if there was one
    if (rc == NO_ERROR) return;

    // The module name DosExecPgm left in failName is not shown: the buffer
    // takes the message template instead.
    if (!LoadMessage(MSG_EXEC_FAILED, failName)) return;
    snprintf(argumentBlock, sizeof argumentBlock, failName, (unsigned)rc);
    ErrorBox(argumentBlock);
}
