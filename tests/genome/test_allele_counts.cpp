// Column counts by whole words against a bit-by-bit count, on every
// machine-code path the processor has.
#include "genome/AlleleCounts.h"
#include "support/SimdPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using Simulation::CountColumnBits;

// Row counts around the 16 rows of a step and the 4,080 rows after which the
// counters are emptied, row lengths around the vector widths (a partial last
// vector), dense, sparse and all-set rows (the counters' largest values).
TEST(AlleleCounts, WholeWordCountsEqualBitByBitCounts) {
    std::mt19937 rng(12);
    for (std::size_t words : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 17u, 33u}) {
        for (std::size_t rowCount : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 300u, 4080u, 4081u, 4097u}) {
            if (words > 9 && rowCount > 300)
                continue;
            // Each row its own allocation of exactly `words` blocks, so that
            // a read past a row's end shows under the address sanitizer.
            std::vector<std::vector<std::uint32_t>> data(rowCount);
            std::vector<const std::uint32_t*> rows(rowCount);
            for (std::size_t r = 0; r < rowCount; ++r) {
                data[r].resize(words);
                const unsigned kind = r % 7;
                for (std::uint32_t& w : data[r])
                    w = kind == 0 ? 0xFFFFFFFFu : kind == 1 ? (rng() & rng() & rng()) : kind == 2 ? 0u : rng();
                rows[r] = data[r].data();
            }
            std::vector<std::uint32_t> expected(words * 32, 3);   // counts are added to what is there
            for (std::size_t r = 0; r < rowCount; ++r)
                for (std::size_t b = 0; b < words * 32; ++b)
                    expected[b] += (data[r][b / 32] >> (b % 32)) & 1u;
            for (Utility::SimdPath path : TestSupport::AvailableSimdPaths()) {
                std::vector<std::uint32_t> counts(words * 32 + 1, 3);
                CountColumnBits(path, rows.data(), rowCount, words, counts.data());
                ASSERT_EQ(counts.back(), 3u) << "written beyond the counts";
                counts.pop_back();
                ASSERT_EQ(counts, expected) << "path " << int(path) << " words " << words << " rows " << rowCount;
            }
        }
    }
}
