/*
 * Lays out, for each locus, one bit per chromosome so that the haplotype counts of any two loci
 * come from a single AND-and-popcount over their rows. Build gathers each chromosome's allele
 * words, either its own or, for a delayed chromosome, read allele by allele into a buffer. It
 * transposes them in 32 x 32 bit blocks from chromosome order into locus order, copies rows whose
 * id an earlier locus already filled, and then counts allele 2 on every row. PopcountAnd settles
 * on a hardware or a portable counter the first time it is called, and Both reaches it through
 * that choice. Rows are only meaningful after Build; Clear empties everything.
 */
#include "ld/HaplotypeMatrix.h"

#include "genome/BitWords.h"

#include <algorithm>

namespace Simulation {
namespace Visualization {

namespace {

// Counts word by word. This is the fallback used when the CPU check cannot confirm a popcnt
// instruction.
unsigned PopcountAndPortable(const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
    unsigned total = 0;
    for (std::size_t w = 0; w < n; ++w)
        total += static_cast<unsigned>(__builtin_popcountll(a[w] & b[w]));
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute lets the compiler use the popcnt instruction in this function alone;
// ChoosePopcount hands it out only after the CPU reports support.
__attribute__((target("popcnt"))) unsigned PopcountAndHardware(const std::uint64_t* a, const std::uint64_t* b,
                                                                 std::size_t n) {
    // Four independent sums keep the popcount unit busy.
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t w = 0;
    // Steps four words at a time and then finishes the rest one by one: with n = 10, the main loop
    // covers words 0 to 7 and the tail loop covers words 8 and 9.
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
    // Fills the CPU feature data that __builtin_cpu_supports reads, which is needed when this runs
    // early, such as during static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("popcnt"))
        return &PopcountAndHardware;
#endif
    return &PopcountAndPortable;
}

// Transposes a 32 x 32 bit block in place: bit c of a[r] goes to bit r of a[c].
void Transpose32(std::uint32_t a[32]) {
    // Swaps off-diagonal sub-blocks of halving size j = 16, 8, 4, 2, 1. The mask m selects the low
    // j bits of each 2j group: 0x0000FFFF, then 0x00FF00FF, and so on, recomputed after j is
    // halved.
    std::uint32_t m = 0x0000FFFFu;
    for (unsigned j = 16; j != 0; j >>= 1, m ^= (m << j)) {
        // Visits only the indices k with bit j clear, each paired with k | j. For j = 16 that is k
        // = 0 to 15; the step from 15 gives 32 and ends the loop.
        for (unsigned k = 0; k < 32; k = ((k | j) + 1) & ~j) {
            // t holds the bits where the high part of a[k] and the low part of a[k | j] differ, so
            // XOR-ing t into both exchanges those parts.
            const std::uint32_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

} // namespace

unsigned HaplotypeMatrix::PopcountAnd(const std::uint64_t* a, const std::uint64_t* b, std::size_t n) {
    // A function-local static is initialised once, and thread-safely, so the CPU check runs only
    // on the first call.
    static const PopcountAndFn chosen = ChoosePopcount();
    return chosen(a, b, n);
}

void HaplotypeMatrix::Clear() {
    haplotypes = words = 0;
    bits.reset();
    allele2.clear();
}

void HaplotypeMatrix::Build(const std::vector<Chromosome>& chromosomes, std::size_t count,
                            const std::vector<Locus>& loci) {
    Clear();
    // A count above the number of chromosomes is cut down to it. words rounds up, so 100
    // chromosomes need 2 words per row.
    count = std::min(count, chromosomes.size());
    haplotypes = count;
    words = (count + 63) / 64;
    const std::size_t n = loci.size();
    bits = MakeLargeArray<std::uint64_t>(n * words);
    allele2.assign(n, 0);
    // With no loci or no chromosomes the zeroed allocation stands as it is, and there is nothing
    // to transpose.
    if (n == 0 || count == 0)
        return;

    // Which row each id fills (the first locus with that id); rows whose id
    // an earlier row holds are copied afterwards.
    std::size_t idCount = 0;
    // idCount is one past the highest id. Ids index rowOfId and also the bit positions in the
    // source words, bit id % 32 of word id / 32.
    for (const Locus& l : loci)
        idCount = std::max(idCount, static_cast<std::size_t>(l.GetID()) + 1);
    const std::size_t idWords = (idCount + 31) / 32;
    std::vector<long> rowOfId(idCount, -1);
    std::vector<char> wordNeeded(idWords, 0);
    std::vector<std::size_t> copies;
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned id = loci[k].GetID();
        if (rowOfId[id] < 0) {
            rowOfId[id] = static_cast<long>(k);
            wordNeeded[id / 32] = 1;
        } else {
            copies.push_back(k);
        }
    }

    // Each chromosome's words; a delayed chromosome is read allele by allele
    // (at the needed ids) into words of its own first.
    std::vector<const std::uint32_t*> source(count);
    std::vector<std::size_t> sourceWords(count);
    std::vector<std::vector<std::uint32_t> > delayed;
    for (std::size_t c = 0; c < count; ++c) {
        const Chromosome& chrom = chromosomes[c];
        // Chromosomes that hold their own alleles are read in place; their word count may be below
        // idWords.
        if (chrom.HasOwnAlleles()) {
            source[c] = Simulation::Words(chrom.GetAlleles());
            sourceWords[c] = WordCount(chrom.GetAlleles());
            continue;
        }
        std::vector<std::uint32_t> own(idWords, 0);
        for (std::size_t id = 0; id < idCount; ++id)
            if (rowOfId[id] >= 0 && chrom.Allele(id))
                own[id / 32] |= 1u << (id % 32);
        delayed.push_back(std::move(own));
        // Taking data() after push_back is sound because a later reallocation of delayed moves the
        // inner vectors, and their buffers stay where they are.
        source[c] = delayed.back().data();
        sourceWords[c] = idWords;
    }

    // Tiles of 16 words (one cache line of every chromosome, 512 loci) are
    // transposed 32 x 32 bits at a time; each row is then written in order.
    const std::size_t tile = 16;
    std::uint32_t block[32];
    for (std::size_t w0 = 0; w0 < idWords; w0 += tile) {
        const std::size_t w1 = std::min(idWords, w0 + tile);
        // Skips a whole tile when none of its words holds an id that some locus uses.
        if (std::find(wordNeeded.begin() + w0, wordNeeded.begin() + w1, 1) == wordNeeded.begin() + w1)
            continue;
        // Each 32-chromosome group fills half of an output word. For example, c0 = 96 lands in
        // word 1 at shift 32.
        for (std::size_t c0 = 0; c0 < count; c0 += 32) {
            const std::size_t inBlock = std::min<std::size_t>(32, count - c0);
            const std::size_t outWord = c0 / 64;
            const unsigned shift = static_cast<unsigned>(c0 % 64);
            for (std::size_t w = w0; w < w1; ++w) {
                if (!wordNeeded[w])
                    continue;
                for (std::size_t r = 0; r < 32; ++r)
                    block[r] = (r < inBlock && w < sourceWords[c0 + r]) ? source[c0 + r][w] : 0u;
                // After this, block[b] holds bit b of source word w from each of the 32
                // chromosomes, chromosome c0 + r at bit r, which is the slice of locus id w*32 +
                // b.
                Transpose32(block);
                const std::size_t idBase = w * 32;
                const std::size_t idEnd = std::min(idCount, idBase + 32);
                for (std::size_t id = idBase; id < idEnd; ++id) {
                    const long row = rowOfId[id];
                    // OR, not assignment, because the two 32-chromosome halves of an output word
                    // are written on separate passes.
                    if (row >= 0 && block[id - idBase])
                        bits[static_cast<std::size_t>(row) * words + outWord] |=
                            static_cast<std::uint64_t>(block[id - idBase]) << shift;
                }
            }
        }
    }

    // Runs only after the transposition, since each copy reads a finished first row.
    for (std::size_t k : copies) {
        const std::uint64_t* from = Row(static_cast<std::size_t>(rowOfId[loci[k].GetID()]));
        std::copy(from, from + words, bits.get() + k * words);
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
