// What the samples ask of the pools and the model before anything is drawn:
// the chance of each class for drawn and bred individuals, the bounds that
// decide whether a quota is hopeless, the refusals of each sample kind, and
// each kind's demand on the pools.

#include "dataset_fixture.h"
#include "pedigree_fixture.h"

#include "datasets/ClassChances.h"
#include "datasets/ContinuousSample.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace TestDatasets;
using Simulation::ClassChances;
using Simulation::ContinuousSample;
using Simulation::Sample;

namespace {

const double kMinusInfinity = -std::numeric_limits<double>::infinity();

// The chance of status 1 for an individual drawn from the pools, counted
// over every ordered pair of chromosomes of every pool that holds a model
// locus: the way the draw picks them.
double AffectedOverAllPairs(PoolManager& pools, TableModel& model) {
    const std::vector<Simulation::StatusModel::DiseaseLocus> loci = model.Loci();
    // Per pool, the index share of every pair, with its weight.
    std::vector<std::map<unsigned, double>> perPool(pools.GetPoolCount());
    for (unsigned p = 0; p < pools.GetPoolCount(); ++p) {
        const std::vector<Chromosome>& pool = pools.GetChromosome(p)->GetPool();
        const double weight = 1.0 / (static_cast<double>(pool.size()) * pool.size());
        for (const Chromosome& a : pool)
            for (const Chromosome& b : pool) {
                unsigned share = 0;
                for (std::size_t j = 0; j < loci.size(); ++j)
                    if (loci[j].chromosome == p)
                        share += (a.Allele(loci[j].locus) + b.Allele(loci[j].locus)) *
                                 static_cast<unsigned>(std::pow(3.0, static_cast<double>(loci.size() - 1 - j)));
                perPool[p][share] += weight;
            }
    }
    std::map<unsigned, double> cells{{0, 1.0}};
    for (const auto& pool : perPool) {
        std::map<unsigned, double> next;
        for (const auto& a : cells)
            for (const auto& b : pool)
                next[a.first + b.first] += a.second * b.second;
        cells.swap(next);
    }
    double affected = 0.0;
    for (const auto& cell : cells)
        affected += cell.second * model.GetPenetrance(cell.first);
    return affected;
}

} // namespace

// Three model loci, two of them on one pool (linked): the chance of each
// status weighs the genotypes of random pairs exactly, read from the full
// chromosomes and again from the reduced ones the sampling uses; the
// candidates the draw then makes are affected in that share.
TEST_F(DatasetTest, DrawnChancesWeighTheGenotypesOfThePairs) {
    GeneratedPools({12, 20}, 400);
    std::vector<double> table(27);
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = (i % 7 + 1) / 10.0;
    TableModel model({{0, 3}, {0, 7}, {1, 5}}, table);

    const double expected = AffectedOverAllPairs(*pools, model);
    const ClassChances full = ClassChances::Of(*pools, model);
    ASSERT_TRUE(full.known);
    EXPECT_TRUE(full.drawnExact);
    EXPECT_NEAR(full.drawn[1], expected, 1e-12);
    EXPECT_NEAR(full.drawn[0], 1.0 - expected, 1e-12);
    EXPECT_EQ(full.drawn[2], 0.0);
    EXPECT_EQ(full.drawn[3], 0.0);
    // Every allele is present: a child can have any cell.
    EXPECT_DOUBLE_EQ(full.bredMost[1], 0.7);
    EXPECT_DOUBLE_EQ(full.bredMost[0], 0.9);
    EXPECT_EQ(full.bredLeastOutOfRange, 0.0);
    EXPECT_FALSE(full.hasPopulation);

    Capture([&] { ASSERT_TRUE(pools->PrepForSampling(Prefix().c_str(), 0, &model)); });
    const ClassChances reduced = ClassChances::Of(*pools, model);
    EXPECT_NEAR(reduced.drawn[1], expected, 1e-12);

    const int draws = 20000;
    int affected = 0;
    for (int i = 0; i < draws; ++i) {
        Individual candidate(0, 0, pools->GetPoolCount());
        pools->DrawIndividual(candidate);
        affected += candidate.ApplyStatus(&model) == 1;
    }
    const double sigma = std::sqrt(expected * (1.0 - expected) / draws);
    EXPECT_NEAR(static_cast<double>(affected) / draws, expected, 5.0 * sigma);
}

