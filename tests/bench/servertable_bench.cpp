// SPDX-License-Identifier: GPL-2.0-or-later
// How fast a reply becomes a server record: the parser alone, and AddServer
// with its table work, on decoyd's status reply and on one that fills the
// whole 2047-character text.
#include "core/servertable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

const std::string DecoyReply =
    "127.0.0.1\n\xff\xff\xff\xffprint\n"
    "\\mapname\\q4dm25\\ngWorldStats_Status\\<<< Disabled >>>\\Score_B\\WARMUP\\Score_A\\WARMUP"
    "\\match_info\\None\\match_type\\TeamPlay\\time_remaining\\WARMUP\\gamedate\\Jul  1 1999"
    "\\gamename\\OSP Tourney DM v(2.5)\\port\\27910\\hostname\\OSP Tourney DM\\maxclients\\255"
    "\\protocol\\34\\cheats\\0\\timelimit\\20\\fraglimit\\0\\dmflags\\1072\\deathmatch\\1"
    "\\version\\3.20 x86 Oct 16 1998 OS/2 RELEASE\\gamedir\\tourney\\game\\tourney\n"
    "10 22 \"Tervo\"\n-1 50 \"Lucky\"\n";

std::string FullReply() {
    std::string text = "192.168.100.200\n\xff\xff\xff\xffprint\n\\hostname\\Big\\maxclients\\64";
    for (int i = 0; text.size() < 1200; i++) text += "\\key" + std::to_string(i) + "\\value" + std::to_string(i);
    text += "\n";
    for (int i = 0; text.size() < 2000; i++) text += std::to_string(i) + " " + std::to_string(i * 7) + " \"player " + std::to_string(i) + "\"\n";
    return text.substr(0, 2047);
}

void Parse(benchmark::State& state, const std::string& reply) {
    char text[2048];
    for (auto _ : state) {
        memcpy(text, reply.c_str(), reply.size() + 1);
        PtrVector<InfoPair> info(20);
        PtrVector<PlayerEntry> players(16);
        benchmark::DoNotOptimize(ParseStatusReply(text, &info, &players));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)reply.size());
}

void AddServers(benchmark::State& state, const std::string& reply) {
    // The datagram is what follows the sender's line, which AddServer makes.
    std::string datagram = reply.substr(reply.find('\n') + 1);
    const ServerAddress source = ServerAddressV4(htonl(INADDR_LOOPBACK), htons(26374));
    for (auto _ : state) {
        for (int i = 0; i < 100; i++) AddServer(datagram.data(), datagram.size(), source, -1);
        ServerTable.Clear();  // one refresh of 100 answers
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 100);
}

}  // namespace

BENCHMARK_CAPTURE(Parse, decoyd, DecoyReply);
BENCHMARK_CAPTURE(Parse, full_text, FullReply());
BENCHMARK_CAPTURE(AddServers, decoyd, DecoyReply);
BENCHMARK_CAPTURE(AddServers, full_text, FullReply());

BENCHMARK_MAIN();
