#include "genome/ChromPool.h"

#include "chromosome_fixture.h"

#include "foundation/Exception.h"
#include "genome/GrowthRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <random>
#include <sstream>

using Simulation::ChromPool;
using TestGenome::Bits;
using TestGenome::Capture;
using TestSupport::StdoutToStderr;
using Simulation::Chromosome;
using Simulation::Locus;
using Simulation::PopulationGrowth::GrowthRate;
using Simulation::PopulationGrowth::LinearGrowth;

namespace {

typedef std::map<std::string, Locus> Labels;

class PoolFixture : public testing::Test {
protected:
    void SetUp() override {
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        ChromPool::UseAdamEve = ChromPool::UseEden = false;
        ChromPool::FounderCount = 25;
        ChromPool::FounderDistortion = 0.25;
        ChromPool::MaxRepeatCount = 5;
        ChromPool::ParentDistortion = ChromPool::ChildDistortion = 0.0;
        ChromPool::targetPop = 0;
        ChromPool::continueRunning = true;
        savedMin = GrowthRate::minPoolSize;
        savedMax = GrowthRate::maxPoolSize;
        GrowthRate::minPoolSize = 1;
        GrowthRate::maxPoolSize = 100000;
    }
    void TearDown() override {
        GrowthRate::minPoolSize = savedMin;
        GrowthRate::maxPoolSize = savedMax;
        ChromPool::UseAdamEve = ChromPool::UseEden = false;
        ChromPool::FounderCount = 25;
        ChromPool::MaxRepeatCount = 5;
        ChromPool::FounderDistortion = 0.25;
        ChromPool::targetPop = 0;
        Utility::Random::globalGenerator.Seed(1371);
    }

    // A pool of `loci` generated loci (one block) with `size` random chromosomes.
    std::unique_ptr<ChromPool> MakePool(unsigned loci, unsigned size, std::uint32_t seed, unsigned index = 0) {
        Utility::Random::globalGenerator.Seed(seed);
        std::unique_ptr<ChromPool> pool(new ChromPool(index, 1u));
        pool->SetLabel("chr" + std::to_string(index));
        ChromPool::BlockDefinition b = {loci, loci + 1, 0.01f, 0.02f, 0.002f, 0.004f, 1.0f, 0};
        pool->DefineDefaultBlock(b);
        Labels labels;
        pool->InitLoci(0, labels);
        pool->BuildPool(size);
        return pool;
    }

    std::uint32_t savedMin = 0, savedMax = 0;
    TestSupport::ScratchDir scratch{"pools"};
};

// CalculateAlleleFrequencies(maxCount) against a locus-by-locus count of the
// first maxCount chromosomes (all for 0 or more than the pool holds): the
// fixed-allele count and both frequencies of every locus. A pool without
// variation would end the run and is not counted.
void ExpectLocusByLocusFrequencies(ChromPool& pool, unsigned loci, unsigned maxCount) {
    const std::vector<Chromosome>& chromosomes = pool.GetPool();
    std::size_t m = (maxCount > 0 && maxCount < chromosomes.size()) ? maxCount : chromosomes.size();
    std::vector<unsigned> twos(loci, 0);
    for (std::size_t c = 0; c < m; ++c)
        for (unsigned l = 0; l < loci; ++l)
            twos[l] += chromosomes[c].Allele(l);
    unsigned fixed = 0;
    for (unsigned l = 0; l < loci; ++l)
        fixed += (twos[l] == 0) + (twos[l] == m);
    if (fixed == loci)
        return;   // would end the run: covered below
    EXPECT_EQ(pool.CalculateAlleleFrequencies(maxCount), fixed) << "limit " << maxCount;
    for (unsigned l = 0; l < loci; ++l) {
        EXPECT_EQ(pool.GetLoci()[l].Freq2(), static_cast<float>(double(twos[l]) / double(m)))
            << "limit " << maxCount << " locus " << l;
        EXPECT_EQ(pool.GetLoci()[l].Freq1(), static_cast<float>(double(m - twos[l]) / double(m)));
    }
}

} // namespace

