// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd: a console stand-in for a Quake II game server. It listens on one
// UDP port, on IPv4 and (where the system has it) on IPv6, logs every
// datagram on standard output and answers the status and "info 34"
// requests with canned replies (and rcon, when given a password file),
// until Escape on the console.
#include "console/conio.h"
#include "protocol/netaddress.h"
#include "protocol/protocol.h"
#include "protocol/rcon.h"
#include "fakeserver/replies.h"
#include "sockets/sockets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const int KeyEscape = 27;

// "?", "/?", "-?" and "--help" exactly; "/H" and "-H" in either case.
bool IsHelpSwitch(const char* arg) {
    if (strcmp(arg, "?") == 0 || strcmp(arg, "/?") == 0 || strcmp(arg, "-?") == 0) return true;
    if (strcmp(arg, "--help") == 0) return true;
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == 'H' || arg[1] == 'h') && arg[2] == '\0';
}

void PrintUsage(const char* program) {
    printf("Usage: %s <port> [--rcon-password-file FILE]\n", program);
    printf("       Default Quake2 port is 27910.\n");
    printf("       With a password file, rcon is answered; its first line is the password.\n");
    printf("       Listens on IPv4 and, where the system has it, on IPv6.\n");
}

const char RconPasswordOption[] = "--rcon-password-file";

// The rcon password decoyd keeps: FILE's first line, without its line end.
// Read from a file so that the password stays off the process list. Empty
// (and every rcon refused) when the file's first line is.
char RconPassword[FAKESERVER_BUFFER];
bool AnswersRcon = false;

// True when the password was read; false after saying why not.
bool ReadRconPassword(const char* path) {
    FILE* file = fopen(path, "r");
    if (!file) {
        fprintf(stderr, "decoyd: %s: %s\n", path, strerror(errno));
        return false;
    }
    if (!fgets(RconPassword, sizeof RconPassword, file)) RconPassword[0] = '\0';
    fclose(file);
    RconPassword[strcspn(RconPassword, "\r\n")] = '\0';
    AnswersRcon = true;
    return true;
}

// Answers an rcon request with every part of its answer, when decoyd has a
// password; without one, rcon goes unanswered like any unknown datagram.
void AnswerRcon(int s, const char* text, size_t length, const sockaddr_storage& client, socklen_t clientLength) {
    if (!AnswersRcon) return;
    char reply[RCON_OUTPUT_CHUNK + 64];
    for (int part = 0;; part++) {
        int replyLength = FormatRconAnswer(RconPassword, text, length, part, reply, sizeof reply);
        if (replyLength == 0) return;
        if (sendto(s, reply, (size_t)replyLength, 0, (const sockaddr*)&client, clientLength) < 0) {
            psock_errno("sendto()");
            return;
        }
    }
}

// The port argument as atoi reads it (blanks, sign, digits, 0 for none),
// cut to its low 16 bits: "-1" is 65535 and "70000" is 4464. strtol gives
// that reading without atoi's undefined result for numbers past int.
unsigned short PortFromArgument(const char* arg) {
    return (unsigned short)(unsigned long)strtol(arg, nullptr, 10);
}

// The text as the log shows it. On a terminal, the control characters a
// datagram may carry (escape sequences among them) would be taken as the
// terminal's own commands, so there they read as '?'; line feeds and tabs
// stay. Through a pipe or into a file the log keeps every byte.
const char* LogText(const char* text, char* shown, size_t size) {
    static const bool terminal = isatty(STDOUT_FILENO);
    if (!terminal) return text;
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < size; i++) {
        unsigned char c = (unsigned char)text[i];
        shown[i] = ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) ? '?' : (char)c;
    }
    shown[i] = '\0';
    return shown;
}

// Reads one waiting key, never blocking; true when it was Escape.
bool EscapePressed() {
    return kbhit() && getch() == KeyEscape;
}

// Receives one datagram from s, logs and answers it. flags are the
// receive's (MSG_DONTWAIT once a wait said that s has one). A reply that
// cannot be sent is reported and the next datagram served.
void ServeOne(int s, int flags) {
    // One byte stays free so the text always ends inside the buffer.
    char buffer[FAKESERVER_BUFFER];
    sockaddr_storage client;
    socklen_t clientLength = sizeof client;
    ssize_t received = recvfrom(s, buffer, sizeof buffer - 1, flags, (sockaddr*)&client, &clientLength);
    if (received < 0) {
        // The buffer still holds the last pass's text; logging it again
        // would name the wrong sender. A wait's datagram the system dropped
        // meanwhile (a bad checksum) is nothing to report.
        if (!(flags & MSG_DONTWAIT) || sock_errno() != SOCEWOULDBLOCK) psock_errno("recv()");
        return;
    }
    buffer[received] = '\0';

    char* lineFeed = strchr(buffer, '\n');
    if (lineFeed) *lineFeed = ' ';
    ServerAddress sender{};
    ServerAddressFromSockaddr((const sockaddr*)&client, clientLength, &sender);
    char shown[FAKESERVER_BUFFER];
    // Every datagram is logged as it came, but for an rcon password.
    char masked[FAKESERVER_BUFFER];
    bool rcon = MaskRconPassword(buffer, masked, sizeof masked);
    const char* logged = LogText(rcon ? masked : buffer, shown, sizeof shown);
    char peer[SERVER_ADDRESS_TEXT_SIZE];
    if (sender.family == ADDRESS_IPV6) {
        // An IPv6 peer as the games write one, "[v6]:port", where an IPv4
        // peer keeps its "a.b.c.d (port)".
        FormatServerAddress(sender, peer, sizeof peer);
        printf("%s: '%s'\n", peer, logged);
    } else {
        FormatServerHost(sender, peer, sizeof peer);
        printf("%s (%d): '%s'\n", peer, (int)bswap(sender.port), logged);
    }
    if (rcon) {
        AnswerRcon(s, buffer, (size_t)received, client, clientLength);
        return;
    }

    int entry = FindReply(buffer);
    if (entry < 0) return;

    int length = FormatReply(entry, buffer, sizeof buffer);
    // One reply that can't be sent (to port 0, say) must not end the
    // service for everyone else: report it and serve the next datagram.
    if (sendto(s, buffer, (size_t)length, 0, (sockaddr*)&client, clientLength) < 0) psock_errno("sendto()");
}

