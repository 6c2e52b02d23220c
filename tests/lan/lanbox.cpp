// SPDX-License-Identifier: GPL-2.0-or-later
// See lanbox.h.
#include "lanbox.h"

#include "protocol/protocol.h"
#include "core/servertable.h"
#include "support/support.h"

#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanbox {

namespace {

// An unset variable reads as an empty string, because building a std::string from the null that
// getenv gives would be undefined. Inside therefore treats unset and empty alike.
std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// PATH is not consulted, only these three places in this order. An empty result is what SetLoss
// reports as nft missing.
std::string NftProgram() {
    for (const char* path : {"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

// The LAN's network (a.b.c.0/24) from one of its addresses.
std::string Network(const Lan& lan) {
    // Cuts at the last dot, so a.b.c.7 gives a.b.c.0/24. SetLoss matches the senders of datagrams
    // against it.
    return lan.client.substr(0, lan.client.rfind('.')) + ".0/24";
}

}  // namespace

// Every field is filled again and the lists are cleared first, so a Lan used twice keeps nothing
// of an earlier call. On false some fields may still be filled.
bool Inside(Lan& lan) {
    lan.broadcast = Env("LANBOX_BROADCAST");
    lan.client = Env("LANBOX_CLIENT");
    lan.hosts = Words(Env("LANBOX_HOSTS"));
    lan.logs = Env("LANBOX_LOGS");
    lan.ports.clear();
    for (const std::string& port : Words(Env("LANBOX_PORTS"))) lan.ports.push_back((unsigned short)atoi(port.c_str()));
    lan.rtts.clear();
    for (const std::string& rtt : Words(Env("LANBOX_RTTS"))) lan.rtts.push_back(atoi(rtt.c_str()));
    lan.master = Env("LANBOX_MASTER");
    lan.masterRtt = atoi(Env("LANBOX_MASTER_RTT").c_str());
    lan.client6 = Env("LANBOX_CLIENT6");
    // The round trips, the master and client6 are not asked for here: a plain LAN box has none of
    // them, so callers that need them check for themselves.
    return !lan.broadcast.empty() && !lan.client.empty() && !lan.hosts.empty() && !lan.ports.empty() &&
           !lan.logs.empty();
}

std::string ServerOf(const std::string& host, unsigned short port) {
    bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

double Exchange(const std::string& host, unsigned short port, const void* request, size_t length, const char* word,
                int timeoutMs, std::string* reply) {
    using Clock = std::chrono::steady_clock;
    // Both pointers below view this one zeroed storage, and ss_family later tells socket() which
    // of the two forms was filled in. Host names are not resolved: text that is neither an IPv4
    // nor an IPv6 address ends in -1.
    sockaddr_storage to{};
    socklen_t toLength = 0;
    sockaddr_in* to4 = reinterpret_cast<sockaddr_in*>(&to);
    sockaddr_in6* to6 = reinterpret_cast<sockaddr_in6*>(&to);
    if (inet_pton(AF_INET, host.c_str(), &to4->sin_addr) == 1) {
        to4->sin_family = AF_INET;
        to4->sin_port = htons(port);
        toLength = sizeof *to4;
    } else if (inet_pton(AF_INET6, host.c_str(), &to6->sin6_addr) == 1) {
        to6->sin6_family = AF_INET6;
        to6->sin6_port = htons(port);
        toLength = sizeof *to6;
    } else {
        return -1;
    }
    int s = socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // Connected, so that only that server's replies are read; a socket of
    // each exchange's own, so that a late reply to one is never taken for
    // the next one's.
    double ms = -1;
    const size_t wordLength = strlen(word);
    // Taken before connect and send, so both the round trip and the timeout include the time these
    // calls take.
    const Clock::time_point sent = Clock::now();
    if (connect(s, (const sockaddr*)&to, toLength) == 0 && send(s, request, length, 0) == (ssize_t)length) {
        const Clock::time_point end = sent + std::chrono::milliseconds(timeoutMs);
        // Static, so 64 KiB stay off the stack; all calls share it, so two threads must not be in
        // Exchange at once.
        static char answer[65536];  // the largest datagram
        // Only a matching reply or the deadline ends the loop. Other datagrams are skipped without
        // extending the time, as end stays fixed.
        for (Clock::time_point now = sent; now < end && ms < 0; now = Clock::now()) {
            pollfd ready = {s, POLLIN, 0};
            // Rounded up: with 0.4 ms left, rounding down would give poll a wait of 0 and the loop
            // would spin until the deadline.
            int wait = (int)std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
            if (poll(&ready, 1, wait) <= 0) continue;
            ssize_t got = recv(s, answer, sizeof answer, 0);
            // The cast keeps the comparison signed: a failed recv gives -1, which counts as too
            // short, so memcmp never looks at bytes that were not received.
            if (got < (ssize_t)wordLength || memcmp(answer, word, wordLength) != 0) continue;
            ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            // Assigned by length, so zero bytes inside the reply are kept. Without a matching
            // reply *reply stays as the caller left it.
            if (reply) reply->assign(answer, (size_t)got);
        }
    }
    close(s);
    return ms;
}

double StatusRoundTrip(const std::string& host, unsigned short port, int timeoutMs) {
    // An array rather than a pointer, so that sizeof gives the length of the request, the
    // literal's terminating zero included.
    const char request[] = STATUS_REQUEST;
    return Exchange(host, port, request, sizeof request, CONNECTIONLESS_MARKER "print", timeoutMs, nullptr);
}

// A log that cannot be opened yields no lines and so counts as 0, the same as a decoyd that was
// never asked. The logs keep growing, so the tests take the difference of two counts.
int Requests(const Lan& lan, const std::string& host, unsigned short port) {
    std::ifstream log(lan.logs + "/" + host + "-" + std::to_string(port) + ".log");
    // decoyd logs "sender (port): 'text'" per datagram, "[sender]:port: 'text'" for an IPv6 one.
    const std::string from = lan.client + " (";
    const std::string from6 = "[" + lan.client6 + "]:";
    int count = 0;
    // Compared at the start of the line only, so an address inside the logged text does not count.
    // The " (" after the address keeps a client ending in .1 from matching a sender ending in .10.
    for (std::string line; std::getline(log, line);)
        if (line.compare(0, from.size(), from) == 0 || (!lan.client6.empty() && line.compare(0, from6.size(), from6) == 0))
            count++;
    return count;
}

std::vector<int> Requests(const Lan& lan, unsigned short port) {
    std::vector<int> counts;
    for (const std::string& host : lan.hosts) counts.push_back(Requests(lan, host, port));
    return counts;
}

// Each call replaces the whole table, so numgen counts from 0 again: "numgen inc mod 20 == 7 drop"
// drops the 8th datagram after the call, then the 28th.
bool SetLoss(const Lan& lan, const std::string& rule, std::string& error) {
    std::string nft = NftProgram();
    if (nft.empty()) {
        error = "nft is missing: scripts/setup.sh installs nftables";
        return false;
    }
    // Declaring the table first makes the delete work also when none exists.
    // The client's own broadcasts come back to its input too: they are not
    // counted. In the IPv6 box the hosts' datagrams are counted by a rule
    // of their own (the master's, IPv4, by the first).
    std::string rules = "table inet brisvue_loss\ndelete table inet brisvue_loss\n";
    // The address and udp matches stand before the rule's text, so numgen advances only for
    // datagrams that passed them. With an empty rule only the delete above remains.
    if (!rule.empty())
        rules += "table inet brisvue_loss {\n"
                 "  chain input {\n"
                 "    type filter hook input priority filter; policy accept;\n"
                 "    ip saddr " + Network(lan) + " ip saddr != " + lan.client + " meta l4proto udp " + rule + "\n" +
                 (lan.client6.empty() ? std::string()
                                      : "    ip6 saddr fd77::/64 ip6 saddr != " + lan.client6 + " meta l4proto udp " +
                                            rule + "\n") +
                 "  }\n"
                 "}\n";
    testsupport::Child run;
    if (!run.Start({nft, "-f", "-"})) {
        error = "nft could not be started";
        return false;
    }
    run.WriteStdin(rules);
    // nft reads its rules to the end of input; with the pipe left open it would go on waiting for
    // more.
    run.CloseStdin();
    int code = run.Wait(10000);
    if (code != 0) {
        error = "nft failed (" + std::to_string(code) + "): " + run.Stderr() + "\n" + rules;
        return false;
    }
    return true;
}

// extra is appended as it stands, so each of its lines needs its own newline, as in "Retries 0\n".
// IPv6 addresses go in without brackets, unlike in ServerOf.
std::string Config(const std::vector<std::string>& addresses, const std::vector<unsigned short>& ports,
                   const std::string& extra) {
    std::string text = "; written by the test\n";
    for (const std::string& address : addresses) text += "Address " + address + "\n";
    for (unsigned short port : ports) text += "Port " + std::to_string(port) + "\n";
    return text + extra;
}

std::vector<std::string> Listed() {
    std::vector<std::string> listed;
    // One entry per index, "?" where there is no record, so entry i belongs to ServerTable.At(i);
    // callers use the position to find a row or its ping.
    for (int32_t i = 0; i < ServerTable.Count(); i++) {
        const ServerRecord* record = ServerTable.At(i);
        char address[SERVER_ADDRESS_TEXT_SIZE] = "?";
        if (record) FormatServerAddress(record->address, address, sizeof address);
        listed.push_back(address);
    }
    return listed;
}

// Ordered by host, then by port. Answers may be listed in another order, so the tests sort both
// sides before comparing.
std::vector<std::string> Everyone(const Lan& lan, const std::vector<unsigned short>& ports) {
    std::vector<std::string> all;
    for (const std::string& host : lan.hosts)
        for (unsigned short port : ports) all.push_back(ServerOf(host, port));
    return all;
}

// Call it before the client starts, since it works through this process's environment. dir must
// already exist, as mkdir makes one level only.
void OwnFolders(const std::string& dir) {
    std::string home = dir + "/config-home", system = dir + "/config-dirs", runtime = dir + "/runtime";
    mkdir(home.c_str(), 0700);
    mkdir(system.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
}

// A set 20 ms gives 7 ms either way, and 350 ms gives 40, so Within then takes 310 to 390, both
// ends included.
double Tolerance(int rtt) { return rtt * 0.1 + 5; }

bool Within(double ms, int rtt) { return ms >= rtt - Tolerance(rtt) && ms <= rtt + Tolerance(rtt); }

// Undoes ServerOf: "[fd77::1]:27910" gives "fd77::1". Text without a colon, such as the "?" of
// Listed, comes back whole.
std::string HostOf(const std::string& server) {
    if (!server.empty() && server[0] == '[') return server.substr(1, server.find(']') - 1);
    return server.substr(0, server.rfind(':'));
}

// Compares text, so host must be spelled as in LANBOX_HOSTS. In a box without round trips the loop
// never runs and every host gives -1.
int RttOf(const Lan& lan, const std::string& host) {
    for (size_t h = 0; h < lan.hosts.size() && h < lan.rtts.size(); h++)
        if (lan.hosts[h] == host) return lan.rtts[h];
    return -1;
}

}  // namespace lanbox
