/*
 * Tests for Individual: breeding through Cross and DLCross, chromosome installation, genotype
 * reads and edits at valid and invalid places, and disease status. Install turns genotype codes 0,
 * 1 and 2 into a pair of haplotypes, and RecordingModel keeps the genotypes a disease model is
 * handed. Tests that involve chance reseed Utility::Random::globalGenerator and replay the same
 * draws on a twin generator or on separate calls. The checks therefore depend on which draws are
 * taken and in what order.
 */
#include "individual_fixture.h"

#include "foundation/Random.h"
#include "genome/DiseaseModel.h"
#include "genome/Individual.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Simulation::Chromosome;
using Simulation::Individual;
using TestGenome::Bits;
using TestGenome::Haplotype;
using TestGenome::PoolLoci;

namespace {

// Installs the genotypes on chromosome c: allele 2 on hapA from genotype 1,
// on hapB too for genotype 2 (or on hapB alone when heterozygousOnB).
void Install(Individual& ind, unsigned c, PoolLoci& pool, const std::vector<int>& genotypes,
             bool heterozygousOnB = false) {
    std::vector<bool> a(genotypes.size()), b(genotypes.size());
    for (std::size_t i = 0; i < genotypes.size(); ++i) {
        // Example: genotype 1 with heterozygousOnB false sets a but not b, so only haplotype A
        // carries allele 2.
        a[i] = genotypes[i] == 2 || (genotypes[i] == 1 && !heterozygousOnB);
        b[i] = genotypes[i] == 2 || (genotypes[i] == 1 && heterozygousOnB);
    }
    // b goes in the first slot and a in the second, because the second chromosome argument becomes
    // haplotype A.
    ind.SetChromosomalData(c, Haplotype(pool, b), Haplotype(pool, a));
}

// Hands back status 2 and outcome 3.25 whatever it is given, so the test can see exactly which
// genotypes ApplyStatus gathered.
class RecordingModel : public Simulation::StatusModel::DiseaseModel {
public:
    std::vector<unsigned> seen;
    int GetStatus(std::vector<unsigned>& genotypes, float& outcome) override {
        seen = genotypes;
        outcome = 3.25f;
        return 2;
    }
    // The size follows the base model's loci list, which AddDiseaseLoci fills.
    unsigned GetModelSize() override { return static_cast<unsigned>(loci.size()); }
    void GenerateReport(std::ostream&, unsigned) override {}
    std::string Details() override { return std::string(); }
};

} // namespace