TEST_F(PoolFixture, TargetPopulationCapsAndStopsAdvancing) {
    auto pool = MakePool(50, 100, 3);
    LinearGrowth growth(100.0f, 10.0f, 0.0f);
    ChromPool::targetPop = 140;
    unsigned generation = 0;
    std::string out = Capture([&] { generation = pool->AdvanceGenerations(10, &growth, 1); });
    EXPECT_EQ(generation, 4u);
    EXPECT_EQ(out, "....");
    EXPECT_EQ(pool->GetPoolSize(), 140u);

    // Already at the target: nothing more is made.
    out = Capture([&] { generation = pool->AdvanceGenerations(10, &growth, 1); });
    EXPECT_EQ(generation, 4u);
    EXPECT_EQ(out, "");

    // A size above the target is cut to it, and advancing stops there.
    ChromPool::targetPop = 0;
    auto other = MakePool(50, 100, 3);
    ChromPool::targetPop = 120;
    LinearGrowth fast(100.0f, 50.0f, 0.0f);
    Capture([&] { generation = other->AdvanceGenerations(5, &fast, 1); });
    EXPECT_EQ(generation, 1u);
    EXPECT_EQ(other->GetPoolSize(), 120u);
}

TEST_F(PoolFixture, ZeroGenerationsMakesNothing) {
    auto pool = MakePool(50, 30, 3);
    LinearGrowth growth(30.0f, 10.0f, 0.0f);
    pool->GetUsedIndividuals().insert(ChromPool::PairKey(1, 2));
    std::vector<bool> first = Bits(pool->GetPool()[0]);
    unsigned generation = 99;
    EXPECT_EQ(Capture([&] { generation = pool->AdvanceGenerations(0, &growth, 2); }), "");
    EXPECT_EQ(generation, 0u);
    EXPECT_TRUE(pool->GetUsedIndividuals().empty());
    EXPECT_EQ(Bits(pool->GetPool()[0]), first);
}

TEST_F(PoolFixture, OneFillerReproducesThePoolAndMatchesTheDrawRule) {
    auto a = MakePool(200, 60, 11);
    auto b = MakePool(200, 60, 11);
    // The first child by hand, from a copy of the parents.
    std::vector<Chromosome> parents = a->GetPool();
    LinearGrowth growth(60.0f, 5.0f, 0.0f);
    Utility::Random::globalGenerator.Seed(99);
    Utility::Random twin(99);
    int i = twin(60), j = twin(60);
    Capture([&] { a->AdvanceGenerations(3, &growth, 1); });
    Utility::Random::globalGenerator.Seed(99);
    Capture([&] { b->AdvanceGenerations(3, &growth, 1); });
    ASSERT_EQ(a->GetPoolSize(), 75u);
    ASSERT_EQ(b->GetPoolSize(), 75u);
    for (std::size_t k = 0; k < 75; ++k)
        ASSERT_EQ(Bits(a->GetPool()[k]), Bits(b->GetPool()[k])) << k;

    Utility::Random::globalGenerator.Seed(99);
    Utility::Random::globalGenerator(60);
    Utility::Random::globalGenerator(60);
    unsigned long events;
    Chromosome expected = parents[i].CrossImmediate(parents[j], events);
    auto c = MakePool(200, 60, 11);
    Utility::Random::globalGenerator.Seed(99);
    Capture([&] { c->AdvanceGenerations(1, &growth, 1); });
    EXPECT_EQ(Bits(c->GetPool()[0]), Bits(expected));
    EXPECT_TRUE(c->GetPool()[0].IsResolved());
}

