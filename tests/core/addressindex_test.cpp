// SPDX-License-Identifier: GPL-2.0-or-later
// The address index over an array of its own: many addresses of both
// families inserted, found, removed and inserted again as it grows; every
// order of removals from crowded runs of slots, wrapping round the end;
// elements moved as the lists move their rows; a rebuild after a reorder.
#include "core/addressindex.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

struct Owner {
    std::vector<ServerAddress> elements;
};

const ServerAddress* ElementAt(const void* owner, uint32_t position) {
    return &static_cast<const Owner*>(owner)->elements[position];
}

// Many ports of few IPv4 addresses, and IPv6 addresses that differ in their
// last bytes: keys that a weak hash would crowd together. One address per n.
ServerAddress NthAddress(uint32_t n) {
    if (n % 4 == 3) {
        ServerAddress address{};
        address.family = ADDRESS_IPV6;
        address.ip[0] = 0x20;
        address.ip[1] = 0x01;
        uint32_t bytes = htonl(n);
        memcpy(address.ip + 12, &bytes, sizeof bytes);
        address.port = htons(27910);
        return address;
    }
    return ServerAddressV4(htonl(0x0A000000u + n / 64), htons((uint16_t)(27910 + n % 64)));
}

class AddressIndexTest : public testing::Test {
protected:
    void SetUp() override { AddressIndexInit(&index, ElementAt, &owner); }
    void TearDown() override { AddressIndexFree(&index); }

    void Append(const ServerAddress& address) {
        owner.elements.push_back(address);
        ASSERT_TRUE(AddressIndexInsert(&index, (uint32_t)owner.elements.size() - 1));
        ASSERT_LE(index.count * 2, index.slotCount) << "more than half full";
    }
    // Every element of the owner that is indexed is found where it stands.
    void ExpectAllFound(const std::vector<bool>& indexed) {
        for (size_t i = 0; i < owner.elements.size(); i++)
            EXPECT_EQ(AddressIndexFind(&index, owner.elements[i]), indexed[i] ? (int32_t)i : -1) << i;
    }

    Owner owner;
    AddressIndex index;
};

TEST_F(AddressIndexTest, AnEmptyIndexFindsNothing) {
    AddressIndex zeroed{};
    EXPECT_EQ(AddressIndexFind(&zeroed, NthAddress(1)), -1);
    EXPECT_FALSE(AddressIndexRemove(&zeroed, NthAddress(1)));
    EXPECT_FALSE(AddressIndexMove(&zeroed, NthAddress(1), 0));
    EXPECT_EQ(AddressIndexFind(&index, NthAddress(1)), -1);
}

TEST_F(AddressIndexTest, ManyAddressesInsertedFoundRemovedAndInsertedAgain) {
    const uint32_t count = 40000;
    for (uint32_t i = 0; i < count; i++) Append(NthAddress(i));
    EXPECT_EQ(index.count, count);
    EXPECT_LE(index.slotCount, 4 * count) << "grown no further than it must";
    std::vector<bool> indexed(count, true);
    ExpectAllFound(indexed);
    EXPECT_EQ(AddressIndexFind(&index, NthAddress(count)), -1);
    ServerAddress otherFamily = NthAddress(0);
    otherFamily.family = ADDRESS_IPV6;
    EXPECT_EQ(AddressIndexFind(&index, otherFamily), -1) << "the family is part of the key";

    // Every third, in a scattered order.
    std::vector<uint32_t> gone;
    for (uint32_t i = 0; i < count; i += 3) gone.push_back(i);
    std::shuffle(gone.begin(), gone.end(), std::mt19937(7));
    for (uint32_t i : gone) {
        ASSERT_TRUE(AddressIndexRemove(&index, owner.elements[i])) << i;
        indexed[i] = false;
    }
    EXPECT_FALSE(AddressIndexRemove(&index, owner.elements[gone[0]])) << "removed once";
    EXPECT_EQ(index.count, count - (uint32_t)gone.size());
    ExpectAllFound(indexed);

    // Back at new positions; the old ones are no longer the index's.
    for (uint32_t i : gone) {
        Append(owner.elements[i]);
        owner.elements[i] = ServerAddress{};
        indexed.push_back(true);
    }
    EXPECT_EQ(index.count, count);
    ExpectAllFound(indexed);
}

// A table of 64 slots half full has long runs; removing in any order, the
// runs that wrap round the end among them, keeps every other key findable.
TEST_F(AddressIndexTest, RemovalsFromCrowdedRunsKeepEveryOtherFindable) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        AddressIndexFree(&index);
        owner.elements.clear();
        std::set<uint32_t> drawn;
        while (drawn.size() < 32) {
            uint32_t n = (uint32_t)random();
            if (drawn.insert(n).second) Append(NthAddress(n));
        }
        ASSERT_EQ(index.slotCount, 64u);
        std::vector<bool> indexed(32, true);
        std::vector<uint32_t> order(32);
        for (uint32_t i = 0; i < 32; i++) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (uint32_t i : order) {
            ASSERT_TRUE(AddressIndexRemove(&index, owner.elements[i])) << i;
            indexed[i] = false;
            for (uint32_t j = 0; j < 32; j++)
                if (indexed[j]) {
                    ASSERT_GE(AddressIndexFind(&index, owner.elements[j]), 0) << j;
                }
        }
        EXPECT_EQ(index.count, 0u);
    }
}

// The lists' way: a row taken out leaves the last row in its place.
TEST_F(AddressIndexTest, MovedElementsAreFoundAtTheirNewPlace) {
    for (uint32_t i = 0; i < 2000; i++) Append(NthAddress(i * 7));
    std::mt19937 random(3);
    while (!owner.elements.empty()) {
        uint32_t taken = (uint32_t)(random() % owner.elements.size());
        uint32_t last = (uint32_t)owner.elements.size() - 1;
        ASSERT_TRUE(AddressIndexRemove(&index, owner.elements[taken]));
        if (taken != last) {
            ASSERT_TRUE(AddressIndexMove(&index, owner.elements[last], taken));
            owner.elements[taken] = owner.elements[last];
        }
        owner.elements.pop_back();
        if (owner.elements.size() % 97 == 0) ExpectAllFound(std::vector<bool>(owner.elements.size(), true));
    }
    EXPECT_EQ(index.count, 0u);
}

TEST_F(AddressIndexTest, ARebuildFindsEveryElementWhereTheReorderPutIt) {
    for (uint32_t i = 0; i < 1000; i++) Append(NthAddress(i));
    std::reverse(owner.elements.begin(), owner.elements.end());
    owner.elements.resize(600);
    ASSERT_TRUE(AddressIndexRebuild(&index, 600));
    EXPECT_EQ(index.count, 600u);
    ExpectAllFound(std::vector<bool>(600, true));
    EXPECT_EQ(AddressIndexFind(&index, NthAddress(0)), -1) << "no longer the owner's";
    ASSERT_TRUE(AddressIndexRebuild(&index, 0));
    EXPECT_EQ(AddressIndexFind(&index, owner.elements[0]), -1);
}

}  // namespace