TEST(IndividualBreeding, ChildIdsLinksAndFatherGameteDrawnFirst) {
    PoolLoci pool0(200, 100, 3.0), pool1(150, 100, 2.0);
    PoolLoci* pools[2] = {&pool0, &pool1};
    std::mt19937 rng(11);
    Individual father(1, 7, 2), mother(2, 8, 2);
    TestGenome::RandomParents(father, mother, pools, 2, rng);

    // Both cross kinds must give the same links and the same gamete order; only when the alleles
    // get resolved differs.
    for (bool delayed : {true, false}) {
        SCOPED_TRACE(delayed ? "DLCross" : "Cross");
        Utility::Random::globalGenerator.Seed(4242);
        std::unique_ptr<Individual> child(delayed ? father.DLCross(&mother, 3) : father.Cross(&mother, 3));

        // Reseeding to 4242 lets separate gamete draws reproduce the child's, provided the father
        // is drawn first as in the child's cross.
        Utility::Random::globalGenerator.Seed(4242);
        std::vector<Chromosome> fromFather = delayed ? father.DLCross() : father.Cross();
        std::vector<Chromosome> fromMother = delayed ? mother.DLCross() : mother.Cross();
        // The same draws taken mother first, to show the order is visible.
        Utility::Random::globalGenerator.Seed(4242);
        // Reseeding again and drawing the mother first gives the father a different gamete, which
        // shows that the comparisons above depend on draw order.
        std::vector<Chromosome> motherFirst = delayed ? mother.DLCross() : mother.Cross();
        std::vector<Chromosome> fatherSecond = delayed ? father.DLCross() : father.Cross();

        EXPECT_EQ(child->GetID(), 3u);
        // The child takes family 8 from the mother, not 7 from the father.
        EXPECT_EQ(child->GetFamilyID(), 8u);
        EXPECT_EQ(child->GetFatherID(), 1u);
        EXPECT_EQ(child->GetMotherID(), 2u);
        EXPECT_EQ(child->GetFather(), &father);
        EXPECT_EQ(child->GetMother(), &mother);
        // Founders need complete genotype information; a bred child does not.
        EXPECT_FALSE(child->NeedsCompleteGenotypeInformation());
        EXPECT_TRUE(father.NeedsCompleteGenotypeInformation());
        ASSERT_EQ(child->GetChromosomeCount(), 2u);
        // 350 is the 200 loci of pool0 plus the 150 of pool1.
        EXPECT_EQ(child->GetSnpCount(), 350u);

        bool orderVisible = false;
        for (unsigned c = 0; c < 2; ++c) {
            std::size_t n = pools[c]->loci.size();
            EXPECT_EQ(Bits(child->GetHaplotypeA(c), n), Bits(fromFather[c], n)) << "paternal, chromosome " << c;
            EXPECT_EQ(Bits(child->GetHaplotypeB(c), n), Bits(fromMother[c], n)) << "maternal, chromosome " << c;
            EXPECT_EQ(child->GetMissingMarks(c).size(), n);
            orderVisible = orderVisible || Bits(fatherSecond[c], n) != Bits(fromFather[c], n);
        }
        // At least one chromosome must differ, or the order check above would prove nothing.
        EXPECT_TRUE(orderVisible);

        if (delayed) {
            // Genotypes read through the parent links before resolution are
            // the genotypes after it.
            std::vector<std::vector<int>> before(2);
            for (unsigned c = 0; c < 2; ++c) {
                EXPECT_FALSE(child->GetHaplotypeA(c).IsResolved());
                for (unsigned l = 0; l < pools[c]->loci.size(); ++l)
                    before[c].push_back(child->GetGenotype(c, l));
            }
            std::vector<unsigned> noLoci;
            // An empty locus list still resolves every haplotype; the genotypes read before
            // resolution must match those after it.
            child->ResolveGenotypes(noLoci);
            for (unsigned c = 0; c < 2; ++c) {
                EXPECT_TRUE(child->GetHaplotypeA(c).IsResolved());
                EXPECT_TRUE(child->GetHaplotypeB(c).IsResolved());
                for (unsigned l = 0; l < pools[c]->loci.size(); ++l)
                    ASSERT_EQ(child->GetGenotype(c, l), before[c][l]) << c << ":" << l;
            }
        } else {
            EXPECT_TRUE(child->GetHaplotypeA(0).IsResolved());
        }
    }
}

TEST(IndividualChromosomes, CountsAndGameteInstallation) {
    PoolLoci pool0(100, 10, 0.0), pool1(250, 10, 0.0);
    Individual ind(4, 9, 2);
    EXPECT_EQ(ind.GetSnpCount(), 0u);
    ind.SetChromosomalData(0, pool0.Make(), pool0.Make());
    ind.SetChromosomalData(1, pool1.Make(), pool1.Make());
    // 100 loci on chromosome 0 plus 250 on chromosome 1.
    EXPECT_EQ(ind.GetSnpCount(), 350u);
    EXPECT_EQ(ind.GetMissingMarks(1).size(), 250u);
    // A default Individual carries no chromosomes.
    EXPECT_EQ(Individual().GetSnpCount(), 0u);

    // Whole gametes of the wrong length are cut or padded to the count.
    std::vector<Chromosome> maternal{pool0.Make()};
    std::vector<Chromosome> paternal{pool0.Make(), pool1.Make(), pool1.Make()};
    ind.SetChromosomalData(std::move(maternal), std::move(paternal));
    EXPECT_EQ(ind.GetSnpCount(), 100u);
    EXPECT_EQ(ind.GetHaplotypeA(1).GetLocusCount(), 250u);
    // Whole-gamete installation leaves chromosome 1's missing marks empty, unlike the
    // per-chromosome setter used above, which sized them to 250.
    EXPECT_EQ(ind.GetMissingMarks(1).size(), 0u);

    ind.SetChromIDs(1, 5, 6);
    ind.SetPoolID(1, "5x6");
    // Chromosome 2 is beyond the count of 2, so the ID is dropped and reads back empty.
    ind.SetPoolID(2, "ignored");
    EXPECT_EQ(ind.GetChromIDA(1), 5u);
    EXPECT_EQ(ind.GetChromIDB(1), 6u);
    EXPECT_EQ(ind.GetPoolID(1), "5x6");
    EXPECT_EQ(ind.GetPoolID(2), "");
}