TEST_F(PoolFixture, SingleChromosomePoolBreedsCopies) {
    auto pool = MakePool(80, 1, 5);
    std::vector<bool> only = Bits(pool->GetPool()[0]);
    LinearGrowth growth(1.0f, 3.0f, 0.0f);
    Capture([&] { pool->AdvanceGenerations(2, &growth, 1); });
    ASSERT_EQ(pool->GetPoolSize(), 7u);
    for (const Chromosome& c : pool->GetPool())
        EXPECT_EQ(Bits(c), only);
}

TEST_F(PoolFixture, RefusalsNameThePool) {
    LinearGrowth growth(10.0f, 0.0f, 0.0f);
    ChromPool empty(4, 1u);
    empty.SetLabel("chrEmpty");
    ChromPool::BlockDefinition b = {5, 6, 0.01f, 0.02f, 0.002f, 0.004f, 1.0f, 0};
    empty.DefineDefaultBlock(b);
    Labels labels;
    empty.InitLoci(0, labels);
    // Loci but no chromosomes.
    try {
        empty.AdvanceGenerations(1, &growth, 1);
        FAIL();
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("chrEmpty"), std::string::npos) << e.GetErrorMessage();
    }
    // No loci at all.
    ChromPool none(5, 0u);
    none.SetLabel("chrNone");
    none.InitLoci(0, labels);
    try {
        none.BuildPool(10);
        FAIL();
    } catch (const Utility::Exception::General& e) {
        EXPECT_NE(e.GetErrorMessage().find("chrNone"), std::string::npos) << e.GetErrorMessage();
    }
    // No growth model.
    auto pool = MakePool(20, 5, 1);
    EXPECT_THROW(pool->AdvanceGenerations(1, nullptr, 1), Utility::Exception::General);
    // A filler count of 0 works as 1, with a notice.
    std::string out = Capture([&] { pool->AdvanceGenerations(1, &growth, 0); });
    EXPECT_NE(out.find("filler thread count of 0"), std::string::npos);
    EXPECT_EQ(pool->GetPoolSize(), 10u);
}

TEST_F(PoolFixture, RandomGenerationZeroDrawsOncePerLocus) {
    auto pool = MakePool(30, 0, 8);
    Utility::Random::globalGenerator.Seed(21);
    Utility::Random twin(21);
    pool->BuildPool(4);
    ASSERT_EQ(pool->GetPoolSize(), 4u);
    for (const Chromosome& c : pool->GetPool())
        for (std::size_t l = 0; l < 30; ++l)
            EXPECT_EQ(c.Allele(l), !(double(pool->GetLoci()[l].Freq1()) >= twin.drand()));
    EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom());
}

