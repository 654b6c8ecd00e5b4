#ifndef CORVANTA_GENOME_ALLELECOUNTS_H
#define CORVANTA_GENOME_ALLELECOUNTS_H

#include "foundation/CpuFeatures.h"

#include <cstddef>
#include <cstdint>

namespace Simulation {

// Adds to counts[b], for every bit position b below words * 32, the number of
// rows whose bit b is set. Each row is `words` 32-bit blocks (bit b in block
// b / 32 at bit b % 32). Whole words of 16 rows at a time go through
// bit-sliced column counters (carry-save adders), so the work per row is a
// few logical operations per word, not one per set bit. `path` must be
// available on this processor; every path gives the same counts.
void CountColumnBits(Utility::SimdPath path, const std::uint32_t* const* rows, std::size_t rowCount,
                     std::size_t words, std::uint32_t* counts);

} // namespace Simulation

#endif
