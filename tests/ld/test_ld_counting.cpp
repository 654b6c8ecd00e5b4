// Haplotype counting: the bit-parallel pass against a plain per-chromosome
// count, the reference counting forms, CountRC and the plotter's loci.

#include "genome/chromosome_fixture.h"
#include "ld_core_fixture.h"

#include "ld/LdStatistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using Simulation::BlockListHead;
using Simulation::BlockListNode;
using Simulation::BlockListNodeFourGammetes;
using Simulation::Chromosome;
using Simulation::ChromPool;
using Simulation::Locus;
using Simulation::PoolManager;
using Simulation::Probabilities;
using Simulation::Visualization::LdLinePlot;
using Simulation::Visualization::LdPlotter;
using Simulation::Visualization::LdRecord;
using Simulation::Visualization::LdValues;
using Simulation::Visualization::PairStatistics;
using TestLd::HaplotypePool;
using TestLd::LdSettings;
using TestLd::RunPass;

namespace {

// Compares bit patterns, so results must match exactly; == would accept 0 against −0 and reject
// NaN against NaN.
bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The haplotype table of loci a and b counted chromosome by chromosome.
Probabilities CountPlainly(const std::vector<Chromosome>& chromosomes, std::size_t counted, const Locus& a,
                           const Locus& b) {
    // Index 2·A + B, where A and B say whether the chromosome carries the true allele at a and b:
    // count[1] is (false, true) and count[2] is (true, false). Only the first counted chromosomes
    // enter, as with the fastLD limit.
    Probabilities p;
    for (std::size_t c = 0; c < counted; ++c)
        ++p.count[2 * (chromosomes[c].Allele(a.GetID()) ? 1 : 0) + (chromosomes[c].Allele(b.GetID()) ? 1 : 0)];
    p.SetFrequencies();
    return p;
}

// A block's first and last index, with equality so block lists can be compared by EXPECT_EQ.
struct Interval {
    unsigned first, last;
    bool operator==(const Interval& o) const { return first == o.first && last == o.last; }
};

std::vector<Interval> Intervals(const std::vector<BlockListNode*>& blocks) {
    std::vector<Interval> out;
    for (const BlockListNode* b : blocks)
        out.push_back({b->GetFirstIndex(), b->GetLastIndex()});
    return out;
}

// Checks every record, the row layout and the blocks of a CalculateLD2 pass
// against a count made chromosome by chromosome and a block list fed from it.
void ExpectPassMatchesReference(LdPlotter& plotter, const std::vector<Chromosome>& pool, std::size_t counted) {
    // The plotter's qualifying loci, in its order, which is by location.
    std::vector<Locus> loci = plotter.GetLoci();
    const unsigned n = static_cast<unsigned>(loci.size());
    ASSERT_GT(n, 1u);
    const LdRecord* records = plotter.GetRecords();
    // first[i] is the index of row i's first record; the records of a row are consecutive.
    const unsigned* first = plotter.GetFirstRecordOfLocus();
    ASSERT_NE(records, nullptr);

    // The reference block list is fed the same pairs in the same order as the pass, so its valid
    // blocks must agree.
    BlockListHead<BlockListNodeFourGammetes> reference(0.999f);
    LdLinePlot dPrimeByDistance(LdPlotter::maxSnpDistance, "DPrime");
    LdLinePlot rSquaredByDistance(LdPlotter::maxSnpDistance, "RSquared");
    reference.SetIndexBounds(0, n - 1);
    std::size_t position = 0;
    std::size_t pairs = 0;
    // For every row but the last, partners j run from i + 1 while they are within maxSnpDistance,
    // each taking the next record.
    for (unsigned i = 0; i + 1 < n; ++i) {
        ASSERT_EQ(first[i], position) << "row " << i;
        unsigned j = i + 1;
        for (; j < n && loci[j].GetLocation() - loci[i].GetLocation() < LdPlotter::maxSnpDistance; ++j) {
            Probabilities p = CountPlainly(pool, counted, loci[i], loci[j]);
            ASSERT_EQ(static_cast<std::size_t>(p.total), counted);
            const LdValues v = PairStatistics(loci[i], loci[j], i, j, p);
            const LdRecord& r = records[position++];
            ASSERT_FALSE(r.sentinel);
            ASSERT_EQ(r.locusA, &plotter.GetLoci()[i]);
            ASSERT_EQ(r.locusB, &plotter.GetLoci()[j]);
            ASSERT_TRUE(SameFloat(r.dPrime, v.dPrime)) << i << "x" << j << " " << r.dPrime << " " << v.dPrime;
            ASSERT_TRUE(SameFloat(r.lod, v.lod)) << i << "x" << j;
            ASSERT_TRUE(SameFloat(r.rSquared, v.rSquared)) << i << "x" << j;
            reference.Append(i, j, loci, v.dPrime);
            const unsigned distance = loci[j].GetLocation() - loci[i].GetLocation();
            dPrimeByDistance.AddValue(distance, v.dPrime, "");
            rSquaredByDistance.AddValue(distance, v.rSquared, "");
            ++pairs;
        }
        // A row whose window ended before the last locus truncates the current block at (i, j). If
        // not even the next locus was in reach, the row still takes one sentinel record with no
        // loci, so first[] keeps increasing.
        if (j < n) {
            reference.TruncateBlock(i, j);
            if (j == i + 1) {
                ASSERT_TRUE(records[position].sentinel);
                ASSERT_EQ(records[position].locusA, nullptr);
                ++position;
            }
        }
    }
    // The last locus has no row; its first-record entry equals the total, and one more sentinel
    // closes the array.
    EXPECT_EQ(first[n - 1], position);
    EXPECT_EQ(plotter.GetRecordCount(), position);
    EXPECT_TRUE(records[position].sentinel);
    EXPECT_GT(pairs, 0u);

    // The by-distance plots hold the pairs' sums, added in pair order, and
    // counts; closed unopened, they wrote nothing.
    for (const auto* plots : {&dPrimeByDistance, &rSquaredByDistance}) {
        const LdLinePlot& made = plots == &dPrimeByDistance ? plotter.GetDPrimePlot() : plotter.GetRSquaredPlot();
        EXPECT_EQ(made.GetStatName(), plots->GetStatName());
        EXPECT_FALSE(made.IsOpen());
        ASSERT_EQ(made.GetBins().size(), plots->GetBins().size());
        for (const auto& bin : plots->GetBins()) {
            const auto at = made.GetBins().find(bin.first);
            ASSERT_NE(at, made.GetBins().end()) << "bin " << bin.first;
            EXPECT_EQ(at->second.count, bin.second.count) << "bin " << bin.first;
            EXPECT_TRUE(SameFloat(at->second.sum, bin.second.sum)) << "bin " << bin.first;
        }
    }

    // Validation runs after every pair has been appended and every truncation made, as at the end
    // of a pass.
    reference.ValidateBlocks(loci, nullptr);
    EXPECT_EQ(Intervals(plotter.GetBlocks().validBlocks), Intervals(reference.validBlocks));
    EXPECT_FALSE(reference.validBlocks.empty());
}

} // namespace

