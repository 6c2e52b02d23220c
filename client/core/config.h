// SPDX-License-Identifier: GPL-2.0-or-later
// The settings brisvue reads from "brisvue.cfg" (beside the program, else in
// the user's or the system's configuration folder): ports and addresses to
// query, the masters and server lists that name more servers, the refresh
// interval, the repeats of a refresh and how to start the game. Loaded once at start-up on the main thread, before any window exists.
#pragma once

#include "core/ptrvector.h"
#include "protocol/netaddress.h"

#include <cstdint>

struct AddressEntry {
    char* text;             // the address as FormatServerHost prints it, heap copy owned by the entry, for messages
    ServerAddress address;  // the same address (IPv4 or IPv6, port 0), resolved once as the file is read
};
void ReleaseElement(AddressEntry* entry);

// A master server as the file names it: resolved when it is asked, never
// while loading, so that loading never waits on the network.
struct MasterEntry {
    char* host;      // host name or address (an IPv6 one in brackets), heap copy owned by the entry
    uint16_t port;   // host order; 27900 when the line names none
};
void ReleaseElement(MasterEntry* entry);

extern PtrVector<unsigned short>* PortList;    // ports in host order
extern PtrVector<AddressEntry>* AddressList;   // the Address lines' addresses, in file order
extern int32_t RefreshInterval;                // seconds; 0: no automatic refresh
extern int32_t Retries;                        // repeats of an unanswered request per refresh (0 to 5)
extern PtrVector<MasterEntry>* MasterList;     // "Master" lines, in file order
extern PtrVector<char>* ServerListUrls;        // "ServerList" URLs (heap texts), in file order
extern int32_t MasterTimeout;                  // seconds a refresh waits for a master or a list (1 to 60)
extern int32_t NotifyDesktop;                  // "Notify": 1 shows desktop notifications (the default), 0 not
extern char* GamePath;                         // null when not configured
extern char* GameArguments;
extern char* GameLibPath;

// Heap copy of the program's full path, set by start-up before LoadConfig,
// which cuts it down in place to the program's directory.
extern char* ProgramPath;

// Reads the first configuration file found: "brisvue.cfg" in the program's
// folder, else "brisvue.cfg" in the user's folder (PrfUserFolder), else
// "brisvue/brisvue.cfg" in each folder of $XDG_CONFIG_DIRS (or /etc/xdg). 1 when it was read
// in full and named at least one address and one port, or at least one
// master or server list; 0 after showing why not in the error box.
int LoadConfig();

// Frees the lists and the game texts and leaves every setting empty.
void ReleaseConfig();

// Removes blanks and tabs from both ends of text, in place.
void TrimBlanks(char* text);

// A heap copy of text, or null for null text (or when memory runs out).
char* DupString(const char* text);
