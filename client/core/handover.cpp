// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over ring between the receive thread and the main window. The
// lock is held only to move arrivals in or out; no window call is made
// under it.
#include "core/handover.h"

#include "resources/ids.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// wakePending: a UM_DATAGRAM wake-up is on its way to the window, so no
// other is needed.
struct HandOver {
    std::mutex lock;
    Arrival slots[HANDOVER_LIMIT];
    uint32_t head = 0;
    uint32_t size = 0;
    bool wakePending = false;
};
HandOver Waiting;
std::atomic<uint32_t> Dropped{0};

}  // namespace

void WakeWindow(HWND window) {
    if (!window) return;
    bool post;
    {
        std::lock_guard<std::mutex> guard(Waiting.lock);
        post = !Waiting.wakePending;
        Waiting.wakePending = true;
    }
    if (post && !WinPostMsg(window, UM_DATAGRAM, MPVOID, MPVOID)) {
        std::lock_guard<std::mutex> guard(Waiting.lock);
        Waiting.wakePending = false;
    }
}

void HandOverBatch(HWND window, Arrival* batch, int count) {
    {
        std::lock_guard<std::mutex> guard(Waiting.lock);
        for (int i = 0; i < count; i++) {
            if (Waiting.size == HANDOVER_LIMIT) {
                free(batch[i].bytes);
                Dropped++;
                continue;
            }
            Waiting.slots[(Waiting.head + Waiting.size) % HANDOVER_LIMIT] = batch[i];
            Waiting.size++;
        }
    }
    WakeWindow(window);
}

bool TakeArrival(Arrival* arrival) {
    std::lock_guard<std::mutex> guard(Waiting.lock);
    if (Waiting.size == 0) {
        Waiting.wakePending = false;
        return false;
    }
    *arrival = Waiting.slots[Waiting.head];
    Waiting.head = (Waiting.head + 1) % HANDOVER_LIMIT;
    // An empty ring starts again at its first slot, so that only as many
    // slots as ever waited at once are touched, not the whole ring.
    if (--Waiting.size == 0) Waiting.head = 0;
    return true;
}

bool AnswersLeftForNextTurn() {
    std::lock_guard<std::mutex> guard(Waiting.lock);
    Waiting.wakePending = Waiting.size > 0;
    return Waiting.wakePending;
}

void FreeWaiting() {
    std::lock_guard<std::mutex> guard(Waiting.lock);
    for (uint32_t i = 0; i < Waiting.size; i++) free(Waiting.slots[(Waiting.head + i) % HANDOVER_LIMIT].bytes);
    Waiting.head = 0;
    Waiting.size = 0;
    Waiting.wakePending = false;
}

void CountDropped() { Dropped++; }

uint32_t DroppedDatagrams() { return Dropped.load(); }

void ResetDropped() { Dropped = 0; }
