// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the game on a server: which program, in which folder,
// the argument block, the library path and the one error box of a failed
// start.
#include "ui/launcher.h"

#include "core/config.h"
#include "core/messages.h"
#include "protocol/protocol.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const size_t ArgumentBlockSize = 1024;
const size_t FailNameSize = 260;
const size_t GamePathSize = 4096;

// The Quake II programs looked for on the PATH when no Quake2Fullpath is
// set, the most used first.
const char* const PathGames[] = {"q2pro", "quake2", "yquake2"};

// The address the game is told to join: dotted, with the port when it is
// not the one the game joins by default (without it a server on another
// port could never be joined); an IPv6 one always as "[v6]:port", the
// form q2pro reads.
void JoinAddress(const ServerAddress& server, char* out, size_t size) {
    unsigned port = ntohs(server.port);
    if (server.family == ADDRESS_IPV6 || (port != 0 && port != DEFAULT_GAME_PORT))
        FormatServerAddress(server, out, size);
    else FormatServerHost(server, out, size);
}

bool IsProgram(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

// The first of PathGames that a folder of PATH holds as a program, written
// into out as that folder, a slash and the name (an empty folder of PATH
// stands for the current one, as for the shell). False when there is none.
bool FindGameOnPath(char* out, size_t size) {
    const char* path = getenv("PATH");
    if (!path) return false;
    for (const char* name : PathGames) {
        for (const char* folder = path;;) {
            const char* end = strchrnul(folder, ':');
            int length = (int)(end - folder);
            int written = length ? snprintf(out, size, "%.*s/%s", length, folder, name)
                                 : snprintf(out, size, "./%s", name);
            if (written > 0 && (size_t)written < size && IsProgram(out)) return true;
            if (!*end) break;
            folder = end + 1;
        }
    }
    out[0] = '\0';
    return false;
}

// The folder the game starts in: its own, symbolic links resolved, so that
// a game that looks for its data beside itself finds it. False when the
// program's real path can't be found; the start then tells why. out holds
// PATH_MAX bytes.
bool GameFolder(const char* program, char* out) {
    if (!realpath(program, out)) return false;
    char* slash = strrchr(out, '/');  // there is one: the real path is absolute
    slash[slash == out ? 1 : 0] = '\0';
    return true;
}

// Lays out the program, NUL, the command line, NUL, NUL in block (zeroed,
// size bytes). False, with the block left empty, when it would not hold it
// all: a cut command line would join the wrong server or none.
bool BuildArgumentBlock(char* block, size_t size, const char* program, const char* address, const char* password) {
    memset(block, 0, size);
    const char* arguments = GameArguments ? GameArguments : "";
    const char* setPassword = password ? " +set password " : "";
    if (!password) password = "";
    size_t programLength = strlen(program);
    size_t lineLength =
        strlen(arguments) + strlen(setPassword) + strlen(password) + strlen(" +connect ") + strlen(address);
    if (programLength + 1 + lineLength + 2 > size) return false;
    memcpy(block, program, programLength);
    snprintf(block + programLength + 1, size - programLength - 1, "%s%s%s +connect %s", arguments, setPassword,
             password, address);
    return true;
}

}  // namespace

bool GameToStart() {
    char foundGame[GamePathSize];
    return GamePath || FindGameOnPath(foundGame, sizeof foundGame);
}

// Without a game, configured or on the PATH, the user is told which setting
// is missing.
void LaunchGame(const GAMESTART& start) {
    char address[DATAGRAM_TEXT_LIMIT + 8];
    JoinAddress(start.server, address, sizeof address);
    const char* password = start.password;
    char foundGame[GamePathSize];
    const char* program = GamePath;
    if (!program && FindGameOnPath(foundGame, sizeof foundGame)) program = foundGame;
    if (!program) {
        ShowMessage(MSG_NO_GAME_PATH);
        return;
    }
    char folder[PATH_MAX];
    bool inFolder = GameFolder(program, folder);

    char argumentBlock[ArgumentBlockSize];
    char failName[FailNameSize];
    RESULTCODES results;
    memset(failName, 0, sizeof failName);
    memset(&results, 0, sizeof results);
    if (!BuildArgumentBlock(argumentBlock, sizeof argumentBlock, program, address, password)) return;

    if (GameLibPath) DosSetExtLIBPATH(GameLibPath, END_LIBPATH);  // a failure is not shown; the start goes on
    APIRET rc = DosExecPgm(failName, sizeof failName, EXEC_ASYNC, argumentBlock, nullptr, &results, program,
                           inFolder ? folder : nullptr);
    explicit_bzero(argumentBlock, sizeof argumentBlock);  // it held the password, if there was one
    if (rc == NO_ERROR) return;

    // The module name DosExecPgm left in failName is not shown.
    ReportMessage(MSG_EXEC_FAILED, (unsigned)rc);
}
