// SPDX-License-Identifier: GPL-2.0-or-later
// A server's variables and players made from plain texts, for the tests of
// what reads them (facts, filter, rules) without a reply to parse.
#pragma once

#include "core/servertable.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace infopairs {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fills info with copies of the pairs, in order.
inline void Fill(PtrVector<InfoPair>* info, const Pairs& pairs) {
    for (const auto& [key, value] : pairs) info->Add(NewInfoPair(key.c_str(), value.c_str()));
}

// Fills players with entries of these names (frags and ping "0").
inline void FillPlayers(PtrVector<PlayerEntry>* players, const std::vector<std::string>& names) {
    for (const std::string& name : names) players->Add(NewPlayerEntry(name.c_str(), "0", "0", 0));
}

}  // namespace infopairs
