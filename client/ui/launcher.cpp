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

// The game brisvue started last, by its process id, until its reaper has
// reaped it (0: none), and its program's file name for the status line.
PID StartedGame = 0;
char StartedName[FailNameSize] = "";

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
// size bytes). False, with the block left empty and the limit said in a
// box, when it would not hold it all: a cut command line would join the
// wrong server or none.
bool BuildArgumentBlock(char* block, size_t size, const char* program, const char* address, const GAMESTART& start) {
    memset(block, 0, size);
    const char* arguments = GameArguments ? GameArguments : "";
    const char* setPassword = start.password ? " +set password " : "";
    const char* password = start.password ? start.password : "";
    // A spectator without a password to watch with says 1: the game then
    // joins as a spectator of a server that asks none.
    const char* setSpectator = start.spectate ? " +set spectator " : "";
    const char* spectator = !start.spectate ? "" : start.spectator ? start.spectator : "1";
    size_t programLength = strlen(program);
    size_t lineLength = strlen(arguments) + strlen(setPassword) + strlen(password) + strlen(setSpectator) +
                        strlen(spectator) + strlen(" +connect ") + strlen(address);
    if (programLength + 1 + lineLength + 2 > size) {
        ReportMessage(MSG_COMMAND_LINE_LONG, (unsigned)(size - 3));
        return false;
    }
    memcpy(block, program, programLength);
    snprintf(block + programLength + 1, size - programLength - 1, "%s%s%s%s%s +connect %s", arguments, setPassword,
             password, setSpectator, spectator, address);
    return true;
}

// The file name of program, without its folders.
const char* ProgramName(const char* program) {
    const char* slash = strrchr(program, '/');
    return slash ? slash + 1 : program;
}

}  // namespace

bool GameToStart() {
    char foundGame[GamePathSize];
    return GamePath || FindGameOnPath(foundGame, sizeof foundGame);
}

bool GameRunning() {
    if (StartedGame == 0) return false;
    RESULTCODES results;
    PID ended = 0;
    if (DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &results, &ended, StartedGame) == ERROR_CHILD_NOT_COMPLETE)
        return true;
    StartedGame = 0;  // reaped: no look at a pid the system may give again
    return false;
}

bool AskSecondGame(HWND owner) {
    if (!GameRunning()) return true;
    char text[260];
    if (!LoadMessage(MSG_SECOND_GAME, text)) return true;
    return WinMessageBox(HWND_DESKTOP, owner, text, "Connect", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_YES;
}

const char* StartedGameName() { return StartedName; }

// Without a game, configured or on the PATH, the user is told which setting
// is missing.
bool LaunchGame(const GAMESTART& start) {
    char address[DATAGRAM_TEXT_LIMIT + 8];
    JoinAddress(start.server, address, sizeof address);
    char foundGame[GamePathSize];
    const char* program = GamePath;
    if (!program && FindGameOnPath(foundGame, sizeof foundGame)) program = foundGame;
    if (!program) {
        ShowMessage(MSG_NO_GAME_PATH);
        return false;
    }
    char folder[PATH_MAX];
    bool inFolder = GameFolder(program, folder);

    char argumentBlock[ArgumentBlockSize];
    char failName[FailNameSize];
    RESULTCODES results;
    memset(failName, 0, sizeof failName);
    memset(&results, 0, sizeof results);
    if (!BuildArgumentBlock(argumentBlock, sizeof argumentBlock, program, address, start)) return false;

    if (GameLibPath) DosSetExtLIBPATH(GameLibPath, END_LIBPATH);  // a failure is not shown; the start goes on
    APIRET rc = DosExecPgm(failName, sizeof failName, EXEC_ASYNC, argumentBlock, nullptr, &results, program,
                           inFolder ? folder : nullptr);
    explicit_bzero(argumentBlock, sizeof argumentBlock);  // it held the passwords, if there were any
    if (rc == NO_ERROR) {
        StartedGame = (PID)results.codeTerminate;
        snprintf(StartedName, sizeof StartedName, "%s", ProgramName(program));
        return true;
    }

    // The module name DosExecPgm left in failName is not shown.
    ReportMessage(MSG_EXEC_FAILED, (unsigned)rc);
    return false;
}
