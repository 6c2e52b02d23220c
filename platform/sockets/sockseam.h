// SPDX-License-Identifier: GPL-2.0-or-later
// Seams of the socket layer, for tests: the next calls of one kind fail
// with the given BSD-style errno (sock_errno then gives 10000 plus it), and
// a name service of the test's own.
#pragma once

enum SOCKSEAM { SOCKSEAM_SOCKET, SOCKSEAM_BIND, SOCKSEAM_SETSOCKOPT, SOCKSEAM_SENDTO, SOCKSEAM_RECVFROM,
                SOCKSEAM_RECVMMSG, SOCKSEAM_COUNT };

// `count` calls fail, after `skip` calls of that kind have gone through.
void SockFailNext(SOCKSEAM call, int bsdErrno, int count = 1, int skip = 0);
void SockResetSeams();

// Caps what SO_RCVBUF asks for, so that the system grants a receive buffer
// of at most `bytes` (as getsockopt reports it), as on a system whose limit
// is that low. 0 removes the cap. For benchmarks and tests.
void SockCapReceiveBuffer(int bytes);

// Recorder of the datagrams that sendto handed to the system, for tests that
// check where a refresh sends and what. Starting discards earlier records.
struct SOCKSENT {
    unsigned int address;    // destination IPv4 address, host order (0 for an IPv6 one)
    unsigned short port;     // destination port, host order
    int length;              // bytes sent
    unsigned char bytes[64]; // the first of them
};
void SockRecordSends(bool on);
int SockSentCount();
bool SockSentAt(int index, SOCKSENT* sent);  // false when there is no such record

// The name service so_resolve asks in place of the system's: hook gives
// the numeric addresses that host stands for, between blanks in the order
// the system's would answer ("10.1.1.1", "::1 10.1.1.1"), or null when
// there are none. It runs on the caller's thread, may take as long as
// it likes and is never interrupted. Null goes back to the system's.
typedef const char* (*PFNSOCKNAMES)(const char* host);
void SockSetNameService(PFNSOCKNAMES hook);
