// SPDX-License-Identifier: GPL-2.0-or-later
// The configured sources (masters and server lists) as the main window sees
// them: when they are asked, what each named last, the refresh's end held
// while they may still name servers, and what went wrong with each. Main
// thread only.
#pragma once

#include "core/sources.h"
#include "window/pmwin.h"

// A refresh asks the sources after the configured targets are laid out
// (RefreshServers): every source at a refresh of the user's or the start's,
// and at the timer's refresh only when they were last asked 10 minutes ago
// or more (a master is a shared community service). A source not asked now,
// or still running from an earlier refresh, has the servers it named last
// asked again in this refresh. Every source that is running holds the
// refresh's end until its last report comes. window gets the reports.
void AskSources(HWND window, bool fromTimer);

// UM_SOURCES: the report's servers become targets of the refresh under way
// (a report of an older refresh's run too, as long as this one takes
// targets), a source's last report ends what it named and lets go of the
// end it held. Frees the report.
void TakeSourceResult(SOURCERESULT* result);

// A refresh waits MasterTimeout seconds for its sources: a hold still kept
// after that (a name lookup that takes long) is let go, and the source's
// reason says it gave no answer in time. Called on the window's send timer,
// which runs while a refresh's end is pending.
void ExpireSourceHolds();

// The sources in their order (masters, then lists) and what went wrong with
// each at its latest run that ended: "" when nothing did.
int SourceCount();
const char* SourceReason(int source);
// The fetch's own words beside the reason (libcurl's), or "": for a tooltip.
const char* SourceDetail(int source);

// At close: stops every source (StopSources: within a second) and forgets
// what they named. No UM_SOURCES is posted after it.
void EndSources();
