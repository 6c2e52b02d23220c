// SPDX-License-Identifier: GPL-2.0-or-later
// decoyd: a console stand-in for a Quake II game server. It listens on one
// UDP port, logs every datagram on standard output and answers the status
// and "info 34" requests with canned replies (and rcon, when given a
// password file), until Escape on the console.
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

// Receives, logs and answers datagrams until Escape. Returns decoyd's exit
// code: the result of closing the socket after Escape. A reply that cannot
// be sent is reported and the next datagram served.
int Serve(int s) {
    // One byte stays free so the text always ends inside the buffer.
    char buffer[FAKESERVER_BUFFER];
    sockaddr_storage client;

    while (!EscapePressed()) {
        socklen_t clientLength = sizeof client;
        ssize_t received = recvfrom(s, buffer, sizeof buffer - 1, 0, (sockaddr*)&client, &clientLength);
        if (received < 0) {
            // The buffer still holds the last pass's text; logging it again
            // would name the wrong sender.
            psock_errno("recv()");
            continue;
        }
        buffer[received] = '\0';

        char* lineFeed = strchr(buffer, '\n');
        if (lineFeed) *lineFeed = ' ';
        ServerAddress sender{};
        ServerAddressFromSockaddr((const sockaddr*)&client, clientLength, &sender);
        char host[SERVER_ADDRESS_TEXT_SIZE];
        FormatServerHost(sender, host, sizeof host);
        char shown[FAKESERVER_BUFFER];
        // Every datagram is logged as it came, but for an rcon password.
        char masked[FAKESERVER_BUFFER];
        bool rcon = MaskRconPassword(buffer, masked, sizeof masked);
        printf("%s (%d): '%s'\n", host, (int)bswap(sender.port), LogText(rcon ? masked : buffer, shown, sizeof shown));
        if (rcon) {
            AnswerRcon(s, buffer, (size_t)received, client, clientLength);
            continue;
        }

        int entry = FindReply(buffer);
        if (entry < 0) continue;

        int length = FormatReply(entry, buffer, sizeof buffer);
        // One reply that can't be sent (to port 0, say) must not end the
        // service for everyone else: report it and serve the next datagram.
        if (sendto(s, buffer, (size_t)length, 0, (sockaddr*)&client, clientLength) < 0) psock_errno("sendto()");
    }
    return soclose(s);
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

    return Serve(s);
}