TEST_F(PoolFixture, FounderSchemesDrawTheSameMultiplicitiesEverywhere) {
    ChromPool::UseAdamEve = true;
    ChromPool::FounderDistortion = 0.0;
    // With no distortion every child is Adam or his inverse; which one comes
    // from the pool's own generator, the same in every pool and run.
    std::vector<std::vector<bool>> patterns;
    std::vector<std::string> reports;
    for (std::uint32_t seed : {1u, 2u}) {
        for (unsigned index : {0u, 1u}) {
            std::unique_ptr<ChromPool> pool;
            reports.push_back(Capture([&] { pool = MakePool(40, 30, seed, index); }));
            std::vector<bool> adam = Bits(pool->GetPool()[0]);
            std::vector<bool> pattern;
            for (const Chromosome& c : pool->GetPool()) {
                std::vector<bool> bits = Bits(c);
                std::vector<bool> inverse(bits.size());
                for (std::size_t k = 0; k < bits.size(); ++k)
                    inverse[k] = !adam[k];
                ASSERT_TRUE(bits == adam || bits == inverse);
                pattern.push_back(bits == adam);
            }
            patterns.push_back(pattern);
        }
    }
    for (std::size_t k = 1; k < patterns.size(); ++k) {
        EXPECT_EQ(patterns[k], patterns[0]);
        EXPECT_EQ(reports[k], reports[0]);
    }
    EXPECT_EQ(reports[0].substr(0, 39), "** Adam/Eve Based Pool Initialization\nF");

    // Exactly one copy of each side with MaxRepeatCount 2.
    ChromPool::MaxRepeatCount = 2;
    std::string out = Capture([&] { MakePool(40, 5, 3); });
    EXPECT_NE(out.find("Total Founder Count:       50\n"), std::string::npos) << out;

    // Adam/Eve wins over Eden.
    ChromPool::UseEden = true;
    out = Capture([&] { MakePool(40, 5, 3); });
    EXPECT_NE(out.find("Adam/Eve"), std::string::npos);
    ChromPool::UseAdamEve = false;
    out = Capture([&] { MakePool(40, 5, 3); });
    EXPECT_NE(out.find("** Eden Based Pool Initialization\n"), std::string::npos);
    EXPECT_NE(out.find("Parent Distortion:        0\n"), std::string::npos);

    // No founders: refused, naming the settings.
    for (auto settings : {std::make_pair(0, 5), std::make_pair(25, 1)}) {
        ChromPool::FounderCount = settings.first;
        ChromPool::MaxRepeatCount = settings.second;
        try {
            Capture([&] { MakePool(40, 5, 3); });
            FAIL();
        } catch (const Utility::Exception::General& e) {
            EXPECT_NE(e.GetErrorMessage().find("FOUNDER_COUNT " + std::to_string(settings.first)), std::string::npos);
            EXPECT_NE(e.GetErrorMessage().find("MAX_REPEAT_COUNT " + std::to_string(settings.second)),
                      std::string::npos);
        }
    }
}

TEST_F(PoolFixture, SeedData) {
    // Three loci; locus 0 shows A 3 times and G once, locus 2 has a missing allele.
    std::string header = "f i p m l0 l1 l2\n";
    std::string body = "1 1 0 0 A C T\n2 1 0 0 A C T\n3 1 0 0 A T T\n4 1 0 0 G T ?\n";
    struct Case { const char* name; std::string text; int chromosomes; const char* error; };
    std::vector<Case> cases = {
        {"normal", header + body.substr(0, body.size() - 1), 4, nullptr},
        {"final_break", header + body, 4, nullptr},
        {"blank_lines", header + body + "\n\n", 4, nullptr},
        {"header_only", header, 0, "holds no haplotype"},
        {"header_and_blank_lines", header + "\n  \t\n\n", 0, "holds no haplotype"},
        {"short_line", header + body + "5 1 0 0 A C\n", 0, "line 6: 6 columns where chromosome seeded needs 7"},
        {"long_line", header + "1 1 0 0 A C T T\n" + body, 0, "line 2: 8 columns where chromosome seeded needs 7"},
    };
    for (const Case& c : cases) {
        std::string seed = scratch.Write(c.name, c.text);
        std::string loc = scratch.Write(std::string(c.name) + ".loc",
                                   "t\nc\nh\nrs0 0.5 0.5 0.01 100 a\nrs1 0.5 0.5 0.01 200 b\nrs2 0.5 0.5 0.01 300 c\n");
        ChromPool pool(0, seed.c_str(), loc.c_str(), "PED", 6);
        pool.SetLabel("seeded");
        Labels labels;
        Capture([&] { pool.InitLoci(0, labels); });
        std::string out;
        std::string error;
        Utility::Random::globalGenerator.Seed(5);
        testing::internal::CaptureStdout();
        try {
            pool.BuildPool(1000);
        } catch (const Utility::Exception::General& e) {
            error = e.GetErrorMessage();
        }
        out = testing::internal::GetCapturedStdout();
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(seed), std::string::npos) << c.name;
            continue;
        }
        EXPECT_EQ(error, "") << c.name;
        EXPECT_NE(out.find("Seed Data Contained: " + std::to_string(c.chromosomes) + " individuals.\n"),
                  std::string::npos)
            << c.name << out;
        ASSERT_EQ(pool.GetPoolSize(), static_cast<std::size_t>(c.chromosomes)) << c.name;
        if (c.chromosomes == 0)
            continue;
        // Most frequent text -> allele 2 (set bit); the second -> allele 1.
        EXPECT_TRUE(pool.GetPool()[0].Allele(0));
        EXPECT_FALSE(pool.GetPool()[3].Allele(0));
        EXPECT_EQ(pool.GetLoci()[0].Freq2(), 0.75f);
        EXPECT_EQ(pool.GetLoci()[0].Freq1(), 0.25f);
        EXPECT_TRUE(pool.GetPool()[0].Allele(2));   // T, the only allele of locus 2
    }
}

