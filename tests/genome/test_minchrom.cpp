/*
 * Tests for MinChrom, the reduced chromosome that keeps alleles only at model loci, and for the
 * Chromosome calls that reduce and expand such loci. A MinChrom reads its locus list and index
 * through a MinChromContext, and assigning it to a Chromosome rebuilds the full bit string. Where
 * a model locus has no stored allele, the rebuild and ExpandModelLoci both print a "No data at"
 * line to stdout, which the tests capture. A delayed DLCross child must keep its delayed state
 * while its model loci are filled in from what resolving it would give.
 */
#include "chromosome_fixture.h"

#include <gtest/gtest.h>

using Simulation::Chromosome;
using Simulation::MinChrom;
using TestGenome::Bits;
using TestGenome::PoolLoci;

namespace {
// Builds an n-long bit pattern with only the listed indices set. Every index must be below n,
// because operator[] does no bounds check.
std::vector<bool> OnlySet(std::size_t n, std::initializer_list<std::size_t> set) {
    std::vector<bool> out(n, false);
    for (std::size_t i : set)
        out[i] = true;
    return out;
}
} // namespace

TEST(MinChrom, RebuildsAFullLengthChromosome) {
    PoolLoci pool(20, 10, 0.0);
    std::vector<unsigned> model = {5, 17};
    // The context holds pointers to the fixture's loci and index, so the pool must outlive both
    // the context and `reduced`.
    Simulation::MinChromContext context{&pool.loci, pool.expectedXO, &pool.index};
    MinChrom reduced(&model, &context);
    // The alleles are keyed by locus number, not by position in the model, which is why locus 17
    // is stored under key 17.
    reduced.alleles[5] = true;
    reduced.alleles[17] = false;
    EXPECT_EQ(reduced.GetModelSize(), 2u);
    EXPECT_EQ(reduced.GetModelIndex(1), 17u);

    // Stdout is captured so the test can show that a reduced chromosome with every model key
    // present rebuilds without printing anything.
    testing::internal::CaptureStdout();
    Chromosome c;
    c = reduced;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(c.GetBitCount(), 20u);
    // Locus 5 holds true and every other bit is clear, including model locus 17, whose stored
    // allele is false.
    EXPECT_EQ(Bits(c, 20), OnlySet(20, {5}));

    // After this erase the model still names locus 17, but the map no longer has a key for it, so
    // the rebuild reports the missing locus.
    reduced.alleles.erase(17);
    testing::internal::CaptureStdout();
    Chromosome d;
    d = reduced;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "No data at: 17 when querying a minimal chromosome for data\n");
    // The missing model locus comes out set, unlike the non-model loci, which stay clear.
    EXPECT_EQ(Bits(d, 20), OnlySet(20, {5, 17}));
}

TEST(MinChrom, RebuildingOverADelayedChildForgetsItsPhaseMap) {
    PoolLoci pool(20, 10, 4.0);
    std::mt19937 rng(3);
    Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
    // The global generator drives DLCross, so seeding it fixes which crossover events the child
    // gets.
    Utility::Random::globalGenerator.Seed(12);
    unsigned long n;
    Chromosome target = p1.DLCross(p2, n);
    std::vector<unsigned> model = {5};
    Simulation::MinChromContext context{&pool.loci, 0.0, &pool.index};
    MinChrom reduced(&model, &context);
    reduced.alleles[5] = true;
    // Assigning over a child that carries a phase map must drop that map, not keep it beside the
    // rebuilt bits.
    target = reduced;
    EXPECT_TRUE(target.GetPhaseMap().Empty());
    EXPECT_EQ(Bits(target, 20), OnlySet(20, {5}));
}

TEST(MinChrom, ExpandingModelLoci) {
    PoolLoci pool(30, 10, 5.0);
    std::mt19937 rng(7);
    std::vector<unsigned> model = {2, 13, 29};

    // Reduced and expanded again: model loci restored, the rest allele 1.
    Chromosome c = pool.Random(rng);
    std::vector<bool> original = Bits(c, 30);
    // ResetToMinimal leaves no full bits, so the expansion below can restore the model loci only
    // from the stored alleles.
    c.ResetToMinimal(model);
    EXPECT_EQ(c.GetBitCount(), 0u);
    c.ExpandModelLoci(model);
    for (std::size_t i = 0; i < 30; ++i) {
        bool isModel = i == 2 || i == 13 || i == 29;
        // Model loci get their original alleles back and every other locus reads false.
        EXPECT_EQ(c.Allele(i), isModel ? bool(original[i]) : false) << i;
    }

    // A key missing from the reduced alleles is reported like the rebuild does.
    std::vector<unsigned> longer = {2, 13, 29, 7};
    testing::internal::CaptureStdout();
    c.ExpandModelLoci(longer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "No data at: 7 when querying a minimal chromosome for data\n");
    EXPECT_FALSE(c.Allele(7));

    // A delayed child expands to what resolving it gives, and stays delayed.
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        Chromosome p1 = pool.Random(rng), p2 = pool.Random(rng);
        Utility::Random::globalGenerator.Seed(seed);
        unsigned long n;
        Chromosome child = p1.DLCross(p2, n);
        Chromosome resolved = child;
        // The check works on a resolved copy because resolving changes the child, and the child
        // must stay delayed after expansion.
        resolved.ResolveGenotypes();
        child.ExpandModelLoci(model);
        EXPECT_FALSE(child.IsResolved());
        EXPECT_NE(child.GetEvents(), nullptr);
        for (unsigned x : model)
            EXPECT_EQ(child.RawAlleles()[x], resolved.Allele(x)) << "seed " << seed << " locus " << x;
        // The raw bits may have only model loci set, so the count of set bits must equal the sum
        // of the three model bits.
        EXPECT_EQ(child.RawAlleles().count(), (child.RawAlleles()[2] + child.RawAlleles()[13] +
                                                child.RawAlleles()[29]));
    }
}
