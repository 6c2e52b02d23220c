// SPDX-License-Identifier: GPL-2.0-or-later
// DosQueryModuleName for the running program only: Linux names it in
// /proc/self/exe, with every symbolic link already resolved.
#include "kernel/doscalls.h"

#include <cerrno>
#include <unistd.h>

APIRET DosQueryModuleName(ULONG module, ULONG bufferLength, char* buffer) {
    if (module != 0 || !buffer || bufferLength == 0) return ERROR_INVALID_PARAMETER;
    ssize_t length = readlink("/proc/self/exe", buffer, bufferLength);
    if (length < 0) return (APIRET)errno;
    if ((ULONG)length >= bufferLength) {
        buffer[0] = '\0';
        return ERROR_BAD_LENGTH;
    }
    buffer[length] = '\0';
    return NO_ERROR;
}