// The seed data's allele columns follow the locus file's lines, in whatever
// order the file lists its loci; the loci are put in position order (loci at
// one position keep the file's order) and each keeps its own column.
TEST_F(PoolFixture, SeedColumnsFollowTheLocusFileThroughTheSort) {
    // File order A B C D E; position order B D C A E (B and D share 1000,
    // A and E share 3000). Column k holds its minor text in the first
    // minor[k] of 20 haplotypes, and the haplotype number as the leading
    // column, so that each locus's alleles show which column it got.
    const char* labels[] = {"A", "B", "C", "D", "E"};
    const unsigned positions[] = {3000, 1000, 2000, 1000, 3000};
    const unsigned minor[] = {1, 2, 3, 4, 5};
    std::string loc = "t\nc\nh\n";
    for (int k = 0; k < 5; ++k)
        loc += std::string(labels[k]) + " 0.5 0.5 0.01 " + std::to_string(positions[k]) + " d\n";
    std::string seed = "f i p m A B C D E\n";
    const unsigned haplotypes = 20;
    for (unsigned h = 0; h < haplotypes; ++h) {
        seed += std::to_string(h) + " 1 0 0";
        for (int k = 0; k < 5; ++k)
            seed += h < minor[k] ? " T" : " C";
        seed += "\n";
    }
    ChromPool pool(0, scratch.Write("order.ped", seed).c_str(), scratch.Write("order.loc", loc).c_str(), "PED", 6);
    pool.SetLabel("seeded");
    Labels map;
    const std::string sorting = Capture([&] { pool.InitLoci(0, map); });
    EXPECT_NE(sorting.find("seeded was reordered."), std::string::npos) << sorting;
    Capture([&] { pool.BuildPool(5); });

    const std::vector<Locus>& loci = pool.GetLoci();
    ASSERT_EQ(loci.size(), 5u);
    ASSERT_EQ(pool.GetPoolSize(), haplotypes);
    const int expectedOrder[] = {1, 3, 2, 0, 4};   // B D C A E
    for (unsigned i = 0; i < 5; ++i) {
        const int k = expectedOrder[i];
        SCOPED_TRACE(labels[k]);
        EXPECT_EQ(loci[i].GetLabel(), labels[k]);
        EXPECT_EQ(loci[i].GetID(), i);
        // The minor text is allele 1 (clear bit) exactly in its own column's
        // first minor[k] haplotypes.
        for (unsigned h = 0; h < haplotypes; ++h)
            EXPECT_EQ(pool.GetPool()[h].Allele(i), h >= minor[k]) << "haplotype " << h;
        EXPECT_EQ(loci[i].Freq1(), static_cast<float>(minor[k]) / haplotypes);
    }
}

