// Failure seam of the socket layer, for tests: the next calls of one kind
// fail with the given BSD-style errno (sock_errno then gives 10000 plus it).
#pragma once

enum SOCKSEAM { SOCKSEAM_SOCKET, SOCKSEAM_BIND, SOCKSEAM_SETSOCKOPT, SOCKSEAM_SENDTO, SOCKSEAM_RECVFROM,
                SOCKSEAM_COUNT };

// `count` calls fail, after `skip` calls of that kind have gone through.
void SockFailNext(SOCKSEAM call, int bsdErrno, int count = 1, int skip = 0);
void SockResetSeams();