TEST(IndividualGenotypes, OutOfRangeReadsReportAndTouchNothing) {
    PoolLoci pool(3, 10, 0.0);
    Individual ind(1, 1, 1);
    Install(ind, 0, pool, {2, 2, 2});

    struct Case { unsigned c, l; const char* first; };
    // Locus 5 is past the 3 loci, and chromosome 2 is past the single chromosome; each read prints
    // two diagnostic lines.
    for (Case k : {Case{0, 5, "-------------------------- 0 < 1 && 3 < 5 > 3\n"},
                   Case{2, 0, "-------------------------- 2 < 1 && 0 < 0 > 0\n"}}) {
        testing::internal::CaptureStdout();
        int g = ind.GetGenotype(k.c, k.l);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g, 0);
        EXPECT_EQ(out, std::string(k.first) +
                           "--------------------------We asked for an invalid memory location! (individual:196)\n");

        testing::internal::CaptureStdout();
        EXPECT_EQ(ind.ChangeGenotype(k.c, k.l, 1), 0);
        EXPECT_EQ(ind.ChangeGenotype(k.c, k.l, -1), 0);
        // The diagnostics printed by ChangeGenotype are discarded; only its return values matter
        // here.
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ind.MissingGenotype(k.c, k.l));
    }
    // The bit count and the genotypes stay unchanged after the rejected edits.
    EXPECT_EQ(ind.GetHaplotypeA(0).GetBitCount(), 3u);
    for (unsigned l = 0; l < 3; ++l)
        EXPECT_EQ(ind.GetGenotype(0, l), 2);

    // Haplotypes whose bits were given up (reduced to model alleles) read as
    // allele 1; a genotype error on them lands inside the haplotype.
    Chromosome reducedA = pool.Make(), reducedB = pool.Make();
    std::vector<unsigned> none;
    reducedA.ResetToMinimal(none);
    reducedB.ResetToMinimal(none);
    ind.SetChromosomalData(0, reducedB, reducedA);
    ASSERT_EQ(ind.GetHaplotypeA(0).GetBitCount(), 0u);
    EXPECT_EQ(ind.GetGenotype(0, 2), 0);
    // Raising locus 2 from 0 to 2 succeeds, and locus 1 stays at 0.
    EXPECT_EQ(ind.ChangeGenotype(0, 2, 2), 1);
    EXPECT_EQ(ind.GetGenotype(0, 2), 2);
    EXPECT_EQ(ind.GetGenotype(0, 1), 0);
}

TEST(IndividualGenotypes, ClearLocusMarksOnceAndRefusesOutOfRange) {
    PoolLoci pool(3, 10, 0.0);
    Individual ind(1, 1, 1);
    Install(ind, 0, pool, {0, 1, 2});
    EXPECT_EQ(ind.ClearLocus(0, 1), 1);
    // A second clear of the same locus returns 0 because it is already marked missing.
    EXPECT_EQ(ind.ClearLocus(0, 1), 0);
    EXPECT_TRUE(ind.MissingGenotype(0, 1));
    EXPECT_FALSE(ind.MissingGenotype(0, 0));
    EXPECT_EQ(ind.GetGenotype(0, 1), 1);   // the alleles stay

    struct Case { unsigned c, l; const char* text; };
    // Locus 3 on a 3-locus chromosome and chromosome 4 of 1 are both refused, with a message and
    // no mark.
    for (Case k : {Case{0, 3, "Hm, we are about to die! Missing data[0].size() == 3 & Locus == 3\n"},
                   Case{4, 0, "Hm, we are about to die! Missing data[4].size() == 0 & Locus == 0\n"}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(ind.ClearLocus(k.c, k.l), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), k.text);
        EXPECT_FALSE(ind.MissingGenotype(k.c, k.l));
    }
    EXPECT_EQ(ind.GetMissingMarks(0).size(), 3u);
}

