// SPDX-License-Identifier: GPL-2.0-or-later
// The sources of servers beside the configured addresses: master servers
// asked over UDP and server lists fetched by URL, each on a worker thread
// of its own that posts what it found to the main window (UM_SOURCES).
// The main window starts them at each refresh and stops them at close.
#pragma once

#include "protocol/netaddress.h"
#include "core/serverlist.h"
#include "window/pmwin.h"

#include <cstdint>

struct MASTERSOURCE {
    const char* host;     // an address or a host name, as configured (no port)
    unsigned short port;  // host order; MASTER_PORT when the configuration gave none
};

// What one refresh asks. The texts are copied; the request may go once
// StartSources returns.
struct SOURCESREQUEST {
    const MASTERSOURCE* masters;
    int masterCount;
    const char* const* lists;  // URLs: http://, https:// or file://
    int listCount;
    int timeoutSeconds;        // how long a master or a list is waited for (on DosMonotonicNs;
                               // a fetch's own time-out is libcurl's, in real time)
    int retries;               // times an unanswered master is asked again, about 300 ms apart
};

enum SOURCEKIND { SOURCE_MASTER, SOURCE_LIST };

#define SOURCE_NAME_LENGTH 264
#define SOURCE_REASON_LENGTH 400
#define SOURCE_DETAIL_LENGTH 160

// One report of one source, posted with UM_SOURCES (mp1; mp2 is 0). A
// master reports once per answer datagram as it comes (final false, the
// servers new in it) and once at its end (final true); a list reports once,
// final. The window's handler owns the result and frees it with
// FreeSourceResult, after it has taken or copied the servers.
struct SOURCERESULT {
    SOURCEKIND kind;
    int index;                        // the source's place among the request's masters or lists
    unsigned generation;              // the StartSources call that started this source's run
    bool final;                       // the source's last report of this run
    bool failed;                      // final only: this run named nothing (no answer, a fetch error)
    char name[SOURCE_NAME_LENGTH];    // as shown: "master.q2servers.com", a URL with its secrets masked
    char reason[SOURCE_REASON_LENGTH];// final only: what went wrong or was refused, or "":
                                      // "master.q2servers.com: no answer", "http://q2servers.com/?raw=2: HTTP 404"
    char detail[SOURCE_DETAIL_LENGTH];// final only: the fetch's own words beside the reason (libcurl's
                                      // "Failed to connect to ... port 80"), for a tooltip; or ""
    ServerAddress* servers;           // heap (malloc), count of them; null when none
    int count;
    uint32_t dropped[DROP_COUNT];     // final only: what the run refused, by reason
};

void FreeSourceResult(SOURCERESULT* result);

// Main thread, at each refresh: starts a run of every source in the
// request that is not still running from an earlier refresh (a fetch that
// is still running goes on and reports as it ends; it is not started
// twice). Results go to window. The run's generation; *started (may be
// null) gets how many sources started now.
unsigned StartSources(HWND window, const SOURCESREQUEST* request, int* started);

// How many sources are running (main thread).
int SourcesRunning();

// Main thread: the generation of the latest run started of the source at
// index among the request's masters or lists (kind), 0 when none was; its
// reports carry it. *running says whether that run goes on (a run that
// carried on from an earlier refresh has an older generation). A run that
// ended right after it started still has the generation of its start, so
// its last report is known to be on its way.
unsigned SourceLatestRun(SOURCEKIND kind, int index, bool* running);

// Main thread: the source's name as its reports give it (a URL with its
// secrets masked), or null for a source never asked.
const char* SourceName(SOURCEKIND kind, int index);

// Main thread, at close: tells every running source to stop and waits for
// them up to 600 ms on the kernel's clock (DosMonotonicNs). A source still
// running then (a name lookup that can't be stopped) is left to finish on
// its own: it posts nothing more and frees what is its own. Afterwards no
// UM_SOURCES is posted; StartSources may be called again.
void StopSources();
