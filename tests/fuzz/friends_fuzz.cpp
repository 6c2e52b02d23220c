// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the friends file's reader and the matcher: any body read
// as the file must read without a crash or a read past it and keep only
// lines within the bounds, and its second half, read as a player's name,
// must match without a crash.
#include "core/friends.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy on the heap, so a read past the body is caught.
    char* body = static_cast<char*>(malloc(size ? size : 1));
    if (!body) return 0;
    if (size) memcpy(body, data, size);
    FriendList list{};
    if (!ReadFriendLines(&list, body, size)) abort();
    if (list.count < 0 || list.count > FRIEND_LIMIT) abort();
    for (int32_t i = 0; i < list.count; i++) {
        size_t length = strlen(list.lines[i]);
        if (length == 0 || length > FRIEND_LINE_LIMIT || FriendLineFault(list.lines[i], length)) abort();
    }
    // The second half as a player's name, cut as the server's text would be.
    char name[FRIEND_LINE_LIMIT + 2];
    size_t half = size / 2, length = size - half < sizeof name - 1 ? size - half : sizeof name - 1;
    memcpy(name, body + half, length);
    name[length] = '\0';
    IsFriendName(&list, name);
    ReleaseFriendList(&list);
    free(body);
    return 0;
}
