// A whole run of the program compared byte for byte with archives rebuilt by
// a small reference written here from std::mt19937 and the draw rules: how
// loci are laid out from blocks, how generation zero is made (random,
// Adam/Eve and Eden founders), how each child of a later generation draws its
// parents, its crossovers and its first segment, and how an archive is laid
// out. Nothing of the program's own random, crossing or pool code is used on
// the reference side.

#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// One bool per locus, in locus order. RandomChromosome sets an entry true with probability 1 -
// freq1, and Archive writes each true entry as a set bit.
typedef std::vector<bool> Haplotype;

// The draws of the program's MT19937 source: a seeded std::mt19937 whose
// first 37 outputs are thrown away.
class Draws {
public:
    explicit Draws(std::uint32_t seed) : mt(seed) { mt.discard(37); }

    // The cast keeps the generator's 32-bit output. Uniform and Between build on it, so every
    // reference draw uses exactly one generator output.
    std::uint32_t Raw() { return static_cast<std::uint32_t>(mt()); }

    // k / 2^32 for the next output k.
    double Uniform() { return static_cast<double>(Raw()) / 4294967296.0; }

    // An integer in [lo, hi] from one output; no draw when lo equals hi.
    int Between(int lo, int hi) {
        // A one-value range returns without consuming an output, so the stream stays in step with
        // code that skips the draw. For example, Below(1) draws nothing.
        if (lo == hi)
            return lo;
        // An empty range returns INT_MIN and consumes nothing.
        if (hi < lo)
            return INT_MIN;
        // The width is computed in 64 bits and then wrapped to 32 bits. Between(0, 29) gives n =
        // 30, and a uniform of 0.5 gives r = 15. The clamp on the next line keeps r at most hi.
        const double n = static_cast<double>(static_cast<std::uint32_t>(static_cast<std::int64_t>(hi) - lo + 1));
        std::int64_t r = static_cast<std::int64_t>(n * Uniform()) + lo;
        return static_cast<int>(r > hi ? hi : r);
    }

    // An index below n; no draw when n is below 2.
    int Below(int n) { return n < 2 ? 0 : Between(0, n - 1); }

private:
    std::mt19937 mt;
};

// minSnps and maxSnps bound the loci per block. blockMin and blockMax bound the recombination of a
// block's first locus, and snpMin and snpMax bound it for the loci after it. weight is read only
// when the block is one of LayOut's kinds.
struct Block {
    int minSnps, maxSnps;
    float blockMin, blockMax, snpMin, snpMax, weight;
};

// recomb is the fraction the map step to this locus was derived from. freq1 is the chance of a
// false entry. location is the running base-pair position.
struct ReferenceLocus {
    float recomb;
    float freq1;
    std::int32_t location;
};

// expectedXO is the Poisson mean used in Cross. chromosomes holds the current generation only,
// because Advance replaces it.
struct ReferencePool {
    unsigned index;
    std::string label;
    std::vector<ReferenceLocus> loci;
    double expectedXO = 0.0;
    std::vector<Haplotype> chromosomes;
};

// Base-pair steps of the two map functions, over one running position.
struct MapPosition {
    bool haldane = false;
    std::uint32_t position = 0;

    // Haldane converts r to -0.5 ln(1 - 2r) Morgans, and otherwise 0.25 ln((1 + 2r)/(1 - 2r)).
    // Both are scaled to 1e8 bp per Morgan. For r = 0.04 that gives about 4.17 million and 4.01
    // million bp.
    std::uint32_t Next(float r) {
        double bp;
        if (haldane) {
            // Each intermediate is rounded to float, so the integer step depends on float
            // precision. The bytes compared later depend on that exact step.
            const float argument = static_cast<float>(1.0 - 2.0 * static_cast<double>(r));
            const float ln = std::log(argument);
            bp = static_cast<double>(ln) * -0.5 * 100000000.0;
        } else {
            const float twice = 2.0f * r;
            const float ratio = static_cast<float>((1.0 + static_cast<double>(twice)) / (1.0 - static_cast<double>(twice)));
            const float morgans = 0.25f * std::log(ratio);
            bp = static_cast<double>(morgans) * 100000000.0;
        }
        // A step at or above 2^32 - 1 saturates. NaN or a non-positive bp makes no comparison true
        // and gives step 0. position is unsigned and wraps on overflow.
        std::uint32_t step = 0;
        if (bp >= 4294967295.0)
            step = 4294967295u;
        else if (bp > 0.0)
            step = static_cast<std::uint32_t>(bp);
        position += step;
        return position;
    }
};