class LdCounting : public LdSettings {};

TEST_F(LdCounting, ThreadedBitParallelPassMatchesPlainCount) {
    LdPlotter::maxSnpDistance = 20000;
    // With fastLD only the first maxLDIndividuals chromosomes are copied and counted, otherwise
    // all 301. The partial last word tests the bit-parallel tail.
    ChromPool::maxLDIndividuals = 133;   // not a multiple of the word sizes
    std::mt19937 rng(11);
    HaplotypePool pool = TestLd::RandomPool(rng, 160, 301, 2500);
    for (bool fast : {true, false}) {
        ChromPool::fastLD = fast;
        const std::size_t counted = fast ? 133 : 301;
        // Frequencies are taken over the counted chromosomes, so loci qualify as the plotter sees
        // them.
        pool.SetFrequencies(counted);
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(fast ? "fastLD" : "all chromosomes") + ", threads " + std::to_string(threads));
            PoolManager::threadsPerChrom = threads;
            LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
            EXPECT_EQ(plotter.GetChromosomes().size(), counted);   // only the counted ones are copied
            EXPECT_EQ(plotter.CountedChromosomes(), counted);
            RunPass(plotter);
            ExpectPassMatchesReference(plotter, pool.chromosomes, counted);
            // A pass run again, after the older pass, refills the same results.
            RunPass(plotter, false);
            RunPass(plotter);
            ExpectPassMatchesReference(plotter, pool.chromosomes, counted);

            // The reference row count agrees too, on one thread and on four.
            const unsigned last = static_cast<unsigned>(plotter.GetLoci().size() - 1);
            // Rows 0 and 7 and the second-to-last: ThreadedFrequencyCount(i, i + 1, last, threads)
            // returns one table per partner i + 1..last, the same on one thread as on four.
            for (unsigned i : {0u, 7u, last - 1}) {
                auto one = plotter.ThreadedFrequencyCount(i, i + 1, last, 1);
                auto four = plotter.ThreadedFrequencyCount(i, i + 1, last, 4);
                for (unsigned k = 0; k + i + 1 <= last; ++k)
                    for (int h = 0; h < 4; ++h)
                        ASSERT_EQ(one[k].count[h], four[k].count[h]) << i << " " << k;
                const Locus& a = plotter.GetLoci()[i];
                const Locus& b = plotter.GetLoci()[i + 1];
                // Only a partner within maxSnpDistance has been counted; one out of reach keeps an
                // all-zero table.
                if (b.GetLocation() - a.GetLocation() < LdPlotter::maxSnpDistance) {
                    Probabilities plain = CountPlainly(pool.chromosomes, counted, a, b);
                    EXPECT_EQ(std::vector<unsigned>(one[0].count, one[0].count + 4),
                              std::vector<unsigned>(plain.count, plain.count + 4));
                }
            }
        }
    }
}