TEST_F(PoolFixture, SeedLinesLongerThanTheirLimitAreRefused) {
    // Seed lines, the header included, may take 1,048,575 characters.
    TestSupport::ScratchDir dir("seedlines");
    const std::string loc = dir.Write("seed.loc", "t\nc\nh\nrs0 0.5 0.5 0.01 100 a\nrs1 0.5 0.5 0.01 200 b\n");
    const std::string body = "1 1 0 0 A C\n2 1 0 0 G C\n3 1 0 0 A T\n";
    const std::string longest(1048575, 'h');
    struct Case { const char* name; std::string text; const char* error; };
    const Case cases[] = {
        {"header_at_limit", longest + "\n" + body, nullptr},
        {"data_at_limit", "h\n" + body + "4 1 0 0 A C" + std::string(1048575 - 11, ' ') + "\n", nullptr},
        {"header_without_breaks", std::string(3 << 20, '\0'), "line 1: the line is longer than 1048575 characters."},
        {"header_over", longest + "h\n" + body, "line 1: the line is longer than 1048575 characters."},
        {"data_over", "h\n" + body + "4 1 0 0 A C" + std::string(1048575 - 10, ' ') + "\n",
         "line 5: the line is longer than 1048575 characters."},
    };
    for (const Case& c : cases) {
        const std::string seed = dir.Write(c.name, c.text);
        ChromPool pool(0, seed.c_str(), loc.c_str(), "PED", 6);
        pool.SetLabel("seeded");
        Labels labels;
        Capture([&] { pool.InitLoci(0, labels); });
        std::string error;
        try {
            Capture([&] { pool.BuildPool(10); });
        } catch (const Utility::Exception::General& e) {
            error = e.GetErrorMessage();
        }
        if (c.error) {
            EXPECT_EQ(error, "Seed data file " + seed + ", " + c.error) << c.name;
            continue;
        }
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(pool.GetPoolSize(), c.name == std::string("data_at_limit") ? 4u : 3u) << c.name;
    }
}

TEST_F(PoolFixture, AlleleCountsByWordsMatchTheLocusByLocusCount) {
    std::mt19937 rng(4);
    for (unsigned loci : {1u, 31u, 32u, 33u, 100u, 257u}) {
        auto pool = MakePool(loci, 0, 2);
        std::vector<Chromosome>& chromosomes = pool->GetPool();
        for (int k = 0; k < 40; ++k) {
            Chromosome c = pool->NewChromosome();
            for (unsigned l = 0; l < loci; ++l)
                c[l] = (rng() % 3) == 0;
            std::vector<int> none;
            c.InitLoci(none);
            chromosomes.push_back(c);
        }
        // A few delayed children, read through their parents.
        std::vector<Chromosome> parents(chromosomes.begin(), chromosomes.begin() + 4);
        unsigned long events;
        Utility::Random::globalGenerator.Seed(9);
        for (int k = 0; k < 4; ++k)
            chromosomes.push_back(parents[k].DLCross(parents[(k + 1) % 4], events));
        for (unsigned maxCount : {0u, 10u, 44u, 1000u})
            ExpectLocusByLocusFrequencies(*pool, loci, maxCount);
    }
}

// A pool of thousands of chromosomes (more than the word counters hold
// before they are emptied), loci not a multiple of 32, chromosome counts not
// a multiple of 64, with delayed children and chromosomes of another length
// among them; every limit gives the frequencies of a locus-by-locus count.
TEST_F(PoolFixture, AlleleCountsOfLargePoolsMatchTheLocusByLocusCount) {
    const unsigned loci = 77;
    auto pool = MakePool(loci, 4150, 6);
    std::vector<Chromosome>& chromosomes = pool->GetPool();
    std::vector<Chromosome> parents(chromosomes.begin() + 100, chromosomes.begin() + 104);
    unsigned long events;
    for (int k = 0; k < 4; ++k)
        chromosomes[17 + 1000 * k] = parents[k].DLCross(parents[(k + 1) % 4], events);
    chromosomes[4090].RawAlleles().resize(40);   // a shorter one: its loci beyond read as allele 1
    chromosomes[5].RawAlleles().resize(70);      // same word count, fewer bits
    for (unsigned maxCount : {0u, 1u, 17u, 64u, 65u, 4080u, 4081u, 4149u, 5000u})
        ExpectLocusByLocusFrequencies(*pool, loci, maxCount);
}