// Holds the run-wide values the draws depend on. kSettings fills it with the values written in
// kConfiguration.
struct Settings {
    std::uint32_t seed;
    float defFreq1, defFreq2;
    int founderCount, maxRepeat;
    double founderDistortion, parentDistortion, childDistortion;
    unsigned initial;
    float slope;
};

// One Draws stream serves LayOut, BuildRandom, Cross and Advance in call order. The map position
// is shared by every pool, so chrB's locations continue after chrA's last one.
class Reference {
public:
    Reference(const Settings& s, bool haldane) : settings(s), draws(s.seed) { map.haldane = haldane; }

    // Lays a pool's loci out from its blocks.
    void LayOut(ReferencePool& pool, Block current, const std::vector<Block>& kinds, int blockCount) {
        // Each block first picks a kind by cumulative weight. With kKindsA, r = 0.5 passes 0.4,
        // then reaches 0.75 at the second kind.
        for (int b = 0; b < blockCount; ++b) {
            if (!kinds.empty()) {
                const float r = static_cast<float>(draws.Uniform());
                float sum = 0.0f;
                for (const Block& kind : kinds) {
                    sum += kind.weight;
                    if (sum >= r) {
                        current = kind;
                        break;
                    }
                }
            }
            // One draw gives a count from minSnps to maxSnps - 1. kDefaultA's 3..9 yields 3 to 8
            // loci.
            const int snps = current.minSnps + draws.Below(current.maxSnps - current.minSnps);
            // The first locus takes a block-range fraction. Each later one takes a SNP-range
            // fraction drawn after the previous locus, so one extra draw follows the block's last
            // locus and is consumed unused.
            float recomb = current.blockMin +
                           static_cast<float>(static_cast<double>(current.blockMax - current.blockMin) * draws.Uniform());
            for (int j = 0; j < snps; ++j) {
                ReferenceLocus locus;
                locus.recomb = recomb;
                locus.location = static_cast<std::int32_t>(map.Next(recomb));
                const float u = static_cast<float>(draws.Uniform());
                const float f = settings.defFreq1 + u * (settings.defFreq2 - settings.defFreq1);
                // With frequencies 0.2 and 0.5, f falls in [0.2, 0.5] and is complemented, so
                // freq1 lies in [0.5, 0.8].
                locus.freq1 = settings.defFreq1 > 0.5f ? f : 1.0f - f;
                pool.loci.push_back(locus);
                recomb = current.snpMin +
                         static_cast<float>(static_cast<double>(current.snpMax - current.snpMin) * draws.Uniform());
            }
        }
        // The sum covers every locus, including each block's first fraction.
        pool.expectedXO = 0.0;
        for (const ReferenceLocus& l : pool.loci)
            pool.expectedXO += static_cast<double>(l.recomb);
    }