// DLCross children hold no alleles of their own, so counting must reach them through their
// parents. Every record is compared with a plain count over all 40 + 90 = 130 chromosomes.
TEST_F(LdCounting, ThreadedPassReadsDelayedChromosomesThroughTheirParents) {
    LdPlotter::maxSnpDistance = 500000;
    ChromPool::fastLD = false;
    std::mt19937 rng(5);
    TestGenome::PoolLoci poolLoci(70, 5000, 2.0);
    std::vector<Chromosome> parents;
    parents.reserve(40);
    for (int k = 0; k < 40; ++k)
        parents.push_back(poolLoci.Random(rng));
    std::vector<Chromosome> pool(parents);
    unsigned long events = 0;
    for (int k = 0; k < 90; ++k)
        pool.push_back(parents[rng() % 40].DLCross(parents[rng() % 40], events));
    ASSERT_FALSE(pool.back().HasOwnAlleles());
    HaplotypePool::SetFrequencies(poolLoci.loci, pool, pool.size());

    for (unsigned threads : {1u, 4u}) {
        PoolManager::threadsPerChrom = threads;
        LdPlotter plotter(0.0001f, pool, poolLoci.loci);
        RunPass(plotter);
        const std::vector<Locus>& loci = plotter.GetLoci();
        const LdRecord* records = plotter.GetRecords();
        for (std::size_t k = 0; k < plotter.GetRecordCount(); ++k) {
            const LdRecord& r = records[k];
            ASSERT_FALSE(r.sentinel);
            // Records point into the plotter's loci, so pointer differences give the pair's
            // indices.
            const unsigned i = static_cast<unsigned>(r.locusA - loci.data());
            const unsigned j = static_cast<unsigned>(r.locusB - loci.data());
            const LdValues v = PairStatistics(loci[i], loci[j], i, j, CountPlainly(pool, pool.size(), loci[i], loci[j]));
            ASSERT_TRUE(SameFloat(r.dPrime, v.dPrime) && SameFloat(r.lod, v.lod) && SameFloat(r.rSquared, v.rSquared))
                << i << "x" << j;
        }
    }
}

