#include "ld/HaplotypeMatrix.h"

#include "genome/BitWords.h"

#include <algorithm>

namespace Simulation {
namespace Visualization {

namespace {

unsigned PopcountAndPortable(const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
    unsigned total = 0;
    for (std::size_t w = 0; w < n; ++w)
        total += static_cast<unsigned>(__builtin_popcountll(a[w] & b[w]));
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) unsigned PopcountAndHardware(const std::uint64_t* a, const std::uint64_t* b,
                                                                 std::size_t n) {
    // Four independent sums keep the popcount unit busy.
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t w = 0;
    for (; w + 4 <= n; w += 4) {
        s0 += static_cast<std::uint64_t>(__builtin_popcountll(a[w] & b[w]));
        s1 += static_cast<std::uint64_t>(__builtin_popcountll(a[w + 1] & b[w + 1]));
        s2 += static_cast<std::uint64_t>(__builtin_popcountll(a[w + 2] & b[w + 2]));
        s3 += static_cast<std::uint64_t>(__builtin_popcountll(a[w + 3] & b[w + 3]));
    }
    for (; w < n; ++w)
        s0 += static_cast<std::uint64_t>(__builtin_popcountll(a[w] & b[w]));
    return static_cast<unsigned>(s0 + s1 + s2 + s3);
}
#endif

typedef unsigned (*PopcountAndFn)(const std::uint64_t*, const std::uint64_t*, std::size_t);

PopcountAndFn ChoosePopcount() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("popcnt"))
        return &PopcountAndHardware;
#endif
    return &PopcountAndPortable;
}

// Transposes a 32 x 32 bit block in place: bit c of a[r] goes to bit r of a[c].
void Transpose32(std::uint32_t a[32]) {
    std::uint32_t m = 0x0000FFFFu;
    for (unsigned j = 16; j != 0; j >>= 1, m ^= (m << j)) {
        for (unsigned k = 0; k < 32; k = ((k | j) + 1) & ~j) {
            const std::uint32_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

} // namespace

unsigned HaplotypeMatrix::PopcountAnd(const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
    static const PopcountAndFn chosen = ChoosePopcount();
    return chosen(a, b, n);
}

void HaplotypeMatrix::Clear() {
    haplotypes = words = 0;
    bits.clear();
    allele2.clear();
}

void HaplotypeMatrix::Build(const std::vector<Chromosome>& chromosomes, std::size_t count,
                            const std::vector<Locus>& loci) {
    Clear();
    count = std::min(count, chromosomes.size());
    haplotypes = count;
    words = (count + 63) / 64;
    const std::size_t n = loci.size();
    bits.assign(n * words, 0);
    allele2.assign(n, 0);
    if (n == 0 || count == 0)
        return;

    // Which row each id fills (the first locus with that id); ids read twice
    // are copied afterwards.
    std::size_t idCount = 0;
    for (const Locus& l : loci)
        idCount = std::max(idCount, static_cast<std::size_t>(l.GetID()) + 1);
    const std::size_t idWords = (idCount + 31) / 32;
    std::vector<long> rowOfId(idCount, -1);
    std::vector<char> wordNeeded(idWords, 0);
    std::vector<std::size_t> copies;   // rows whose id an earlier row holds
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned id = loci[k].GetID();
        if (rowOfId[id] < 0) {
            rowOfId[id] = static_cast<long>(k);
            wordNeeded[id / 32] = 1;
        } else {
            copies.push_back(k);
        }
    }

    // Words of delayed chromosomes, read allele by allele at the needed ids.
    std::vector<std::uint32_t> delayed(32 * idWords);
    const std::uint32_t* source[32];
    std::size_t sourceWords[32];
    std::uint32_t block[32];

    for (std::size_t c0 = 0; c0 < count; c0 += 32) {
        const std::size_t inBlock = std::min<std::size_t>(32, count - c0);
        for (std::size_t r = 0; r < 32; ++r) {
            source[r] = nullptr;
            sourceWords[r] = 0;
            if (r >= inBlock)
                continue;
            const Chromosome& chrom = chromosomes[c0 + r];
            if (chrom.HasOwnAlleles()) {
                source[r] = Simulation::Words(chrom.GetAlleles());
                sourceWords[r] = WordCount(chrom.GetAlleles());
            } else {
                std::uint32_t* own = delayed.data() + r * idWords;
                std::fill(own, own + idWords, 0u);
                for (std::size_t id = 0; id < idCount; ++id)
                    if (rowOfId[id] >= 0 && chrom.Allele(id))
                        own[id / 32] |= 1u << (id % 32);
                source[r] = own;
                sourceWords[r] = idWords;
            }
        }
        const std::size_t outWord = c0 / 64;
        const unsigned shift = static_cast<unsigned>(c0 % 64);
        for (std::size_t w = 0; w < idWords; ++w) {
            if (!wordNeeded[w])
                continue;
            for (std::size_t r = 0; r < 32; ++r)
                block[r] = w < sourceWords[r] ? source[r][w] : 0u;
            Transpose32(block);
            const std::size_t idBase = w * 32;
            const std::size_t idEnd = std::min(idCount, idBase + 32);
            for (std::size_t id = idBase; id < idEnd; ++id) {
                const long row = rowOfId[id];
                if (row >= 0 && block[id - idBase])
                    bits[static_cast<std::size_t>(row) * words + outWord] |=
                        static_cast<std::uint64_t>(block[id - idBase]) << shift;
            }
        }
    }

    for (std::size_t k : copies) {
        const std::size_t from = static_cast<std::size_t>(rowOfId[loci[k].GetID()]);
        std::copy(bits.begin() + from * words, bits.begin() + (from + 1) * words, bits.begin() + k * words);
    }
    for (std::size_t k = 0; k < n; ++k) {
        unsigned ones = 0;
        const std::uint64_t* row = Row(k);
        for (std::size_t w = 0; w < words; ++w)
            ones += static_cast<unsigned>(__builtin_popcountll(row[w]));
        allele2[k] = ones;
    }
}

} // namespace Visualization
} // namespace Simulation