    // A chromosome drawn from the loci's allele frequencies.
    Haplotype RandomChromosome(const ReferencePool& pool) {
        Haplotype h(pool.loci.size());
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] = !(static_cast<double>(pool.loci[i].freq1) >= draws.Uniform());
        return h;
    }

    // Flips floor(rate * L) loci, each picked independently, so a locus picked twice ends
    // unchanged. For L = 40 and rate 0.1 that is 4 flips. A zero or NaN rate returns with no draw.
    void Distort(Haplotype& h, double rate) {
        if (!(rate > 0.0))
            return;
        const long flips = static_cast<long>(rate * static_cast<double>(h.size()));
        for (long k = 0; k < flips; ++k) {
            const int at = draws.Between(0, static_cast<int>(h.size()) - 1);
            h[at] = !h[at];
        }
    }

    // The child of p1 and p2: Poisson crossovers snapped to loci, then the
    // first segment's parent.
    Haplotype Cross(const ReferencePool& pool, const Haplotype& p1, const Haplotype& p2) {
        const std::size_t n = pool.loci.size();
        // Inverse-CDF Poisson draw: count is the smallest k whose cumulative reaches u. For m =
        // 0.5, exp(-m) is about 0.607. With u = 0.7, k = 1 adds 0.303 to reach 0.910, so count is
        // 1.
        const double m = pool.expectedXO;
        const double limit = std::exp(-m);
        const double u = draws.Uniform();
        int count = 0;
        if (u > limit) {
            double p = limit, c = limit;
            do {
                ++count;
                p = p * m / count;
                c += p;
            } while (u > c);
        }
        std::vector<int> events;
        for (int k = 0; k < count; ++k) {
            // Needs at least one locus. Two crossovers that snap to the same locus cancel: snaps 3
            // and 3 leave no event.
            const int position = draws.Between(pool.loci.front().location, pool.loci.back().location);
            int at = 0;   // the last locus at or before the position
            while (at + 1 < static_cast<int>(n) && pool.loci[at + 1].location <= position)
                ++at;
            std::vector<int>::iterator found = std::find(events.begin(), events.end(), at);
            if (found != events.end())
                events.erase(found);
            else
                events.push_back(at);
        }
        std::sort(events.begin(), events.end());
        // The first segment's parent is drawn only after every crossover position. An event at
        // locus i switches parents from locus i + 1 on.
        const bool secondFirst = draws.Uniform() < 0.5;
        Haplotype child(n);
        bool fromSecond = secondFirst;
        std::size_t next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            child[i] = fromSecond ? p2[i] : p1[i];
            if (next < events.size() && static_cast<std::size_t>(events[next]) == i) {
                fromSecond = !fromSecond;
                ++next;
            }
        }
        return child;
    }

    void BuildRandom(ReferencePool& pool) {
        for (unsigned c = 0; c < settings.initial; ++c)
            pool.chromosomes.push_back(RandomChromosome(pool));
    }

    void BuildAdamEve(ReferencePool& pool) {
        // This separately seeded stream picks repeat counts and founder indexes. RandomChromosome
        // and Distort still consume the main stream.
        Draws own(1371);
        const Haplotype adam = RandomChromosome(pool);
        std::vector<Haplotype> founders;
        for (int f = 0; f < settings.founderCount; ++f) {
            Haplotype c = adam;
            Distort(c, settings.founderDistortion);
            // Between(1, maxRepeat - 1) gives 1 or 2 copies when maxRepeat is 3, so four founders
            // yield 8 to 16 entries. Each copy is first distorted from adam, then complemented and
            // distorted again.
            for (int k = own.Between(1, settings.maxRepeat - 1); k > 0; --k)
                founders.push_back(c);
            c.flip();
            Distort(c, settings.founderDistortion);
            for (int k = own.Between(1, settings.maxRepeat - 1); k > 0; --k)
                founders.push_back(c);
        }
        for (unsigned c = 0; c < settings.initial; ++c) {
            Haplotype child = founders[own.Between(0, static_cast<int>(founders.size()) - 1)];
            Distort(child, settings.childDistortion);
            pool.chromosomes.push_back(child);
        }
    }

    void BuildEden(ReferencePool& pool) {
        Draws own(1371);
        // Unlike BuildAdamEve, adam is distorted in place, so distortion accumulates over
        // founders. Each eve is adam's complement with no further distortion.
        Haplotype adam = RandomChromosome(pool);
        std::vector<Haplotype> founders;
        for (int f = 0; f < settings.founderCount; ++f) {
            Distort(adam, settings.founderDistortion);
            for (int k = own.Between(1, settings.maxRepeat - 1); k > 0; --k)
                founders.push_back(adam);
            Haplotype eve = adam;
            eve.flip();
            for (int k = own.Between(1, settings.maxRepeat - 1); k > 0; --k)
                founders.push_back(eve);
        }
        const int last = static_cast<int>(founders.size()) - 1;
        for (unsigned c = 0; c < settings.initial; ++c) {
            // Both parents come from the founders with replacement and may be the same entry. Each
            // is distorted separately before the cross.
            const int a = own.Between(0, last);
            const int b = own.Between(0, last);
            Haplotype p1 = founders[a], p2 = founders[b];
            Distort(p1, settings.parentDistortion);
            Distort(p2, settings.parentDistortion);
            Haplotype child = Cross(pool, p1, p2);
            Distort(child, settings.childDistortion);
            pool.chromosomes.push_back(child);
        }
    }

    // One generation: every child draws its two parents, then is crossed.
    void Advance(ReferencePool& pool, unsigned generation) {
        // The size is floor(generation * slope + initial) in float; generation 1 gives 7 + 30 =
        // 37.
        const float x = static_cast<float>(generation) * settings.slope + static_cast<float>(settings.initial);
        const unsigned size = static_cast<unsigned>(x);
        // The copy keeps the old generation readable while the pool is refilled. Each child draws
        // two parent indexes, possibly equal, before Cross draws its own values.
        const std::vector<Haplotype> parents = pool.chromosomes;
        const int n = static_cast<int>(parents.size());
        pool.chromosomes.clear();
        for (unsigned c = 0; c < size; ++c) {
            const int i = draws.Below(n);
            const int j = draws.Below(n);
            pool.chromosomes.push_back(Cross(pool, parents[i], parents[j]));
        }
    }

