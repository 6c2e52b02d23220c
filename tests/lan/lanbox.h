// SPDX-License-Identifier: GPL-2.0-or-later
// The LAN in a box as the programs that lanbox.sh runs in its client
// namespace see it: its addresses, what its decoyds logged, the loss of
// datagrams on the way to the client, and the servers brisvue listed.
#pragma once

#include <string>
#include <vector>

namespace lanbox {

struct Lan {
    std::string broadcast;             // the LAN's own broadcast address
    std::string client;                // the client namespace's address
    std::vector<std::string> hosts;    // one address per host, in host order
    std::vector<unsigned short> ports; // every host has a decoyd on each
    std::string logs;                  // folder of the decoyd logs
    // Only in an internet in a box (lanbox.sh --wan), else empty and 0:
    std::vector<int> rtts;  // the round trip set for each host, in host order, in ms
    std::string master;     // the host kept for a master server, without a decoyd
    int masterRtt = 0;      // its round trip, in ms
    // Only in an IPv6 box (lanbox.sh --wan --ipv6), whose hosts (above)
    // then are IPv6 addresses, answering on IPv6 alone:
    std::string client6;    // the client's IPv6 address, else empty
};

// The box this program runs in, from the environment lanbox.sh sets; false
// when it runs outside one.
bool Inside(Lan& lan);

// "address:port" of a host of the box: "[v6]:port" for an IPv6 one.
std::string ServerOf(const std::string& host, unsigned short port);

// One status request from this namespace to host:port and its reply: the
// round trip in milliseconds, or -1 when no reply came within timeoutMs.
double StatusRoundTrip(const std::string& host, unsigned short port, int timeoutMs);

// Sends request to host:port from a socket of its own and waits up to
// timeoutMs for a reply that starts with word: its round trip in
// milliseconds, and the reply in *reply (when not null); -1 when none came.
double Exchange(const std::string& host, unsigned short port, const void* request, size_t length, const char* word,
                int timeoutMs, std::string* reply);

// How many datagrams from the client the decoyd on host:port has logged.
int Requests(const Lan& lan, const std::string& host, unsigned short port);
// The same for every host on port, in host order.
std::vector<int> Requests(const Lan& lan, unsigned short port);

// Drops datagrams from the LAN's hosts to the client, in the client's input,
// by an nftables rule's matches and verdict for them (e.g. "numgen inc mod
// 10 == 0 drop"); an empty rule drops none. True when nft took it; error
// gets why not.
bool SetLoss(const Lan& lan, const std::string& rule, std::string& error);

// A brisvue.cfg: one "Address" line per address, one "Port" line per port,
// then extra.
std::string Config(const std::vector<std::string>& addresses, const std::vector<unsigned short>& ports,
                   const std::string& extra = "");

// "address:port" of every record in ServerTable, in table order.
std::vector<std::string> Listed();
// "address:port" of every host on every port.
std::vector<std::string> Everyone(const Lan& lan, const std::vector<unsigned short>& ports);

// Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS and XDG_RUNTIME_DIR at folders
// inside dir, so no configuration of the user or the system is read, and
// DBUS_SESSION_BUS_ADDRESS at a bus that is not there.
void OwnFolders(const std::string& dir);

// A round trip is right within 10 % and 5 ms of the one set: the wires keep
// their delays by timers of their own, on a machine shared with other work.
double Tolerance(int rtt);
bool Within(double ms, int rtt);

// The address of "address:port" (or "[v6]:port"), without the port (and brackets).
std::string HostOf(const std::string& server);

// The round trip set for host, -1 when it is none of the box's hosts.
int RttOf(const Lan& lan, const std::string& host);

}  // namespace lanbox