// The random start of a pool (cut-offs worked out once for all its
// chromosomes) gives each locus of each chromosome what one drand per locus,
// in pool order, gives it; no other draw is made.
TEST_F(PoolFixture, RandomStartOfAPoolFollowsOneDrawPerLocus) {
    for (unsigned loci : {64u, 97u}) {
        auto pool = MakePool(loci, 0, 8);
        Utility::Random::globalGenerator.Seed(21);
        pool->BuildPool(6);
        Utility::Random twin(21);
        ASSERT_EQ(pool->GetPoolSize(), 6u);
        for (const Chromosome& c : pool->GetPool())
            for (unsigned l = 0; l < loci; ++l)
                ASSERT_EQ(c.Allele(l), !(static_cast<double>(pool->GetLoci()[l].Freq1()) >= twin.drand()))
                    << "loci " << loci << " locus " << l;
        EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), twin.BRandom());
    }
}

TEST_F(PoolFixture, AlleleFrequencyEdgeCases) {
    auto pool = MakePool(2, 4, 2);
    for (int k = 0; k < 4; ++k) {
        pool->GetPool()[k][0] = k != 0;   // allele 2 in three of four
        pool->GetPool()[k][1] = false;    // fixed
    }
    EXPECT_EQ(pool->CalculateAlleleFrequencies(0), 1u);
    EXPECT_EQ(pool->GetLoci()[0].Freq1(), 0.25f);
    EXPECT_EQ(pool->GetLoci()[0].Freq2(), 0.75f);
    float f1 = -1, f2 = -1;
    EXPECT_FALSE(pool->GetAlleleFrequencies(2, f1, f2));
    EXPECT_EQ(f1, -1.0f);
    EXPECT_TRUE(pool->GetAlleleFrequencies(0, f1, f2));
    EXPECT_EQ(f1, 0.25f);

    ChromPool empty(0, 1u);
    EXPECT_EQ(empty.CalculateAlleleFrequencies(0), 0u);
}

TEST_F(PoolFixture, NoVariationEndsTheRun) {
    auto pool = MakePool(3, 2, 2);
    for (Chromosome& c : pool->GetPool())
        for (unsigned l = 0; l < 3; ++l)
            c[l] = true;
    EXPECT_DEATH(StdoutToStderr([&] { pool->CalculateAlleleFrequencies(0); }),
                 "We have a problem. There are no variants in our pool at all. Every one of our 2 expressions is "
                 "the same");
}

TEST_F(PoolFixture, UnreadableSeedFileEndsTheRun) {
    std::string loc = scratch.Write("x.loc", "t\nc\nh\nrs0 0.5 0.5 0.01 100 a\n");
    ChromPool pool(0, "/nonexistent/seed.txt", loc.c_str(), "CC", 4);
    Labels labels;
    Capture([&] { pool.InitLoci(0, labels); });
 EXPECT_DEATH(StdoutToStderr([&] { pool.BuildPool(5); }), "Unable to open seed datafile: /nonexistent/seed.txt");
}

