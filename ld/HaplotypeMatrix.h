#ifndef CORVANTA_LD_HAPLOTYPEMATRIX_H
#define CORVANTA_LD_HAPLOTYPEMATRIX_H

#include "genome/Chromosome.h"
#include "genome/Locus.h"
#include "ld/LargeArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Simulation {
namespace Visualization {

// The alleles of the counted chromosomes laid out once per locus: row k holds
// one bit per chromosome (bit c of word c / 64 set when chromosome c carries
// allele 2 at locus k). Two loci's haplotype counts then come from one
// popcount(a AND b) over their rows and the two allele-2 counts.
class HaplotypeMatrix {
public:
    HaplotypeMatrix() : haplotypes(0), words(0), bits(nullptr, LargeArrayDeleter<std::uint64_t>{}) {}

    // Lays out chromosomes 0 .. count - 1 over the given loci (read at their
    // ids). Delayed chromosomes are read through their parents.
    void Build(const std::vector<Chromosome>& chromosomes, std::size_t count, const std::vector<Locus>& loci);
    void Clear();

    bool Empty() const { return allele2.empty(); }
    std::size_t Haplotypes() const { return haplotypes; }
    std::size_t Words() const { return words; }
    std::size_t Rows() const { return allele2.size(); }
    const std::uint64_t* Row(std::size_t k) const { return bits.get() + k * words; }
    // Chromosomes carrying allele 2 at locus k.
    unsigned Allele2(std::size_t k) const { return allele2[k]; }
    // Chromosomes carrying allele 2 at both loci.
    unsigned Both(std::size_t i, std::size_t j) const { return PopcountAnd(Row(i), Row(j), words); }

    // popcount(a AND b) over n words.
    static unsigned PopcountAnd(const std::uint64_t* a, const std::uint64_t* b, std::size_t n);

private:
    std::size_t haplotypes;
    std::size_t words;
    LargeArray<std::uint64_t> bits;
    std::vector<unsigned> allele2;
};

} // namespace Visualization
} // namespace Simulation

#endif