// Zero threads, three threads and capped worker starts must all give the records, blocks and row
// tables of a one-thread pass.
TEST_F(LdCounting, ThreadedCountingSurvivesZeroThreadsAndRefusedThreads) {
    LdPlotter::maxSnpDistance = 20000;
    ChromPool::fastLD = false;
    std::mt19937 rng(23);
    HaplotypePool pool = TestLd::RandomPool(rng, 90, 1502, 2500);
    pool.SetFrequencies(pool.chromosomes.size());

    PoolManager::threadsPerChrom = 1;
    LdPlotter expected(0.0001f, pool.chromosomes, pool.loci);
    RunPass(expected);
    // Rows 4..40 against locus 3: 37 tables, the count the loop below checks.
    auto expectedRow = expected.ThreadedFrequencyCount(3, 4, 40, 1);

    struct Case { unsigned threads; int starts; };
    for (Case c : {Case{0, -1}, Case{4, 0}, Case{4, 1}, Case{3, -1}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", starts " + std::to_string(c.starts));
        Simulation::Visualization::LimitWorkerStarts(c.starts);
        PoolManager::threadsPerChrom = c.threads;
        LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
        RunPass(plotter);
        ASSERT_EQ(plotter.GetRecordCount(), expected.GetRecordCount());
        // Using <= includes the closing sentinel record.
        for (std::size_t k = 0; k <= plotter.GetRecordCount(); ++k) {
            ASSERT_TRUE(SameFloat(plotter.GetRecords()[k].dPrime, expected.GetRecords()[k].dPrime)) << k;
            ASSERT_TRUE(SameFloat(plotter.GetRecords()[k].lod, expected.GetRecords()[k].lod)) << k;
        }
        EXPECT_EQ(Intervals(plotter.GetBlocks().validBlocks), Intervals(expected.GetBlocks().validBlocks));

        std::string out;
        std::unique_ptr<Probabilities[]> row;
        out = TestSupport::Capture([&] { row = plotter.ThreadedFrequencyCount(3, 4, 40, c.threads); });
        EXPECT_EQ(out, "");   // no "We have a problem" message: every slice was counted
        for (unsigned k = 0; k < 37; ++k)
            for (int h = 0; h < 4; ++h)
                ASSERT_EQ(row[k].count[h], expectedRow[k].count[h]) << k;
    }
}

// THREADS_PER_CHROM at its largest: workers only for chunks to count, so a
// small pass starts none and a large one no more than the machine runs, and
// the records are those of one thread.
TEST_F(LdCounting, ThreadedPassStartsWorkersOnlyForItsChunks) {
    using Simulation::Visualization::WorkersStarted;
    LdPlotter::maxSnpDistance = 20000;
    ChromPool::fastLD = false;
    // This is 0 when the machine's concurrency is unknown; the bounds below then use 3 and drop
    // the upper limit.
    const unsigned machine = std::thread::hardware_concurrency();
    struct Case { std::size_t loci; std::size_t chromosomes; bool oneChunk; };
    for (Case c : {Case{20, 400, true}, Case{1400, 70, false}}) {
        SCOPED_TRACE(std::to_string(c.loci) + " loci");
        std::mt19937 rng(static_cast<unsigned>(c.loci));
        HaplotypePool pool = TestLd::RandomPool(rng, c.loci, c.chromosomes, 2500);
        pool.SetFrequencies(pool.chromosomes.size());
        PoolManager::threadsPerChrom = 1;
        LdPlotter expected(0.0001f, pool.chromosomes, pool.loci);
        RunPass(expected);

        // A bound the old behaviour would reach at once, not after thousands.
        Simulation::Visualization::LimitWorkerStarts(1000);
        // The largest unsigned value as the requested thread count.
        PoolManager::threadsPerChrom = 4294967295u;
        LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
        const unsigned long before = WorkersStarted();
        RunPass(plotter);
        const unsigned long workers = WorkersStarted() - before;
        // 20 loci fit one chunk, which the calling thread counts alone.
        if (c.oneChunk) {
            EXPECT_EQ(workers, 0u);
        } else {
            // More than 1024 rows make at least three chunks of at most 512.
            const unsigned least = machine == 0 ? 3u : std::min(machine, 3u);
            // workers + 1 counts the calling thread along with those started.
            EXPECT_GE(workers + 1, least);
            if (machine != 0) {
                EXPECT_LE(workers + 1, machine);
            }
        }
        ASSERT_EQ(plotter.GetRecordCount(), expected.GetRecordCount());
        for (std::size_t k = 0; k <= plotter.GetRecordCount(); ++k) {
            ASSERT_TRUE(SameFloat(plotter.GetRecords()[k].dPrime, expected.GetRecords()[k].dPrime)) << k;
            ASSERT_TRUE(SameFloat(plotter.GetRecords()[k].lod, expected.GetRecords()[k].lod)) << k;
            ASSERT_TRUE(SameFloat(plotter.GetRecords()[k].rSquared, expected.GetRecords()[k].rSquared)) << k;
        }
        EXPECT_EQ(Intervals(plotter.GetBlocks().validBlocks), Intervals(expected.GetBlocks().validBlocks));

        // The reference row count: no more threads than chromosomes.
        const unsigned last = static_cast<unsigned>(plotter.GetLoci().size() - 1);
        const unsigned long rowBefore = WorkersStarted();
        auto row = plotter.ThreadedFrequencyCount(0, 1, last, 4294967295u);
        // Row counting at the same request starts fewer workers than there are chromosomes.
        EXPECT_LT(WorkersStarted() - rowBefore, c.chromosomes);
        auto one = expected.ThreadedFrequencyCount(0, 1, last, 1);
        for (unsigned k = 0; k < last; ++k)
            for (int h = 0; h < 4; ++h)
                ASSERT_EQ(row[k].count[h], one[k].count[h]) << k;
    }
}