private:
    Settings settings;
    Draws draws;
    MapPosition map;
};

// Writes v least significant byte first.
void Put32(std::string& out, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out += static_cast<char>((v >> (8 * b)) & 0xFF);
}

// Header (pool index, generation, count, loci), then floor(L / 32) + 1
// little-endian words per chromosome, bit i of the haplotype in bit i % 32.
std::string Archive(const ReferencePool& pool, unsigned generation) {
    const std::uint32_t loci = static_cast<std::uint32_t>(pool.loci.size());
    std::string out;
    Put32(out, pool.index);
    Put32(out, generation);
    Put32(out, static_cast<std::uint32_t>(pool.chromosomes.size()));
    Put32(out, loci);
    for (const Haplotype& h : pool.chromosomes) {
        // A multiple of 32 loci still gets an extra word, so 64 loci give 3 words, the last one
        // zero.
        for (std::uint32_t w = 0; w <= loci / 32; ++w) {
            std::uint32_t word = 0;
            for (std::uint32_t b = 0; b < 32 && 32 * w + b < loci; ++b)
                if (h[32 * w + b])
                    word |= 1u << b;
            Put32(out, word);
        }
    }
    return out;
}

// Where two archives first differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    // Sizes are checked first, so a size mismatch hides any content difference.
    if (got.size() != expected.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        if (got[k] != expected[k])
            return "first difference at byte " + std::to_string(k);
    return "identical";
}

enum class Start { Random, AdamEve, Eden };

const Settings kSettings = {20240611u, 0.2f, 0.5f, 4, 3, 0.1, 0.05, 0.02, 30, 7.0f};

// chrA: the first default block, two block kinds whose weights add up to
// 0.75 (a draw above that keeps the previous kind); chrB: the second default
// block alone, no block draw.
const Block kDefaultA = {3, 9, 0.04f, 0.09f, 0.01f, 0.03f, 1.0f};
const std::vector<Block> kKindsA = {{4, 12, 0.05f, 0.1f, 0.015f, 0.03f, 0.4f},
                                    {2, 3, 0.02f, 0.05f, 0.005f, 0.01f, 0.35f}};
const Block kDefaultB = {8, 20, 0.03f, 0.08f, 0.01f, 0.04f, 1.0f};

const char* kConfiguration =
    "SEED 20240611\n"
    "SIMULTANEOUS_CHROM 1\n"
    "THREADS_PER_CHROM 1\n"
    "DEFAULT_ALLELE_FREQ 0.2 0.5\n"
    "DEFAULT_BLOCK 3 9 0.04 0.09 0.01 0.03\n"
    "ADD_CHROMOSOME 6 chrA\n"
    "ADD_BLOCK 4 12 0.05 0.1 0.015 0.03 0.4\n"
    "ADD_BLOCK 2 3 0.02 0.05 0.005 0.01 0.35\n"
    "DEFAULT_BLOCK 8 20 0.03 0.08 0.01 0.04\n"
    "ADD_CHROMOSOME 4 chrB\n"
    "FOUNDER_COUNT 4\n"
    "MAX_REPEAT_COUNT 3\n"
    "FOUNDER_DISTORTION 0.1\n"
    "PARENT_DISTORTION 0.05\n"
    "CHILD_DISTORTION 0.02\n"
    "MIN_POOL_SIZE 1\n"
    "GROWTH_RATE LINEAR 30 0 7\n"
    "FIRST_DROP_POINT 1\n"
    "DROP_FREQUENCY 1\n"
    "DROP_COUNT 3\n"
    "DUMP_GENERATION_ZERO ON\n"
    "GENERATE_LD_PLOTS OFF\n";

