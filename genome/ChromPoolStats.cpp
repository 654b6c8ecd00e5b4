/*
 * Computes per-locus statistics for a chromosome pool and writes the pool's settings as text.
 * CalculateAlleleFrequencies counts allele-2 copies over the first chromosomes of the pool, stores
 * both frequencies on each pool locus, and aborts when no locus varies. GetAlleleFrequencies and
 * GetRecombinationFraction read those stored values back by locus index. WriteConfiguration and
 * WriteStyleSheetDetails emit lines built from the pool's fields, and SetOffspringLimits records
 * the range of offspring per coupling.
 */
#include "genome/ChromPool.h"

#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "genome/AlleleCounts.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace Simulation {

// Returns how many (locus, allele) pairs have zero copies among the counted chromosomes. Each
// monomorphic locus adds exactly one.
unsigned ChromPool::CalculateAlleleFrequencies(unsigned maxCount) {
    const std::size_t total = pool.size();
    if (total == 0)
        return 0;
    // Only the first m chromosomes are counted. With 100 in the pool, maxCount 40 gives m = 40,
    // while maxCount 0 or 150 gives m = 100.
    const std::size_t m = (maxCount > 0 && maxCount < total) ? maxCount : total;
    const std::size_t L = loci.size();

    // Copies of allele 2 per bit position (the locus id).
    std::size_t positions = 0;
    // Counts are indexed by locus id, so the table must reach the largest id. For example, ids {0,
    // 5, 9} give 10 slots.
    for (const Locus& l : loci)
        if (l.GetID() + std::size_t(1) > positions)
            positions = l.GetID() + std::size_t(1);
    std::vector<std::uint32_t> allele2(positions, 0);

    // Chromosomes holding their own bits over the pool's loci are counted by
    // whole words, all at once; any other one bit by bit.
    const std::size_t lociWords = (L + 31) / 32;
    std::vector<const std::uint32_t*> rows;
    rows.reserve(m);
    for (std::size_t c = 0; c < m; ++c) {
        const Chromosome& chrom = pool[c];
        if (chrom.HasOwnAlleles()) {
            const AlleleBits& bits = chrom.GetAlleles();
            const std::uint32_t* words = Words(bits);
            const std::size_t count = WordCount(bits);
            // A chromosome is queued for the column counter only when its word count equals the
            // pool's word count. The count > 0 test keeps empty rows out.
            if (count == lociWords && count > 0) {
                rows.push_back(words);
                continue;
            }
            // Whole words: visit the set bits only.
            for (std::size_t w = 0; w < count; ++w) {
                std::uint32_t word = words[w];
                while (word) {
                    // __builtin_ctz gives the index of the lowest set bit, which is valid because
                    // word is nonzero inside the loop. Bits beyond the table are ignored.
                    std::size_t position = w * 32 + static_cast<std::size_t>(__builtin_ctz(word));
                    if (position < positions)
                        ++allele2[position];
                    // This clears the lowest set bit, so the loop runs once per set bit.
                    word &= word - 1;
                }
            }
        } else {
            // Without its own bits, a chromosome is read through Allele, which follows delayed
            // parents locus by locus.
            for (const Locus& l : loci)
                if (chrom.Allele(l.GetID()))
                    ++allele2[l.GetID()];
        }
    }
    if (!rows.empty()) {
        std::vector<std::uint32_t> columns(lociWords * 32, 0);
        CountColumnBits(Utility::BestSimdPath(), rows.data(), rows.size(), lociWords, columns.data());
        const std::size_t shared = std::min(positions, columns.size());
        // columns[b] is added as the count for bit position b. Only positions that both tables
        // cover are merged.
        for (std::size_t b = 0; b < shared; ++b)
            allele2[b] += columns[b];
    }

    unsigned zeros = 0;
    for (Locus& l : loci) {
        std::uint32_t twos = allele2[l.GetID()];
        // Every counted chromosome holds one of the two alleles. For example, m = 40 and twos = 10
        // give ones = 30, so freq1 = 0.75 and freq2 = 0.25.
        std::uint32_t ones = static_cast<std::uint32_t>(m) - twos;
        l.SetFreq1(static_cast<float>(static_cast<double>(ones) / static_cast<double>(m)));
        l.SetFreq2(static_cast<float>(static_cast<double>(twos) / static_cast<double>(m)));
        // Since m > 0, ones and twos cannot both be zero, so a locus adds at most 1.
        zeros += (ones == 0) + (twos == 0);
    }

    // Every locus is fixed. The counted chromosomes are dumped to stdout before aborting.
    if (zeros == L) {
        for (std::size_t c = 0; c < m; ++c) {
            const std::vector<Locus>* chromLoci = pool[c].GetLoci();
            std::cout << "Loci Count: " << (chromLoci ? chromLoci->size() : 0) << "\t";
            std::cout.flush();
            pool[c].ShowGenotypes(60, '>');
            std::cout << "\n";
        }
        std::ostringstream text;
        text << "We have a problem. There are no variants in our pool at all. Every one of our " << m
             << " expressions is the same\n";
        Utility::Abort(text.str());
    }
    return zeros;
}

