// SPDX-License-Identifier: GPL-2.0-or-later
// brisvue's entry: answers --help and --version on the terminal; hands a
// quake2:// link (or a plain start) to the brisvue that runs already for
// this user and display; otherwise finds its own path and runs the
// program, with the link it was given.
#include "core/oneinstance.h"
#include "kernel/doscalls.h"
#include "resources/ids.h"
#include "ui/maindlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Adjacent literals join into one string, written as it stands by fputs, which adds no newline of
// its own, so the last line carries its own. The defaults and limits quoted here (port 27910,
// Retries 0 to 5, the 10 minutes between source queries) are plain text tied to no constant: a
// change of one in the code has to be repeated here by hand.
const char Usage[] =
    "Usage: brisvue [--help | --version]\n"
    "       brisvue [--new-instance] [quake2://host[:port][/]]\n"
    "\n"
    "Finds Quake II servers on your network and those the master servers and\n"
    "server lists of its configuration name: sends the game's status query to\n"
    "every address and port of its configuration (broadcast addresses included),\n"
    "lists the servers that answer with their players, refreshes on a timer and\n"
    "on demand, and starts the game connected to the server you choose.\n"
    "\n"
    "The configuration is the first of these files that exists:\n"
    "  brisvue.cfg beside the program\n"
    "  $XDG_CONFIG_HOME/brisvue/brisvue.cfg   (default ~/.config/brisvue/brisvue.cfg)\n"
    "  brisvue/brisvue.cfg in each folder of $XDG_CONFIG_DIRS\n"
    "                                         (default /etc/xdg/brisvue/brisvue.cfg)\n"
    "One \"Key value\" per line: Address, Port, IntervalBroadcast, Retries,\n"
    "Master, ServerList, MasterTimeout, Notify, Quake2Fullpath,\n"
    "Quake2Arguments, Quake2Libpath; ';' starts a comment.\n"
    "Address takes an IPv4 address, an IPv6 one without brackets\n"
    "(Address 2001:db8::7) or a host name, never a port; lists, favourites and\n"
    "Add Server take [2001:db8::7]:27911 or a bare IPv6 address (port 27910).\n"
    "Without Quake2Fullpath, Connect starts the first of q2pro, quake2 and\n"
    "yquake2 on the PATH; the game starts in its own folder.\n"
    "Retries (0 to 5, default 2): a refresh asks again, up to that many times\n"
    "about 300 ms apart, the servers that have not answered, and sends each\n"
    "broadcast again; another value is shown as \"Bad value\" and skipped.\n"
    "Each answer counts its Ping from the very request it answers.\n"
    "IntervalBroadcast (seconds, 0: none): the timer's refresh; one still under\n"
    "way when the timer comes round is let end first.\n"
    "Master host[:port] (port 27900 when none is given) and ServerList URL\n"
    "(http://, https:// or file://) name sources of servers, each line one;\n"
    "MasterTimeout (1 to 60 seconds, default 5) is how long a refresh waits\n"
    "for them. A file that names a source needs no Address or Port.\n"
    "Sources are asked at the start, by Refresh and F5, and by the timer's\n"
    "refresh at most every 10 minutes; between, the timer's refresh queries\n"
    "the servers they named last. The status line says what a refresh\n"
    "queries, what it found, which source failed and why in words (\"can't\n"
    "connect\", \"HTTP 404\"), how many servers can't be reached (no route\n"
    "to them) and how many IPv6 servers could not be asked (no IPv6 on this\n"
    "machine); its tooltip adds libcurl's own words.\n"
    "Friends are kept in $XDG_CONFIG_HOME/brisvue/friends, one name a line\n"
    "(* stands for any characters: [ABC]* is a clan); the player list's menu\n"
    "adds and removes them, Friends... in the server list's menu edits them.\n"
    "Their servers are marked, the Friends switch shows them alone, and a\n"
    "refresh that finds a friend newly playing tells so.\n"
    "Window sizes, column widths and sorts are kept in\n"
    "$XDG_CONFIG_HOME/brisvue/windowpos.ini.\n"
    "In the window, Ctrl+Q closes it as its close button does; F5 refreshes\n"
    "the list in place (a server silent for two refreshes goes, a favourite\n"
    "stays), Ctrl+F5 empties it first, Shift+F5 asks the selected server\n"
    "alone. Ctrl+C copies the selected server's address, Ctrl+Shift+C its\n"
    "row; Home and End go to the first and last server; the popup menu's\n"
    "Sort By sorts from the keyboard. The selection is kept through every\n"
    "refresh. While a game brisvue started runs, Connect asks before\n"
    "starting another. Quake II's green text reads as plain letters drawn\n"
    "green; in the filter, a text in double quotes is found only as whole\n"
    "words (\"fred\" finds Fred, not Freddy).\n"
    "Connect on a full server offers Redial: brisvue asks it every 3 seconds,\n"
    "without holding the window, and starts the game when a place is free;\n"
    "it ends after 30 seconds of silence or when the server asks a password\n"
    "that was not given. Spectate (Ctrl+Enter) joins with +set spectator 1,\n"
    "or with the password to watch when the server asks one.\n"
    "Notify 0 turns off the desktop notifications of a redial and of friends\n"
    "newly playing (default 1).\n"
    "RCon... in the server list's menu (or Ctrl+R) opens a server's remote\n"
    "console: it asks the rcon password (kept only while the window is open),\n"
    "sends each command with Enter, and shows the server's output; Up and\n"
    "Down walk the last 100 commands. decoyd PORT --rcon-password-file FILE\n"
    "answers it for a try.\n"
    "SIGTERM, SIGINT (Ctrl+C) and SIGHUP close the window as its close button\n"
    "does; a second one ends the program at once.\n"
    "A quake2:// link (port 27910 when none is given; an IPv6 address in\n"
    "brackets) asks that server at once, lists and selects it, and asks\n"
    "\"Join <host>?\" once it answers; a server that does not answer is listed\n"
    "greyed \"no answer\" and nothing is asked. A link that names no server is\n"
    "refused in a box that says why.\n"
    "One brisvue runs per user and display: a later start hands its link to\n"
    "it, or raises its window, and ends (through a socket in $XDG_RUNTIME_DIR).\n"
    "\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --new-instance  start another brisvue even when one runs already\n"
    "\n"
    "The manual page tells more: man 6 brisvue\n";

