// SPDX-License-Identifier: GPL-2.0-or-later
// The client's network side as the main window uses it: the query socket's
// life, the receive thread, the hand-over between them and the refresh.
#pragma once

#include "core/handover.h"
#include "core/querysocket.h"
#include "core/receiver.h"
#include "core/refresh.h"
#include "core/requests.h"
