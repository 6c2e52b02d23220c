// SPDX-License-Identifier: GPL-2.0-or-later
// The Full Info dialog: every variable one server reported, one line each,
// in a read-only text field.
#pragma once

#include "window/pmwin.h"

struct ServerRecord;

// Shows the variables of server (a record of ServerTable) modally, in a
// dialog owned by owner, and returns once the user has closed it. The text is the field's
// own copy, so refreshes while the dialog is open leave it as it is. When
// the dialog can't be created, MSG_NO_INFO_WINDOW is shown instead.
void ShowFullInfo(HWND owner, const ServerRecord* server);

// The Full Info dialog's procedure: any command ends it.
MRESULT FullInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