// 1 for --help, 2 for --version, 0 when neither is among the arguments;
// the first of the two decides. Every other argument is ignored.
int TerminalSwitch(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        // Only the exact spelling counts: "--help=1" is no match here, and as it starts with '-'
        // LinkArgument passes over it too.
        if (strcmp(argv[i], "--help") == 0) return 1;
        if (strcmp(argv[i], "--version") == 0) return 2;
    }
    return 0;
}

// The link among the arguments: the first that is no switch (a switch
// starts with '-'), or null.
const char* LinkArgument(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (argv[i][0] != '-') return argv[i];
    return nullptr;
}

// Compares whole arguments at any position, so "--new-instance" works before or after the link.
bool HasSwitch(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], name) == 0) return true;
    return false;
}

// The command line's link goes to the window as a handed-over one does,
// so that both are read by one path.
void PostLink(const char* link) {
    // Zeroed memory leaves raise at 0, which makes InstanceLine open the link instead of only
    // raising the window.
    INSTANCELINE* line = (INSTANCELINE*)calloc(1, sizeof *line);
    // Out of memory costs the link alone: the window still runs as after a plain start.
    if (!line) return;
    size_t length = strlen(link);
    // The length is capped at the size of the buffer. A link that fills it has no closing zero, so
    // readers must go by length, as InstanceLine does when it passes both to OpenServerLink.
    line->length = length < sizeof line->link ? length : sizeof line->link;
    memcpy(line->link, link, line->length);
    // A posted line belongs to the window, and InstanceLine frees it even when the close has
    // begun. When posting fails no one else will ever see it, so it is freed here.
    if (!WinPostMsg(MainWindow, UM_INSTANCELINE, MPFROMP(line), MPVOID)) free(line);
}

}  // namespace

// Exit codes: 0 after the help, the version, a hand-over or a finished run; 1 when the claim comes
// back as not taken or start-up fails.
int main(int argc, char** argv) {
    // Answered before the window system starts, so they need no display.
    switch (TerminalSwitch(argc, argv)) {
    case 1:
        fputs(Usage, stdout);
        return 0;
    case 2:
        printf("brisvue %s\n", BRISVUE_VERSION);
        return 0;
    }

    const char* link = LinkArgument(argc, argv);
    // With --new-instance the claim is skipped altogether, so this start neither hands its link on
    // nor ends early for a brisvue that runs already.
    if (!HasSwitch(argc, argv, "--new-instance")) {
        // A plain start passes null and length 0; the test keeps strlen away from the null
        // pointer.
        switch (ClaimInstance(link, link ? strlen(link) : 0)) {
        case INSTANCE_HANDED:
            return 0;
        case INSTANCE_NOT_TAKEN:
            return 1;
        // Any other result means that this process is the one to open the window.
        default:
            break;
        }
    }

    // The configuration lies beside the real program, also when it was
    // started through PATH or a symbolic link.
    static char path[4096];
    // When the query fails, the name the program was called by stands in, or an empty text when
    // there is not even that; snprintf cuts it to 4095 characters and closes it.
    if (DosQueryModuleName(0, sizeof path, path) != NO_ERROR) snprintf(path, sizeof path, "%s", argc > 0 ? argv[0] : "");
    // This loads the configuration and creates the window, setting MainWindow, which both calls
    // after it need. On failure it has already taken down what it set up of the window system, so
    // only the instance listener is left to stop.
    if (StartBrisvue(path) != 0) {
        StopInstanceListener();
        return 1;
    }
    StartInstanceListener(MainWindow);
    // The message waits in the queue until RunBrisvue's loop fetches it. By then InitDialog has
    // run, so the lists exist and the first refresh has begun when the link is opened.
    if (link) PostLink(link);
    return RunBrisvue();
}
