// SPDX-License-Identifier: GPL-2.0-or-later
// brisvue's entry: answers --help and --version on the terminal, otherwise
// finds its own path and runs the program.
#include "kernel/doscalls.h"
#include "ui/maindlg.h"

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] =
    "Usage: brisvue [--help | --version]\n"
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
    "Master, ServerList, MasterTimeout, Quake2Fullpath, Quake2Arguments,\n"
    "Quake2Libpath; ';' starts a comment.\n"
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
    "queries, what it found, which source failed and how many servers can't\n"
    "be reached (no route to them).\n"
    "Friends are kept in $XDG_CONFIG_HOME/brisvue/friends, one name a line\n"
    "(* stands for any characters: [ABC]* is a clan); the player list's menu\n"
    "adds and removes them, Friends... in the server list's menu edits them.\n"
    "Their servers are marked, the Friends switch shows them alone, and a\n"
    "refresh that finds a friend newly playing tells so.\n"
    "Window sizes, column widths and sorts are kept in\n"
    "$XDG_CONFIG_HOME/brisvue/windowpos.ini.\n"
    "In the window, Ctrl+Q closes it as its close button does; F5 refreshes\n"
    "the list in place (a server silent for two refreshes goes, a favourite\n"
    "stays), Ctrl+F5 empties it first.\n"
    "SIGTERM, SIGINT (Ctrl+C) and SIGHUP close the window as its close button\n"
    "does; a second one ends the program at once.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual page tells more: man 6 brisvue\n";

// 1 for --help, 2 for --version, 0 when neither is among the arguments;
// the first of the two decides. Every other argument is ignored.
int TerminalSwitch(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0) return 1;
        if (strcmp(argv[i], "--version") == 0) return 2;
    }
    return 0;
}

}  // namespace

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

    // The configuration lies beside the real program, also when it was
    // started through PATH or a symbolic link.
    static char path[4096];
    if (DosQueryModuleName(0, sizeof path, path) != NO_ERROR) return BrisvueMain(argc > 0 ? argv[0] : "");
    return BrisvueMain(path);
}