// A threshold of −1 admits every locus. Each table's total is the number of chromosomes counted,
// 150 with fastLD and 400 without, and 0 for partners beyond maxSnpDistance from locus 0.
TEST_F(LdCounting, FastLdCountsOnlyTheFirstChromosomes) {
    ChromPool::maxLDIndividuals = 150;
    std::mt19937 rng(3);
    HaplotypePool pool = TestLd::RandomPool(rng, 12, 400, 3000);
    struct Case { bool fast; unsigned total; };
    for (Case c : {Case{true, 150}, Case{false, 400}}) {
        ChromPool::fastLD = c.fast;
        LdPlotter plotter(-1.0f, pool.chromosomes, pool.loci);
        auto row = plotter.ThreadedFrequencyCount(0, 1, 11, 4);
        for (unsigned k = 0; k < 11; ++k) {
            const unsigned total = row[k].count[0] + row[k].count[1] + row[k].count[2] + row[k].count[3];
            const bool inReach = plotter.GetLoci()[k + 1].GetLocation() - plotter.GetLoci()[0].GetLocation() <
                                 LdPlotter::maxSnpDistance;
            EXPECT_EQ(total, inReach ? c.total : 0u) << k;
        }
    }
}

TEST_F(LdCounting, RowTablesAndTheirEdges) {
    HaplotypePool pool({0, 100, 250, 600000});
    // Five chromosomes of two patterns make every table countable by hand.
    pool.Add({false, false, true, true}, 3);
    pool.Add({true, false, false, false}, 2);
    pool.SetFrequencies(5);
    LdPlotter plotter(0.0001f, pool.chromosomes, pool.loci);
    ASSERT_EQ(plotter.GetLoci().size(), 3u);   // SNP1 is monomorphic: left out

    // Row 0 against 1 .. 2: the partner at 600000 is beyond the window.
    auto row = plotter.ThreadedFrequencyCount(0, 1, 2, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::vector<unsigned>(row[0].count, row[0].count + 4), (std::vector<unsigned>{0, 3, 2, 0}));
    EXPECT_EQ(std::vector<unsigned>(row[1].count, row[1].count + 4), (std::vector<unsigned>{0, 0, 0, 0}));
    // Each table records its pair: row 0 against locus 0's partners, the second ending at locus 2.
    EXPECT_EQ(row[0].locusI, 0u);
    EXPECT_EQ(row[1].locusJ, 2u);
    EXPECT_FLOAT_EQ(row[0].PAb(), 0.6f);
    EXPECT_FLOAT_EQ(row[0].PaB(), 0.4f);

    // The last row has no table; an empty or reversed range never wraps
    // round into a huge one.
    EXPECT_EQ(plotter.ThreadedFrequencyCount(2, 3, 2, 4), nullptr);
    EXPECT_EQ(plotter.ThreadedFrequencyCount(1, 5, 2, 1), nullptr);
    std::unique_ptr<Probabilities[]> slice(new Probabilities[1]);
    // With an empty range the slice form prints its message, releases the slice it was given and
    // leaves it null.
    const std::string out = TestSupport::Capture([&] { plotter.CountFrequencies(2, 3, 2, slice, 0, 5); });
    EXPECT_EQ(out, "Deleting P\n");
    EXPECT_EQ(slice, nullptr);

    // The pair form reads alleles by id.
    Probabilities pair;
    // These are ids 2 and 3, at 250 and 600000 bp, not plotter indices. Three chromosomes are
    // (true, true), giving count[3], and two are (false, false), giving count[0]; no distance
    // window applies here.
    plotter.CountFrequencies(2, 3, pair);
    EXPECT_EQ(std::vector<unsigned>(pair.count, pair.count + 4), (std::vector<unsigned>{2, 0, 0, 3}));
    EXPECT_FLOAT_EQ(pair.total, 5.0f);
}

