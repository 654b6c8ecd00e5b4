#ifndef CORVANTA_GENOME_RANDOMSTART_H
#define CORVANTA_GENOME_RANDOMSTART_H

#include "foundation/CpuFeatures.h"
#include "genome/Locus.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Simulation {

// The random start's rule for one list of loci, worked out once for many
// chromosomes. Locus i takes allele 2 when !(double(freq1) >= u) for its draw
// u = k / 2^32, k the generator's 32-bit output. u is k * 2^-32 exactly, and
// double(freq1) * 2^32 is exact too (a float's exponent range lies well
// inside a double's), so for freq1 >= 0 the rule is k > floor(freq1 * 2^32):
// an integer cut-off per locus, compared with the raw outputs. A freq1 below
// 0 or not a number gives allele 2 whatever the draw.
class StartCutoffs {
public:
    explicit StartCutoffs(const std::vector<Locus>& loci);
    std::size_t Size() const { return biased.size(); }

    // Sets bits 0 .. n - 1 of `blocks` (32-bit blocks, bit i in block i / 32)
    // from the draws of loci 0 .. n - 1 (n at most Size()) and leaves every
    // other bit, through the given machine-code path (which must be
    // available).
    void Apply(Utility::SimdPath path, const std::uint32_t* draws, std::size_t n, std::uint32_t* blocks) const;

    // The cut-off floor(freq1 * 2^32) held to [0, 2^32 - 1], and whether the
    // locus is allele 2 whatever the draw; for tests.
    std::uint32_t Cutoff(std::size_t i) const { return biased[i] ^ 0x80000000u; }
    bool Always(std::size_t i) const { return (always[i / 64] >> (i % 64)) & 1u; }

private:
    // The cut-offs with the sign bit flipped, so that the processor's signed
    // comparison of flipped draws is the unsigned comparison.
    std::vector<std::uint32_t> biased;
    // Per 64 loci, the loci that are allele 2 whatever the draw.
    std::vector<std::uint64_t> always;
};

} // namespace Simulation

#endif