namespace {

// Alleles 64 to a word, locus i in bit i % 64 of word i / 64.
typedef std::vector<std::uint64_t> Packed;

Packed Pack(const std::vector<bool>& bits) {
    Packed words((bits.size() + 63) / 64, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            words[i / 64] |= std::uint64_t(1) << (i % 64);
    return words;
}

bool At(const Packed& words, std::size_t i) { return (words[i / 64] >> (i % 64)) & 1; }

// The fewest parent switches that build `child` from `a` and `b` alone, or
// -1 when some allele is in neither.
int SwitchesFromTwo(const Packed& child, const Packed& a, const Packed& b, std::size_t n) {
    const int none = 1 << 20;
    int fromA = 0, fromB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int nextA = At(child, i) == At(a, i) ? std::min(fromA, fromB + 1) : none;
        const int nextB = At(child, i) == At(b, i) ? std::min(fromB, fromA + 1) : none;
        fromA = nextA;
        fromB = nextB;
    }
    const int best = std::min(fromA, fromB);
    return best >= none ? -1 : best;
}

// Whether `child` (n loci) is a crossing of two of `parents`, possibly one
// with itself, with at most `maxSwitches` changes of parent along the loci.
bool IsCrossingOfTwo(const Packed& child, const std::vector<Packed>& parents, std::size_t n, int maxSwitches) {
    const std::size_t words = child.size();
    const std::uint64_t lastMask = n % 64 == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (n % 64)) - 1;
    // Per parent: the loci where it carries the child's allele.
    std::vector<Packed> agree(parents.size(), Packed(words));
    std::vector<std::size_t> counts(parents.size(), 0), order(parents.size());
    for (std::size_t p = 0; p < parents.size(); ++p) {
        order[p] = p;
        for (std::size_t w = 0; w < words; ++w) {
            agree[p][w] = ~(parents[p][w] ^ child[w]) & (w + 1 < words ? ~std::uint64_t(0) : lastMask);
            counts[p] += static_cast<std::size_t>(__builtin_popcountll(agree[p][w]));
        }
    }
    // The parent that gave the most is almost always tried first.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return counts[x] > counts[y]; });
    for (std::size_t a : order) {
        if (2 * counts[a] < n)
            break;   // one of the two gave at least half
        for (std::size_t b = 0; b < parents.size(); ++b) {
            if (counts[a] + counts[b] < n)
                continue;
            bool covered = true;
            for (std::size_t w = 0; w < words && covered; ++w)
                covered = (agree[a][w] | agree[b][w]) == (w + 1 < words ? ~std::uint64_t(0) : lastMask);
            if (!covered)
                continue;
            const int switches = SwitchesFromTwo(child, parents[a], parents[b], n);
            if (switches >= 0 && switches <= maxSwitches)
                return true;
        }
    }
    return false;
}

} // namespace

// Several fillers share one generation: every slot holds a crossing of two
// chromosomes of the previous generation (a slot left unfilled, or filled
// from the wrong generation, holds something else), the sizes follow the
// growth model, and the global generator stays sound.
TEST_F(PoolFixture, ChromPoolThreadedFillersMakeEveryChild) {
    LinearGrowth growth(200.0f, 25.0f, 0.0f);
    for (unsigned threads : {2u, 4u}) {
        // Random haplotypes over 300 loci, about one crossover per child.
        auto pool = MakePool(300, 200, 13);
        ASSERT_GT(pool->GetExpectedXO(), 0.5);
        ASSERT_LT(pool->GetExpectedXO(), 2.0);
        std::mt19937 rng(threads);
        for (unsigned generation = 1; generation <= 3; ++generation) {
            // Fresh random parents, unrelated to the chromosomes of earlier
            // generations whose storage the new generation reuses.
            std::vector<Packed> parents;
            for (Chromosome& c : pool->GetPool()) {
                for (unsigned l = 0; l < 300; ++l)
                    c[l] = (rng() & 1) != 0;
                parents.push_back(Pack(Bits(c)));
            }
            unsigned reached = 0;
            Capture([&] { reached = pool->AdvanceGenerations(1, &growth, threads); });
            EXPECT_EQ(reached, generation);
            ASSERT_EQ(pool->GetPoolSize(), 200u + 25u * generation);
            for (std::size_t k = 0; k < pool->GetPoolSize(); ++k) {
                const Chromosome& c = pool->GetPool()[k];
                ASSERT_TRUE(c.IsResolved());
                ASSERT_EQ(c.GetBitCount(), 300u);
                ASSERT_TRUE(IsCrossingOfTwo(Pack(Bits(c)), parents, 300, 12))
                    << threads << " fillers, generation " << generation << ", child " << k;
            }
        }
    }
}