// An allele the pools do not hold rules out the cells that need it, for
// drawn and bred individuals alike.
TEST_F(DatasetTest, AbsentAllelesRuleOutTheirCells) {
    LocusFilePools({6});
    Capture([&] { ASSERT_TRUE(pools->InitializePools(0, 50, Prefix().c_str(), false, true, false)); });
    std::vector<Chromosome>& pool = pools->GetChromosome(0)->GetPool();
    for (Chromosome& c : pool)
        c[2] = false;   // allele 2 of locus 2 is gone
    // Only genotype aa is affected.
    TableModel model({{0, 2}}, {0.0, 0.0, 1.0});
    const ClassChances chances = ClassChances::Of(*pools, model);
    ASSERT_TRUE(chances.known);
    EXPECT_EQ(chances.drawn[1], 0.0);
    EXPECT_EQ(chances.bredMost[1], 0.0);
    EXPECT_EQ(chances.bredMost[0], 1.0);
}

// The bounds behind the refusals, against values worked out by hand.
TEST(ClassChanceBounds, FillAtLeastAndFamilies) {
    const unsigned long bound = 10000000ul;
    struct Fill {
        std::uint64_t quota, others;
        double chance, expected;
    } fills[] = {
        // One wanted, no other class: exactly the chance that a run of
        // `bound` candidates holds one.
        {1, 0, 1e-7, std::log(-std::expm1(1e7 * std::log1p(-1e-7)))},
        {1, 0, 1e-12, std::log(-std::expm1(1e7 * std::log1p(-1e-12)))},
        // q wanted, no other class: every one of the q runs must hold one.
        {3, 0, 1e-9, 3 * std::log(-std::expm1(1e7 * std::log1p(-1e-9)))},
        {5, 0, 0.0, kMinusInfinity},
        {5, 0, 1.0, 0.0},
        {0, 10, 0.0, 0.0},
        // A common class: nothing to say.
        {100, 100, 0.01, 0.0},
    };
    for (const Fill& f : fills) {
        const double got = ClassChances::LogFillChance(f.quota, f.others, f.chance, bound);
        if (std::isinf(f.expected))
            EXPECT_EQ(got, f.expected) << f.quota << " " << f.others << " " << f.chance;
        else
            EXPECT_NEAR(got, f.expected, 1e-9 * std::fabs(f.expected)) << f.quota << " " << f.others << " " << f.chance;
    }
    // Keeps of other classes can only help: the bound grows with them.
    EXPECT_LT(ClassChances::LogFillChance(10, 0, 1e-8, bound), ClassChances::LogFillChance(10, 1000, 1e-8, bound));

    EXPECT_DOUBLE_EQ(ClassChances::LogAtLeast(3, 2, 0.5), std::log(0.75));
    EXPECT_DOUBLE_EQ(ClassChances::LogAtLeast(10, 3, 0.01), std::log(120 * 1e-6));
    EXPECT_EQ(ClassChances::LogAtLeast(3, 0, 0.0), 0.0);
    EXPECT_EQ(ClassChances::LogAtLeast(3, 4, 0.5), kMinusInfinity);
    EXPECT_EQ(ClassChances::LogAtLeast(3, 1, 0.0), kMinusInfinity);
    EXPECT_EQ(ClassChances::LogAtLeast(3, 1, 0.9), 0.0);   // never above 1

    EXPECT_DOUBLE_EQ(ClassChances::LogFamiliesFound(2, 10, std::log(0.01)), 2 * std::log(0.1));
    EXPECT_EQ(ClassChances::LogFamiliesFound(2, 1000, std::log(0.01)), 0.0);
    EXPECT_EQ(ClassChances::LogFamiliesFound(2, 1000, kMinusInfinity), kMinusInfinity);

    EXPECT_DOUBLE_EQ(ClassChances::HitWithin(0.5, 3), 0.875);
    EXPECT_EQ(ClassChances::HitWithin(1.0, 1000), 0.0);
    EXPECT_EQ(ClassChances::HitWithin(0.0, 1000), 1.0);
}

namespace {

ClassChances Discrete(double affected) {
    ClassChances chances;
    chances.known = true;
    chances.drawnExact = true;
    chances.drawn[1] = chances.bredMost[1] = affected;
    chances.drawn[0] = chances.bredMost[0] = 1.0 - affected;
    return chances;
}

ClassChances Classes(double upper, double lower, double middle, double outside = 0.0) {
    ClassChances chances;
    chances.known = true;
    chances.drawnExact = true;
    const double values[4] = {upper, lower, middle, outside};
    for (int c = 0; c < 4; ++c)
        chances.drawn[c] = chances.bredMost[c] = values[c];
    for (int c = 0; c < 3; ++c)
        chances.bredPlacedMost[c] = outside < 1.0 ? values[c] / (1.0 - outside) : 0.0;
    chances.bredLeastOutOfRange = outside;
    chances.hasPopulation = true;
    chances.population[0] = chances.population[1] = 0.25;
    chances.population[2] = 0.5;
    return chances;
}

} // namespace