// A locus qualifies when its smaller frequency exceeds 0.1, whichever allele that is (0.1001 on
// allele 1 counts). The qualifying loci are sorted by location: id 1 at 100 bp before id 2 at 500
// bp.
TEST_F(LdCounting, LociQualifyByMinorAlleleFrequencyAndSortByLocation) {
    HaplotypePool pool({900, 100, 500, 300});
    pool.loci[0].SetFreq1(0.9f).SetFreq2(0.1f);     // exactly the threshold: left out
    pool.loci[1].SetFreq1(0.85f).SetFreq2(0.15f);
    pool.loci[2].SetFreq1(0.1001f).SetFreq2(0.8999f);
    pool.loci[3].SetFreq1(1.0f).SetFreq2(0.0f);
    LdPlotter plotter(0.1f, pool.chromosomes, pool.loci);
    ASSERT_EQ(plotter.GetLoci().size(), 2u);
    EXPECT_EQ(plotter.GetLoci()[0].GetID(), 1u);
    EXPECT_EQ(plotter.GetLoci()[0].GetLocation(), 100u);
    EXPECT_EQ(plotter.GetLoci()[1].GetID(), 2u);
    EXPECT_EQ(plotter.GetLoci()[1].GetLocation(), 500u);
}

// CountRC counts from the loci regardless of the distance window: with threshold −1 all 4 are
// kept, giving 4 columns and 3 rows.
TEST_F(LdCounting, CountRcSizesTheWindow) {
    HaplotypePool pool({0, 100, 250, 600000});
    LdPlotter plotter(-1.0f, pool.chromosomes, pool.loci);
    unsigned long rows = 9, columns = 9;
    plotter.CountRC(rows, columns);
    EXPECT_EQ(columns, 4u);
    EXPECT_EQ(rows, 3u);
    // The start-and-count form clips to the end of the loci: from 2, 2 columns and 1 row; from 1
    // with 7 asked, a message and then 3 columns and 2 rows.
    plotter.CountRC(2, 3, rows, columns);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(rows, 1u);

    const std::string out = TestSupport::Capture([&] { plotter.CountRC(1, 7, rows, columns); });
    EXPECT_EQ(out, "Trying to count 7 rows even though there are only 4 available\n"
                   "OK, we can't search past the end of the locus array\n");
    EXPECT_EQ(columns, 3u);
    EXPECT_EQ(rows, 2u);

    // With no loci both counts come out 0; the captured output is not checked.
    HaplotypePool none({});
    LdPlotter empty(0.0001f, none.chromosomes, none.loci);
    TestSupport::Capture([&] { empty.CountRC(0, 0, rows, columns); });
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(columns, 0u);
}

// Report prints probabilities to two significant digits (0.5, or 0.50 on a fixed stream) and
// leaves the stream's precision at 6 afterwards.
TEST(LdProbabilities, ReportKeepsTheStreamFormat) {
    Probabilities p;
    p.count[0] = 10;
    p.count[3] = 10;
    p.SetFrequencies();
    p.locusI = 4;
    p.locusJ = 9;
    std::ostringstream plain;
    p.Report(plain);
    EXPECT_EQ(plain.str(), "Report For Probabilities (4x9)\nC(AB) 10 C(Ab) 0 C(aB) 0 C(ab) 10\n"
                           "P(AB): 0.5 P(Ab) 0 P(aB) 0 P(ab) 0.5\n");
    std::ostringstream fixed;
    fixed << std::fixed;
    p.Report(fixed);
    EXPECT_NE(fixed.str().find("P(AB): 0.50 P(Ab) 0.00 P(aB) 0.00 P(ab) 0.50\n"), std::string::npos);
    EXPECT_EQ(fixed.precision(), 6);
    EXPECT_EQ(plain.precision(), 6);
}