// The archives of generations 0 to 3 of both pools, by file name.
std::vector<std::pair<std::string, std::string>> ReferenceArchives(Start start, bool haldane, const std::string& prefix) {
    // Pools are laid out, built and advanced in the order chrA then chrB, the same order in which
    // their draws are taken from the shared stream.
    Reference reference(kSettings, haldane);
    std::vector<ReferencePool> pools(2);
    pools[0].index = 0;
    pools[0].label = "chrA";
    pools[1].index = 1;
    pools[1].label = "chrB";
    reference.LayOut(pools[0], kDefaultA, kKindsA, 6);
    reference.LayOut(pools[1], kDefaultB, {}, 4);
    // Cross snaps a position to the last locus at or before it, so equal locations would make some
    // loci unreachable.
    for (const ReferencePool& pool : pools)
        for (std::size_t i = 1; i < pool.loci.size(); ++i)
            EXPECT_LT(pool.loci[i - 1].location, pool.loci[i].location) << "the reference needs distinct locations";

    std::vector<std::pair<std::string, std::string>> archives;
    for (ReferencePool& pool : pools) {
        if (start == Start::Random)
            reference.BuildRandom(pool);
        else if (start == Start::AdamEve)
            reference.BuildAdamEve(pool);
        else
            reference.BuildEden(pool);
        archives.push_back({prefix + ".0." + pool.label + ".phased", Archive(pool, 0)});
    }
    // Generations are interleaved by pool: generation 1 of chrA, then of chrB, then generation 2.
    for (unsigned generation = 1; generation <= 3; ++generation)
        for (ReferencePool& pool : pools) {
            reference.Advance(pool, generation);
            archives.push_back({prefix + "." + std::to_string(generation) + "." + pool.label + ".phased",
                                Archive(pool, generation)});
        }
    return archives;
}

} // namespace

TEST(ReferenceRun, ArchivesMatchAnIndependentReplayOfTheDrawRules) {
    struct Case {
        const char* name;
        Start start;
        std::string extraLines;
        std::vector<std::string> options;
        bool haldane;
    };
    const std::vector<Case> cases = {
        {"random", Start::Random, "", {}, false},
        {"adameve", Start::AdamEve, "INITIAL_POPULATION_ADAM_EVE\n", {}, false},
        {"eden", Start::Eden, "SET_MAPPING_FN HALDANE\n", {"-i", "EDEN"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchDir scratch("reference");
        ASSERT_FALSE(scratch.Path().empty());
        const std::string config = std::string(c.name) + ".cfg";
        scratch.Write(config, kConfiguration + c.extraLines);
        std::vector<std::string> arguments = {config};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The Eden case selects its start by the command-line option, and its Haldane map by the
        // configuration line.
        TestApp::Result run = TestApp::RunProgram(scratch.Path(), arguments);
        ASSERT_EQ(run.status, 0) << run.output;

        const auto expected = ReferenceArchives(c.start, c.haldane, config);
        // Two pools times generations 0 to 3 gives 8 archives.
        ASSERT_EQ(expected.size(), 8u);
        for (const auto& archive : expected) {
            const std::string got = TestSupport::ReadFile(scratch.File(archive.first));
            // Comparing with == keeps the binary contents out of the message, and FirstDifference
            // reports only the offset.
            EXPECT_TRUE(got == archive.second) << archive.first << ": " << FirstDifference(got, archive.second);
        }
        // Sizes of generations 0 to 3: 30, 37, 44 and 51 chromosomes.
        EXPECT_NE(run.output.find("chrB advanced 1 (pop. 51)."), std::string::npos) << run.output;
    }
}