// Each kind refuses, naming the sample and the class, what the chances make
// impossible or hopeless, and lets the rest through.
TEST(ClassChanceChecks, EachSampleKindRefusesWhatCannotBeDrawn) {
    struct Case {
        const char* name;
        std::function<Sample*()> make;
        ClassChances chances;
        std::string refusal;   // empty: accepted
    };
    const auto cc = [](unsigned affected, unsigned unaffected, float pe = 0.0f) {
        return [=]() -> Sample* { return new BasicSample(affected, unaffected, 0, 0, pe, 0, "cc"); };
    };
    const auto tails = [](unsigned lower, unsigned middle, unsigned upper, float pe = 0.0f) {
        return [=]() -> Sample* { return new ContinuousSample(lower, upper, middle, 0, pe, 0, "ct"); };
    };
    const auto ped = [](unsigned affected, unsigned unaffected, unsigned extra, unsigned count) {
        return [=]() -> Sample* {
            PedigreeSample* sample = new PedigreeSample(0, 0, 0, "fam");
            sample->AddFamilyType(affected, unaffected, count, extra);
            return sample;
        };
    };
    const auto pedCont = [](unsigned affected, unsigned unaffected, unsigned extra, unsigned count, float pe = 0.0f) {
        return [=]() -> Sample* {
            PedigreeSample* sample = new PedigreeContinuousSample(0, pe, 0, "pc");
            sample->AddFamilyType(affected, unaffected, count, extra);
            return sample;
        };
    };
    ClassChances outsideGrand = Classes(0.25, 0.25, 0.5);
    outsideGrand.population[3] = 1.0;
    const std::vector<Case> cases = {
        {"cc common", cc(100, 100), Discrete(0.1), ""},
        {"cc never affected", cc(10, 10), Discrete(0.0),
         "Sample cc (Case/Control: cc): 10 individuals of status 1 (affected) are wanted in each dataset, but under "
         "the disease model an individual drawn from the pools is of status 1 (affected) with a chance of 0: no such "
         "individual can be drawn."},
        {"cc never unaffected", cc(10, 10), Discrete(1.0), "status 0 (unaffected) with a chance of 0:"},
        {"cc controls only", cc(0, 10), Discrete(1e-3), ""},
        {"cc rare but possible", cc(1, 0), Discrete(1e-7), ""},
        {"cc hopeless", cc(10, 10), Discrete(1e-12),
         "with a chance of 1e-12: drawing, which gives up after 10000000 candidates in a row without one it can "
         "keep, would fill the quota with a chance below 1 in 1000."},
        {"unknown chances", cc(10, 10), ClassChances(), ""},
        // Each phenocopy replaces an affected individual, whatever the model.
        {"phenocopies of every affected", cc(10, 10, 0.5f), ClassChances(), ""},
        {"more phenocopies than affected", cc(10, 90, 0.5f), ClassChances(),
         "Sample cc (Case/Control: cc): a phenocopy error of 0.5 asks for 50 phenocopies among 100 individuals, but "
         "each replaces an affected individual and only 10 are wanted."},
        {"tails common", tails(10, 10, 10), Classes(0.2, 0.2, 0.6), ""},
        {"no middle", tails(10, 10, 10), Classes(0.5, 0.5, 0.0),
         "Sample ct (Case/Control: ct): 10 individuals of class 2 (the middle) are wanted"},
        {"no upper tail", tails(10, 10, 10), Classes(0.0, 0.5, 0.5), "of class 0 (the upper tail) with a chance of 0"},
        {"tails without a middle wanted", tails(10, 0, 10), Classes(0.5, 0.5, 0.0), ""},
        {"phenocopies outside the range", tails(10, 10, 10, 0.5f), outsideGrand,
         "Sample ct (Case/Control: ct): phenocopy error draws outcomes from the grand distribution of the model "
         "(GRAND_MEAN), and these lie outside its accepted range (MIN_THRESHOLD, MAX_THRESHOLD) with a chance of 1"},
        {"no phenocopies asked for", tails(10, 10, 10), outsideGrand, ""},
        {"sib pairs", ped(2, 0, 1, 20), Discrete(0.01), ""},
        {"sib pairs never affected", ped(2, 0, 1, 20), Discrete(0.0),
         "Sample fam (Pedigree Sample: fam), family makeup 1 of 1 (DATASET FAMTYPE 2 0 1 20): each family needs at "
         "least 2 affected and 0 unaffected children among at most 3, but under the disease model a child is "
         "affected with a chance of at most 0 and unaffected with a chance of at most 1, whatever the genotypes of "
         "its parents. No such family can be found."},
        // At most 3 x 1e-16 per attempt, 1e8 attempts: 3e-8 per family.
        {"sib pairs hopeless", ped(2, 0, 1, 20), Discrete(1e-8),
         "The build, which gives up after 100000000 attempts at a family, would find its 20 families with a chance "
         "below 1 in 1000."},
        {"unaffected sibs never", ped(0, 2, 0, 5), Discrete(1.0), "No such family can be found."},
        {"continuous families", pedCont(1, 2, 1, 5), Classes(0.2, 0.2, 0.6), ""},
        {"continuous families without a middle", pedCont(1, 2, 1, 5), Classes(0.5, 0.5, 0.0),
         "Sample pc (Pedigree Sample: pc), family makeup 1 of 1 (DATASET FAMTYPE 1 2 1 5): each family needs exactly "
         "1 child of class 0 (the upper tail) (a child's chance at most 0.5), 2 children of class 1 (the lower "
         "tail) (a child's chance at most 0.5), 1 child of class 2 (the middle) (a child's chance at most 0)"},
        // Equal first numbers: every child of class 0.
        {"all of the upper tail", pedCont(2, 2, 1, 5), Classes(0.0, 0.5, 0.5), "exactly 5 children of class 0"},
        {"every child outside the range", pedCont(1, 2, 1, 5), Classes(0.0, 0.0, 0.0, 1.0),
         "Sample pc (Pedigree Sample: pc): under the disease model a child's outcome lies outside the model's "
         "accepted range (MIN_THRESHOLD, MAX_THRESHOLD) with a chance of at least 1, whatever its genotype"},
        {"continuous phenocopies outside the range", pedCont(1, 2, 1, 5, 0.5f), outsideGrand,
         "Sample pc (Pedigree Sample: pc): phenocopy error draws outcomes from the grand distribution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Sample> sample(c.make());
        if (c.refusal.empty()) {
            sample->CheckChances(c.chances);
            continue;
        }
        std::string pattern;
        for (char ch : c.refusal) {
            if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos)
                pattern += '\\';
            pattern += ch;
        }
        EXPECT_EXIT(TestSupport::StdoutToStderr([&] { sample->CheckChances(c.chances); }),
                    testing::ExitedWithCode(1), pattern);
    }
}