// Returns a copy from the full pool when it has entries. Otherwise the chromosome is rebuilt from
// the reduced entry through Chromosome's MinChrom assignment. In both cases at() throws
// std::out_of_range for a bad index.
Chromosome ChromPool::GetExpression(unsigned index) {
    if (!pool.empty())
        return pool.at(index);
    Chromosome c;
    MinChrom reduced = minimalPool.at(index);
    c = reduced;
    return c;
}

bool ChromPool::GetAlleleFrequencies(unsigned locus, float& freq1, float& freq2) const {
    // The index must be inside both the declared locus count and the stored loci. On failure the
    // outputs are left untouched.
    if (locus >= locusCount || locus >= loci.size())
        return false;
    freq1 = loci[locus].Freq1();
    freq2 = loci[locus].Freq2();
    return true;
}

double ChromPool::GetRecombinationFraction(unsigned locus) const {
    // An out-of-range locus reads as no recombination.
    if (locus >= locusCount || locus >= loci.size())
        return 0.0;
    return loci[locus].GetRecombFraction();
}

// Unlike the two getters above, there is no soft bound: at() throws std::out_of_range.
float ChromPool::GetErrorRate(unsigned locus) const { return loci.at(locus).GetErrorRate(); }

std::ostream& ChromPool::WriteConfiguration(std::ostream& os) {
    // Type 0 pools are described by their block definitions, type 1 by the file they were loaded
    // from. Any other value aborts.
    if (chromType == 0) {
        os << "ADD_CHROMOSOME " << blockCount << " " << label << "\n";
        for (const BlockDefinition& b : blocks)
            os << "ADD_BLOCK " << b.minSnps << " " << b.maxSnps << " " << b.blockRecombMin << " "
               << b.blockRecombMax << " " << b.snpRecombMin << " " << b.snpRecombMax << " " << b.frequency << "\n";
    } else if (chromType == 1) {
        os << "LOAD_CHROMOSOME \"" << locusFile << "\" " << label << "\n";
    } else {
        std::ostringstream text;
        text << "Unknown chromosome type: " << chromType << "\n";
        Utility::Abort(text.str());
    }
    return os;
}

std::ostream& ChromPool::WriteStyleSheetDetails(std::ostream& os) {
    os << "<LINK REL='stylesheet' TYPE='text/css' HREF=\"" << cssFilename << "\">\n";
    return os;
}

std::ostream& ChromPool::SetOffspringLimits(unsigned min, unsigned max) {
    minOffspring = min;
    maxOffspring = max;
    // Both fields are stored before the check. A call with min > max throws, and otherwise
    // announces the range and returns std::cout.
    if (min > max)
        throw Utility::Exception::General("Offsprint limits for max and min don't make sense.");
    std::cout << "Setting generational advancement to produce between " << min << " and " << max
              << " offspring per coupling. This does not strictly follow hardy-weinburg pricipals\n"
              << std::flush;
    return std::cout;
}

} // namespace Simulation
