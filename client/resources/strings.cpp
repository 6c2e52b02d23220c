// SPDX-License-Identifier: GPL-2.0-or-later
// brisvue's message catalogue: the string table, in code page 850. Every
// entry must fit the resource's one-byte length (255 bytes with its NUL);
// the build refuses a longer one.
#include "resources/ids.h"
#include "resources/resources.h"

#include <string_view>

namespace {

// Supplies the program's message texts, each paired with an id from ids.h, and hands them out as a
// pointer and a count that AppResources collects. Texts with % fields are printf formats, so field
// order and type must agree with the caller: MSG_ADDSERVER_MANY gets a host string, an int and an
// address string, in that order. Some entries are fragments: the MSG_LINK_ reasons start in lower
// case without a full stop because MSG_LINK_REFUSED puts them before its own. Entries are not
// sorted by id (MSG_CONFIG_ERROR_WHERE, 27, precedes MSG_NO_GAME_PATH, 26), so a search must not
// assume ascending order.
constexpr STRINGENTRY Strings[] = {
    {MSG_INIT_FAILED, "WinInitialize() failed!"},
    {MSG_QUEUE_FAILED, "WinCreateMsgQueue() failed!"},
    {MSG_NO_MAIN_WINDOW, "Could Not Create Main Window"},
    {MSG_CONFIG_ERROR, "Config Error(line %lu): %s"},
    {MSG_CONFIG_NOT_FOUND, "Error: config '%s' not found"},
    {MSG_MISSING_PARAMETER, "Missing parameter"},
    {MSG_ILLEGAL_COMMAND, "Illegal command"},
    {MSG_MISSING_PORT, "Missing port"},
    {MSG_MISSING_NETWORK, "Missing network"},
    {MSG_THREAD_FAILED, "DosCreateThread() error: return code = %u"},
    {MSG_KILL_FAILED, "DosKillThread() error."},
    {MSG_EXEC_FAILED, "DosExecPgm error: return code = %u"},
    {MSG_SOCKET_FAILED, "socket() error: %d"},
    {MSG_BIND_FAILED, "bind() error: %d"},
    {MSG_BROADCAST_FAILED, "setsockopt(SO_BROADCAST) error: %d"},
    {MSG_BAD_HOST, "Bad host lookup."},
    {MSG_NO_ABOUT_WINDOW, "Could Not Create About Window"},
    {MSG_NO_INFO_WINDOW, "Could Not Create Full Info Window"},
    {MSG_NO_RECORD_MEMORY, "Don't allocate memory for a container record. ErrId=%d"},
    {MSG_BAD_PORT, "Bad port"},
    {MSG_BAD_VALUE, "Bad value"},
    {MSG_CONFIG_NOT_FOUND_NOR, " (nor '%s')"},
    {MSG_CONFIG_ERROR_WHERE, " '%s' in '%s'"},
    {MSG_NO_GAME_PATH, "No game to start: no q2pro, quake2 or yquake2 on the PATH; set Quake2Fullpath in brisvue.cfg to the path of the Quake II program."},
    {MSG_PASSWORD_PROMPT, "The server %s asks for a password to play:"},
    {MSG_PASSWORD_EMPTY, "Type the password, or choose Cancel."},
    {MSG_PASSWORD_TOO_LONG, "Too long: a password has at most %d characters."},
    {MSG_PASSWORD_CONTROL, "A control character can't be given to the game."},
    {MSG_PASSWORD_BLANK, "A blank can't be given to the game: it splits its command line at blanks."},
    {MSG_PASSWORD_SEMICOLON, "A semicolon can't be given to the game: it runs what follows as a command."},
    {MSG_PASSWORD_QUOTE, "A double quote can't be given to the game: its command line has no escape."},
    {MSG_PASSWORD_NOT_ASCII, "Only ASCII letters, digits and signs can be given to the game."},
    {MSG_NO_PASSWORD_WINDOW, "Could Not Create Password Window"},
    {MSG_PASSWORD_SERVER_GONE, "The server is no longer selected: the game was not started."},
    {MSG_CLIPBOARD_FAILED, "The address could not be put on the clipboard."},
    {MSG_ADDSERVER_BAD_LINE, "Type a host name or an address, and a port after a colon if it is not 27910."},
    {MSG_ADDSERVER_BAD_PORT, "The port must be a number from 1 to 65535."},
    {MSG_ADDSERVER_LONG, "A host name has at most 253 characters."},
    {MSG_ADDSERVER_NOT_FOUND, "The host %s can't be found."},
    {MSG_ADDSERVER_REFUSED, "%s can't be a game server (%s)."},
    {MSG_ADDSERVER_LOOKING, "Looking up %s..."},
    {MSG_NO_ADDSERVER_WINDOW, "Could Not Create Add Server Window"},
    {MSG_FAVOURITES_NOT_WRITTEN, "The favourites could not be written to %s (%s): the file is kept as it was."},
    {MSG_FAVOURITES_REFUSED, "Favourites: %s"},
    {MSG_FAVOURITES_NOT_READ, "Favourites: %s can't be read (%s)."},
    {MSG_REDIAL_QUESTION, "%s is full (%d of %d players). Redial: brisvue asks it every 3 seconds and starts the game when a place is free."},
    {MSG_REDIAL_WAITING, "Waiting for a place on %s (%d of %d)"},
    {MSG_REDIAL_FREE, "A place is free on %s: starting the game"},
    {MSG_REDIAL_SILENT, "Redial of %s ended: it has not answered for 30 seconds"},
    {MSG_REDIAL_PASSWORD, "Redial of %s ended: it asks for a password now"},
    {MSG_REDIAL_CANT_SAY, "Redial of %s ended: it no longer says how many players it takes"},
    {MSG_REDIAL_STOP_FIRST, "brisvue is redialing %s. Stop that and redial %s?"},
    {MSG_NO_REDIAL_WINDOW, "Could Not Create Redial Window"},
    {MSG_SPECTATOR_PROMPT, "The server %s asks for a password to watch:"},
    {MSG_REDIAL_STOPPED, "Redial of %s stopped"},
    {MSG_FAVOURITES_NOT_A_FILE, "Favourites: %s is %s, not a file: it is not read."},
    {MSG_RCON_PROMPT, "The rcon password of %s:"},
    {MSG_RCON_PASSWORD_EMPTY, "Type the password, or choose Cancel."},
    {MSG_RCON_PASSWORD_TOO_LONG, "Too long: a password has at most %d characters."},
    {MSG_RCON_PASSWORD_CONTROL, "A control character can't be sent in the rcon request."},
    {MSG_RCON_PASSWORD_QUOTE, "A double quote can't be sent: the password goes in double quotes."},
    {MSG_RCON_PASSWORD_NOT_ASCII, "Only ASCII letters, digits, blanks and signs can be sent."},
    {MSG_RCON_NO_ANSWER, "No answer from %s (a wrong password may go unanswered on servers that limit rcon tries)"},
    {MSG_RCON_CUT, "[Output cut: more than 2,000 lines or 1 MiB for one command.]"},
    {MSG_RCON_REFUSED_AGAIN, "The server refused the password: type it again."},
    {MSG_RCON_NOT_SENT, "The command could not be sent to %s."},
    {MSG_RCON_TOO_LONG, "Not sent: a command has at most %d characters, and %d may wait."},
    {MSG_RCON_TITLE, "RCon %s (%s)"},
    {MSG_NO_RCON_WINDOW, "Could Not Create RCon Window"},
    {MSG_RCON_NO_SOCKET, "No more RCon windows can be opened: close one first."},
    {MSG_SECOND_GAME, "A game started by brisvue is still running. Start another?"},
    {MSG_COMMAND_LINE_LONG, "The game was not started: its command line (the program, Quake2Arguments, the password and the server's address) would be longer than %u bytes."},
    {MSG_STARTED_GAME, "Started %s on %s"},
    {MSG_ADDSERVER_MANY, "%s has %d addresses; its first, %s, is the one kept. Choose OK to add it."},
    {MSG_FAVOURITES_FULL, "There are %d favourites already, as many as the file keeps."},
    {MSG_ADDSERVER_BAD_IPV6,
     "Type an IPv6 address whole, without a zone, in brackets when a port follows: [2001:db8::7]:27911."},
    {MSG_LINK_REFUSED, "The link %s can't be opened: %s."},
    {MSG_LINK_OTHER_SCHEME, "it is not a quake2:// link"},
    {MSG_LINK_BAD_BYTE, "it holds a blank, a control character or a character outside ASCII"},
    {MSG_LINK_NO_HOST, "it names no server"},
    {MSG_LINK_USER, "a server's link names no user or password"},
    {MSG_LINK_PATH, "a server's link has nothing after the server but a /"},
    {MSG_LINK_BAD_HOST, "its server is neither a host name nor an address"},
    {MSG_LINK_LONG_HOST, "a host name has at most 253 characters"},
    {MSG_LINK_BAD_PORT, "the port must be a number from 1 to 65535"},
    {MSG_LINK_TOO_LONG, "a link has at most 1000 characters"},
    {MSG_LINK_NOT_FOUND, "the host can't be found"},
    {MSG_LINK_NOT_SERVER, "it can't be a game server (%s)"},
    {MSG_LINK_JOIN, "Join %s?"},
    {MSG_LINK_TITLE, "quake2:// link"},
    {MSG_FRIENDS_NOT_WRITTEN, "The friends could not be written to %s (%s): the file is kept as it was."},
    {MSG_FRIENDS_NOT_READ, "friends file %s can't be read (%s)"},
    {MSG_NO_FRIENDS_WINDOW, "The Friends window could not be opened."},
};

// Evaluated by the compiler through the static_assert below, which is why Strings is constexpr and
// why nothing in here may need run time. The bound also matters to readers of the table: the Add
// Server dialog loads its formats into 260-byte buffers, which hold the longest entry this
// accepts.
constexpr bool EntriesFit() {
    // The range comes from the array's own type, so a new entry is checked without a count to keep
    // up to date. The length runs up to the first NUL and counts bytes, not characters; the added
    // 1 is for that NUL. A text of 254 bytes gives 255 and passes, one of 255 gives 256 and ends
    // the loop with false.
    for (const STRINGENTRY& entry : Strings)
        if (std::string_view(entry.text).size() + 1 > 255) return false;
    // Reached only when no entry was too long; an empty text counts as 1 and passes. Length is all
    // that is looked at, so keeping ids unique and % fields in step with their callers is up to
    // whoever edits the table.
    return true;
}
// Has to follow the function's body, since a constexpr function can't be evaluated before it is
// defined. The message doesn't say which entry failed: look at the one last added or lengthened.
static_assert(EntriesFit(), "a string-table entry is longer than 255 bytes with its NUL");

}  // namespace

// A const at namespace scope is private to its file by default; the extern declaration in
// resources.h is what lets resources.cpp link to this one, so that include must stay. The address
// is a compile-time constant, set before any run-time initialisation, so AppResources can copy it
// whatever order the files are initialised in.
const STRINGENTRY* const AppStrings = Strings;
// Taken from the array Strings, not from AppStrings: the pointer has lost the length, and sizeof
// on it would give the size of a pointer. With entries of 16 bytes, for example, a table of 48
// bytes counts 48 / 16 = 3. The count follows the table by itself when entries are added or
// removed.
const int AppStringCount = sizeof(Strings) / sizeof(Strings[0]);
