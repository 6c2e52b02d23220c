// SPDX-License-Identifier: GPL-2.0-or-later
// Seams of the HTTP layer, for tests: a CA bundle to trust in place of the
// system's store (libcurl itself reads no variable for it), and a delay
// before every connection, as a slow name service or network would give.
#pragma once

// Fetches verify certificates against the PEM bundle at path; null goes
// back to the system's store. The text is copied.
void HttpTrustCaBundle(const char* path);

// Every connection waits this long before it is made (a fetch told to stop
// still stops within a second). 0 removes the delay.
void HttpDelayConnect(int milliseconds);
