// SPDX-License-Identifier: GPL-2.0-or-later
// The socket library's names on BSD sockets, for brisvue and decoyd.
// BSD sockets are that library's API, so the host's headers and constants
// serve as they are; this adds the library's own calls (sock_init, soclose,
// sock_errno, psock_errno, bswap) and routes the six calls the programs make
// through the layer, which creates sockets close-on-exec, keeps the thread's
// last socket error in the library's numbering and offers a failure seam.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <functional>  // parsed before the call macros below, which std::bind would trip on

// The library numbers socket errors from 10000 plus the classic BSD errno.
#define SOCBASEERR 10000
#define SOCEWOULDBLOCK (SOCBASEERR + 35)
#define SOCEINTR (SOCBASEERR + 4)
#define SOCEINVAL (SOCBASEERR + 22)
#define SOCEADDRINUSE (SOCBASEERR + 48)
#define SOCEAFNOSUPPORT (SOCBASEERR + 47)
#define SOCEADDRNOTAVAIL (SOCBASEERR + 49)
#define SOCENETDOWN (SOCBASEERR + 50)
#define SOCENETUNREACH (SOCBASEERR + 51)
#define SOCEHOSTUNREACH (SOCBASEERR + 65)

int sock_init();
int soclose(int s);
int sock_errno();                    // the calling thread's last socket error
void psock_errno(const char* text);  // "text: description" on standard error
unsigned short bswap(unsigned short value);
// Fills addresses with the broadcast addresses (network order) of the local
// IPv4 interfaces, at most room of them; the number filled (0 when the
// interfaces can't be listed).
int so_broadcastaddresses(in_addr_t* addresses, int room);
// The address of host, a name or a numeric address: its first IPv4
// address, else its first IPv6 one, as a sockaddr_in or sockaddr_in6 (port
// 0) in *address and its length in *length; 1 when they were set, 0 when
// none was found. Safe on any thread (unlike gethostbyname), and it may
// wait on the name service for as long as that takes.
int so_resolve(const char* host, struct sockaddr_storage* address, socklen_t* length);
// The same, for the first address of one family alone (AF_INET or
// AF_INET6; AF_UNSPEC is so_resolve): a name of both families is a
// server at each.
int so_resolvefamily(const char* host, int family, struct sockaddr_storage* address, socklen_t* length);
// How many addresses host stands for (either family), as the name service
// answers now; 0 when none. For saying that a name has others beside the
// one so_resolve takes. Any thread; it may wait as so_resolve does.
int so_resolvecount(const char* host);

int so_socket(int domain, int type, int protocol);
int so_bind(int s, const struct sockaddr* address, socklen_t length);
int so_setsockopt(int s, int level, int option, const void* value, socklen_t length);
ssize_t so_sendto(int s, const void* data, size_t length, int flags, const struct sockaddr* to,
                  socklen_t toLength);
ssize_t so_recvfrom(int s, void* buffer, size_t length, int flags, struct sockaddr* from,
                    socklen_t* fromLength);
// Receives up to count datagrams in one call (the host's recvmmsg): with
// MSG_WAITFORONE it waits for the first and then takes what is waiting.
// The number received, or -1 with the socket error set.
int so_recvmmsg(int s, struct mmsghdr* messages, unsigned int count, int flags, struct timespec* timeout);

// A set of sockets that one thread waits on together (the host's epoll),
// for a receive side with a socket per round of requests. so_waitset gives
// a close-on-exec set, or -1 with the socket error set. so_waitadd puts s
// in the set with a tag that the wait hands back; any thread may add while
// another waits, and the waiter sees it at once. so_waitany waits until at
// least one socket of the set has a datagram and fills tags with those
// that have (at most room): their number, or -1 with the socket error set.
// Like the receives, it may be ended from outside only while it waits.
int so_waitset();
int so_waitadd(int set, int s, unsigned int tag);
int so_waitany(int set, unsigned int* tags, int room);

// Local stream sockets, for the instances of one program of one user
// (local.cpp). so_locallisten makes a listening socket at path, mode 0600,
// or -1 (SOCEADDRINUSE when the path is taken: a live listener or a stale
// socket, which the caller tells apart with so_localconnect).
// so_localconnect connects to the socket at path, or -1 (a stale socket
// refuses: SOCBASEERR + 61). so_localaccept takes a connection that waits
// (non-blocking), or -1 (SOCEWOULDBLOCK: none waits); so_readline may be
// ended from outside while it waits, as the receives may. so_peeruid gives the user at the other end of a connected local
// socket: 1 with *uid, else 0. so_readline reads until a line feed within
// timeoutMs, at most room bytes: the line's length without the line feed,
// or -1 (too long, the peer ended before it, the time was up: SOCBASEERR + 60,
// or an error). so_writeall writes length bytes within timeoutMs: 1, or 0.
int so_locallisten(const char* path, int backlog);
int so_localconnect(const char* path);
int so_localaccept(int listener);
int so_peeruid(int s, uid_t* uid);
int so_readline(int s, char* buffer, int room, int timeoutMs);
int so_writeall(int s, const char* bytes, int length, int timeoutMs);
// Waits until one of count sockets is ready (the host's poll: a negative
// descriptor is passed over, timeoutMs -1 waits on), cancellable while it
// waits; the array must outlive a cancelled wait, so it is no local. The
// number ready (0: the time was up, or a signal came), or -1.
// so_recvsome takes what waits on s without waiting: the bytes taken, 0 at
// the peer's end, -1 (SOCEWOULDBLOCK: nothing waits).
int so_waitready(struct pollfd* sockets, int count, int timeoutMs);
int so_recvsome(int s, char* buffer, int room);

#define socket(d, t, p) so_socket((d), (t), (p))
#define bind(s, a, l) so_bind((s), (a), (l))
#define setsockopt(s, lv, o, v, l) so_setsockopt((s), (lv), (o), (v), (l))
#define sendto(s, d, n, f, a, l) so_sendto((s), (d), (n), (f), (a), (l))
#define recvfrom(s, b, n, f, a, l) so_recvfrom((s), (b), (n), (f), (a), (l))
#define recvmmsg(s, m, n, f, t) so_recvmmsg((s), (m), (n), (f), (t))
