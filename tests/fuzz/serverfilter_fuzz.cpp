// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the quick filter and the rules in words: the bytes up to
// the first line feed are what the user typed, the rest a status reply of
// at most 2047 characters. The filter must show the row exactly when every
// blank-separated word, case folded, lies in one of its texts (checked
// against a plain search of each word as typed; with double quotes typed,
// whole words are asked, so a row shown must at least hold each of their
// words that way), name a player that is there, and the rule lines must fit
// their buffer whole.
#include "core/rules.h"
#include "core/serverfacts.h"
#include "core/serverfilter.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Folded(const char* text) {
    std::string folded = text ? text : "";
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return folded;
}

// Every word of typed, as typed, found in one of the texts.
bool EveryWordFound(const std::string& typed, const std::vector<std::string>& texts) {
    std::string word;
    for (size_t i = 0; i <= typed.size(); i++) {
        char c = i < typed.size() ? typed[i] : ' ';
        if (c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            word += c;
            continue;
        }
        if (word.empty()) continue;
        std::string folded = Folded(word.c_str());
        bool found = false;
        for (const std::string& text : texts) found = found || text.find(folded) != std::string::npos;
        if (!found) return false;
        word.clear();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* feed = static_cast<const uint8_t*>(memchr(data, '\n', size));
    size_t typedSize = feed ? (size_t)(feed - data) : size;
    std::string typed(reinterpret_cast<const char*>(data), typedSize);
    typed = typed.c_str();  // the entry field's text ends at a NUL
    size_t replySize = feed ? size - typedSize - 1 : 0;
    if (replySize > 2047) replySize = 2047;
    char* reply = static_cast<char*>(malloc(replySize + 1));
    if (!reply) return 0;
    if (replySize) memcpy(reply, feed + 1, replySize);
    reply[replySize] = '\0';

    PtrVector<InfoPair> info(20);
    PtrVector<PlayerEntry> players(16);
    ParseStatusReply(reply, &info, &players);
    ServerFacts facts{};
    FillServerFacts(&facts, &info, players.Count(), 50);
    const char* host = InfoValue(&info, "hostname");
    const char* map = InfoValue(&info, "mapname");
    const char* address = InfoValue(&info, "ip-address");
    FilterRow row{host, map, facts.game, address, &players, &facts, false, false};

    ServerFilter filter{};
    if (!SetFilterText(&filter, typed.c_str())) abort();
    std::vector<std::string> texts{Folded(host), Folded(map), Folded(facts.game), Folded(address)};
    for (int32_t i = 0; i < players.Count(); i++) texts.push_back(Folded(players.At(i)->name));
    bool shown = FilterMatches(&filter, &row);
    bool found = EveryWordFound(typed, texts);
    if (typed.find('"') == std::string::npos ? shown != found : shown && !found) abort();
    int32_t player = FirstMatchingPlayer(&filter, &row);
    if (player != INT_MAX && (player < 0 || player >= players.Count())) abort();
    ReleaseFilter(&filter);

    char rules[RULES_TEXT_SIZE];
    size_t length = FormatRules(rules, sizeof rules, &info);
    if (length != strlen(rules) || length >= sizeof rules) abort();
    free(reply);
    return 0;
}