// Every genotype and delta, with a twin generator predicting the draws: a
// first draw picks the direction when delta is 0, a second one the haplotype
// when the new genotype is 1.
TEST(IndividualGenotypes, ChangeGenotypeFollowsTheDrawTable) {
    PoolLoci pool(3, 10, 0.0);
    struct Case { int genotype; bool onB; int delta; };
    std::vector<Case> cases;
    for (int delta : {1, -1, 0}) {
        cases.push_back({0, false, delta});
        cases.push_back({1, false, delta});
        cases.push_back({1, true, delta});
        cases.push_back({2, false, delta});
    }
    std::set<std::string> seen;
    for (const Case& k : cases) {
        // Each case runs 24 seeds so that the random choices reach every branch listed at the end
        // of the test.
        for (long seed = 1; seed <= 24; ++seed) {
            SCOPED_TRACE("genotype " + std::to_string(k.genotype) + (k.onB ? " on B" : "") + " delta " +
                         std::to_string(k.delta) + " seed " + std::to_string(seed));
            Individual ind(1, 1, 1);
            // Neighbours at genotypes 2 and 0 show that the edit stays on locus 1.
            Install(ind, 0, pool, {2, k.genotype, 0}, k.onB);
            bool a = ind.GetHaplotypeA(0).Allele(1), b = ind.GetHaplotypeB(0).Allele(1);

            // The twin generator, seeded the same way, predicts each draw ChangeGenotype takes
            // from the global generator.
            Utility::Random twin;
            twin.Seed(seed);
            Utility::Random::globalGenerator.Seed(seed);
            int result = ind.ChangeGenotype(0, 1, k.delta);

            int delta = k.delta;
            if (delta == 0)
                delta = twin(1.0f) > 0.5f ? 1 : -1;
            int target = k.genotype + delta;
            int expected = 1;
            if (target == 0) {
                a = b = false;
            } else if (target == 2) {
                a = b = true;
            } else if (target == 1) {
                bool onA = twin(1.0f) > 0.5f;
                (onA ? a : b) = delta > 0;
                seen.insert(std::string("t1 ") + (delta > 0 ? "up " : "down ") + (onA ? "A" : "B"));
            } else {
                // A target outside 0 to 2, such as genotype 2 raised by 1, fails with 0, takes no
                // haplotype draw and leaves the alleles as they were.
                expected = 0;
            }
            if (k.delta == 0)
                seen.insert("g" + std::to_string(k.genotype) + " result " + std::to_string(expected));

            EXPECT_EQ(result, expected);
            EXPECT_EQ(ind.GetHaplotypeA(0).Allele(1), a);
            EXPECT_EQ(ind.GetHaplotypeB(0).Allele(1), b);
            EXPECT_EQ(ind.GetGenotype(0, 0), 2);
            EXPECT_EQ(ind.GetGenotype(0, 2), 0);
            // Matching next draws prove that the same number of draws was taken, for example none
            // for the haplotype when the target is 0 or 2.
            EXPECT_EQ(Utility::Random::globalGenerator.drand(), twin.drand()) << "draws taken";
        }
    }
    // The seeds reach every branch of the random choices.
    for (const char* branch : {"t1 up A", "t1 up B", "t1 down A", "t1 down B", "g0 result 0", "g0 result 1",
                               "g2 result 0", "g2 result 1", "g1 result 1"})
        EXPECT_TRUE(seen.count(branch)) << branch;
}

TEST(IndividualStatus, ApplyStatusWithoutAndWithModel) {
    PoolLoci pool0(4, 10, 0.0), pool1(3, 10, 0.0);
    Individual ind(1, 1, 2);
    Install(ind, 0, pool0, {1, 0, 0, 0});
    Install(ind, 1, pool1, {0, 0, 2});

    std::set<int> statuses;
    for (long seed = 1; seed <= 12; ++seed) {
        Utility::Random twin;
        twin.Seed(seed);
        Utility::Random::globalGenerator.Seed(seed);
        float previous = 7.5f;
        ind.SetOutcome(previous);
        // Without a model the status is a coin flip on one draw below 0.5, and the outcome is
        // reset from 7.5 to 0.
        int status = ind.ApplyStatus(nullptr);
        EXPECT_EQ(status, twin.drand() < 0.5 ? 1 : 0);
        EXPECT_EQ(ind.GetStatus(), status);
        EXPECT_EQ(ind.GetOutcome(), 0.0f);
        statuses.insert(status);
    }
    // Twelve seeds are enough to produce both statuses.
    EXPECT_EQ(statuses, (std::set<int>{0, 1}));

    RecordingModel model;
    model.AddDiseaseLoci("second", 1, 2, 0.5f);
    model.AddDiseaseLoci("first", 0, 0, 0.5f);
    EXPECT_EQ(ind.ApplyStatus(&model), 2);
    // Chromosome 1's locus was added first, so its genotype 2 comes ahead of chromosome 0's
    // genotype 1: the order follows the order of adding.
    EXPECT_EQ(model.seen, (std::vector<unsigned>{2, 1}));
    EXPECT_EQ(ind.GetStatus(), 2);
    EXPECT_TRUE(ind.IsAffected());
    EXPECT_EQ(ind.GetOutcome(), 3.25f);
    // Status 2 counts as affected, and 0 does not.
    ind.SetStatus(0);
    EXPECT_FALSE(ind.IsAffected());
}
