#include "genome/PositionIndex.h"

#include <gtest/gtest.h>

#include <random>

// The flat lookup must give exactly the tree's lower bound: the locus at the
// greatest location not above a position, the first indexed on a tie.
TEST(PositionIndex, FlatLookupMatchesTheTree) {
    std::mt19937 rng(17);
    for (int round = 0; round < 30; ++round) {
        Simulation::PositionIndex index;
        std::vector<unsigned> keys;
        int n = 1 + static_cast<int>(rng() % 3000);
        bool wide = round % 3 == 0;
        for (int i = 0; i < n; ++i) {
            unsigned k = wide ? static_cast<unsigned>(rng()) : 4000000000u + static_cast<unsigned>(rng() % 5000);
            if (i > 0 && rng() % 5 == 0)
                k = keys[rng() % keys.size()];   // shared locations
            keys.push_back(k);
            index.Insert(k, i);
        }
        std::vector<unsigned> probes = {0u, 4294967295u};
        for (unsigned k : keys) {
            probes.push_back(k);
            probes.push_back(k - 1);
            probes.push_back(k + 1);
        }
        for (int i = 0; i < 2000; ++i)
            probes.push_back(wide ? static_cast<unsigned>(rng()) : 4000000000u + static_cast<unsigned>(rng() % 6000));
        for (unsigned p : probes) {
            auto* node = index.LowerBound(p);
            ASSERT_EQ(index.Find(p), node ? node->value : -1) << "position " << p;
        }
        // A change rebuilds the flat copy.
        index.Insert(0u, -7);
        EXPECT_EQ(index.Find(0u), -7);
        Simulation::PositionIndex copy(index);
        EXPECT_EQ(copy.Find(0u), -7);
        index.Clear();
        EXPECT_EQ(index.Find(12345u), -1);
    }
}