// What a dataset of each kind asks of the pools, without wrapping: kept and
// phenocopy individuals are reserved; pedigree founders are, children are
// only held.
TEST(SampleDemands, ReservedAndHeldPerDataset) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::function<Sample*()> make;
        std::uint64_t reserved, held;
    };
    const std::vector<Case> cases = {
        {"case-control", [] { return new BasicSample(30, 20, 0, 0, 0, 0, "a"); }, 50, 50},
        {"phenocopies", [] { return new BasicSample(10, 15, 0, 0.1f, 0.1f, 0, "a"); }, 27, 25},
        {"largest quotas",
         [] { return new BasicSample(4294967295u, 4294967295u, 0, 0, 1.0f, 0, "a"); }, 17179869180ull,
         8589934590ull},
        {"tails", [] { return new ContinuousSample(15, 12, 10, 0, 0.2f, 0, "t"); }, 44, 37},
        {"families",
         [] {
             PedigreeSample* sample = new PedigreeSample(0, 0.5f, 0, "f");
             sample->AddFamilyType(2, 1, 10, 0);
             sample->AddFamilyType(1, 1, 5, 3);
             return sample;
         },
         30, 85},
        {"largest makeup",
         [] {
             PedigreeSample* sample = new PedigreeSample(0, 0, 0, "f");
             sample->AddFamilyType(4294967295u, 4294967295u, 4294967295u, 4294967295u);
             return sample;
         },
         8589934590ull, most},
        {"no makeup", [] { return new PedigreeSample(0, 0, 0, "f"); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Sample> sample(c.make());
        const Sample::Demand demand = sample->GetDemand();
        EXPECT_EQ(demand.reserved, c.reserved);
        EXPECT_EQ(demand.held, c.held);
    }
}
