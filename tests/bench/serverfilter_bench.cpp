// SPDX-License-Identifier: GPL-2.0-or-later
// What the quick filter costs a row, and that the cost stays the same as the
// list grows: each filter is run over lists of 1,000, 10,000 and 100,000
// rows, beside a walk that only reads every text of every row once (the
// least any filter must do), and the time per row is given as a multiple of
// that walk's, so that the caches of a long list weigh on both alike.
#include "core/serverfilter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Rows of the size a real list holds: a host, a map, a game, an address and
// eight players each, all different, no two rows alike.
struct Lists {
    std::vector<std::string> texts;  // host, map, game, address per row
    std::vector<PtrVector<PlayerEntry>*> players;
    std::vector<ServerFacts> facts;
    std::vector<FilterRow> rows;

    explicit Lists(int count) {
        const char* maps[] = {"q2dm1", "q2dm2", "q2dm8", "base1", "q2ctf5", "fact3"};
        const char* games[] = {"baseq2", "ctf", "rogue", "xatrix", "action"};
        texts.reserve((size_t)count * 4);
        for (int i = 0; i < count; i++) {
            texts.push_back("Quake II server number " + std::to_string(i) + " [EU] deathmatch");
            texts.push_back(maps[i % 6]);
            texts.push_back(games[i % 5]);
            texts.push_back("10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                            std::to_string(i % 256) + ":27910");
            auto* list = new PtrVector<PlayerEntry>(8);
            for (int p = 0; p < 8; p++) {
                std::string name = "player" + std::to_string(i * 8 + p);
                list->Add(NewPlayerEntry(name.c_str(), "0", "50", 0));
            }
            players.push_back(list);
            facts.push_back({8, 16, i % 3 == 0 ? 1 : 0, 20 + i % 200, games[i % 5]});
        }
        for (int i = 0; i < count; i++)
            rows.push_back({texts[(size_t)i * 4].c_str(), texts[(size_t)i * 4 + 1].c_str(),
                            texts[(size_t)i * 4 + 2].c_str(), texts[(size_t)i * 4 + 3].c_str(), players[(size_t)i],
                            &facts[(size_t)i], false, false});
    }
    ~Lists() {
        for (auto* list : players) delete list;
    }
};

size_t TextLengths(const FilterRow* row) {
    size_t total = strlen(row->host) + strlen(row->map) + strlen(row->game) + strlen(row->address);
    for (int32_t i = 0; i < row->players->Count(); i++) total += strlen(row->players->At(i)->name);
    return total;
}

// Nanoseconds per row of one pass over the list, the median of seven
// passes: the filter's, or the walk's when filter is null.
double NanosecondsPerRow(const ServerFilter* filter, const Lists& lists) {
    std::vector<double> passes;
    volatile size_t sink = 0;
    for (int pass = 0; pass < 7; pass++) {
        size_t count = 0;
        auto start = std::chrono::steady_clock::now();
        for (const FilterRow& row : lists.rows) count += filter ? (FilterMatches(filter, &row) ? 1 : 0) : TextLengths(&row);
        auto took = std::chrono::steady_clock::now() - start;
        passes.push_back(std::chrono::duration<double, std::nano>(took).count() / (double)lists.rows.size());
        sink = sink + count;
    }
    std::sort(passes.begin(), passes.end());
    return passes[passes.size() / 2];
}

std::string DistinctWords(size_t characters) {
    std::string text;
    for (int i = 0; text.size() < characters; i++) text += "w" + std::to_string(i * 7919) + " ";
    return text.substr(0, characters);
}

}  // namespace

int main() {
    struct Case {
        const char* name;
        std::string text;
        bool noPassword;
        int32_t pingUnder;
    };
    const Case cases[] = {
        {"a map", "q2dm1", false, 0},
        {"a player", "player4242", false, 0},
        {"two words and switches", "deathmatch q2dm", true, 100},
        {"a word nobody has", "zzzz", false, 0},
        {"a player in quotes", "\"player4242\"", false, 0},
        {"whole words of a host in quotes", "\"server number 4242\"", false, 0},
        {"10,000 characters, distinct words", DistinctWords(10000), false, 0},
        {"10,000 characters, one letter again", std::string(10000, 'e'), false, 0},
    };
    const int sizes[] = {1000, 10000, 100000};
    std::vector<Lists*> lists;
    for (int size : sizes) lists.push_back(new Lists(size));

    double walk[3];
    for (int i = 0; i < 3; i++) walk[i] = NanosecondsPerRow(nullptr, *lists[(size_t)i]);
    printf("%-38s %16s %16s %16s\n", "ns per row (x the walk)", "1,000 rows", "10,000 rows", "100,000 rows");
    printf("%-38s %9.1f (1.00) %9.1f (1.00) %9.1f (1.00)\n", "the walk: every text read once", walk[0], walk[1],
           walk[2]);
    for (const Case& c : cases) {
        ServerFilter filter{};
        if (!SetFilterText(&filter, c.text.c_str())) return 1;
        filter.noPassword = c.noPassword;
        filter.pingUnder = c.pingUnder;
        printf("%-38s", c.name);
        for (int i = 0; i < 3; i++) {
            double perRow = NanosecondsPerRow(&filter, *lists[(size_t)i]);
            printf(" %9.1f (%4.2f)", perRow, perRow / walk[i]);
        }
        printf("\n");
        ReleaseFilter(&filter);
    }
    for (Lists* list : lists) delete list;
    return 0;
}