// Receives, logs and answers datagrams until Escape, from the IPv4 socket
// s and the IPv6 socket s6 (-1: none, and s is received from as it always
// was). Returns decoyd's exit code: the result of closing s after Escape.
int Serve(int s, int s6) {
    int set = -1;
    if (s6 >= 0) {
        set = so_waitset();
        if (set < 0 || so_waitadd(set, s, 4) < 0 || so_waitadd(set, s6, 6) < 0) {
            psock_errno("decoyd: serving IPv4 alone: IPv6 wait");
            if (set >= 0) soclose(set);
            soclose(s6);
            set = s6 = -1;
        }
    }
    while (!EscapePressed()) {
        if (set < 0) {
            ServeOne(s, 0);
            continue;
        }
        unsigned ready[2];
        int count = so_waitany(set, ready, 2);
        if (count < 0) {
            if (sock_errno() != SOCEINTR) psock_errno("recv()");
            continue;
        }
        for (int i = 0; i < count; i++) ServeOne(ready[i] == 6 ? s6 : s, MSG_DONTWAIT);
    }
    if (set >= 0) {
        soclose(s6);
        soclose(set);
    }
    return soclose(s);
}

// The IPv6 socket on port (network order), IPv6 alone so that the IPv4
// socket keeps its peers: its descriptor, or -1 after saying once on
// standard error why decoyd goes on with IPv4 alone.
int OpenIPv6Socket(unsigned short port) {
    int s6 = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    if (s6 < 0) {
        psock_errno("decoyd: serving IPv4 alone: IPv6 socket()");
        return -1;
    }
    int only = 1;
    if (setsockopt(s6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) < 0) {
        psock_errno("decoyd: serving IPv4 alone: IPv6 setsockopt()");
        soclose(s6);
        return -1;
    }
    sockaddr_in6 server6 = {};
    server6.sin6_family = AF_INET6;
    server6.sin6_port = port;
    server6.sin6_addr = in6addr_any;
    if (bind(s6, (sockaddr*)&server6, sizeof server6) < 0) {
        psock_errno("decoyd: serving IPv4 alone: IPv6 bind()");
        soclose(s6);
        return -1;
    }
    return s6;
}

}  // namespace

int main(int argc, char** argv) {
    // Line by line, so the log can be followed through a pipe.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

    // The first help switch or --version decides; the version comes alone,
    // for scripts that read it.
    bool help = false;
    for (int i = 1; i < argc && !help; i++) {
        if (strcmp(argv[i], "--version") == 0) {
            printf("decoyd %s\n", BRISVUE_VERSION);
            return 0;
        }
        help = IsHelpSwitch(argv[i]);
    }
    printf("Quake II fake server :-).\n");
    if (help || argc < 2) {
        PrintUsage(argc > 0 && argv[0] ? argv[0] : "decoyd");
        return 1;
    }

    unsigned short port = PortFromArgument(argv[1]);
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], RconPasswordOption) != 0) continue;
        if (i + 1 >= argc) {
            PrintUsage(argv[0] ? argv[0] : "decoyd");
            return 1;
        }
        if (!ReadRconPassword(argv[++i])) return 1;
    }
    sock_init();

    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) {
        psock_errno("socket()");
        return 1;
    }

    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = bswap(port);
    server.sin_addr.s_addr = INADDR_ANY;
    if (bind(s, (sockaddr*)&server, sizeof server) < 0) {
        psock_errno("bind()");
        return 2;
    }
    printf("socket = %d.\n", s);

    // After the IPv4 socket and its line, as before: IPv4 alone decides the
    // exit codes and the log's first lines, and IPv6 is an addition that
    // may be missing. Port 0 gives the IPv4 socket a port of the system's
    // choosing, which the IPv6 socket then takes too.
    unsigned short boundPort = bswap(port);
    if (port == 0) {
        sockaddr_in bound = {};
        socklen_t boundLength = sizeof bound;
        if (getsockname(s, (sockaddr*)&bound, &boundLength) == 0) boundPort = bound.sin_port;
    }
    int s6 = OpenIPv6Socket(boundPort);
    return Serve(s, s6);
}
