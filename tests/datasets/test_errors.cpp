// Genotype error, missing data and phenocopy error of case-control samples.

#include "dataset_fixture.h"

#include <cmath>
#include <set>
#include <unistd.h>

using namespace TestDatasets;

namespace {

class Errors : public DatasetTest {
protected:
    // N individuals of one genotype code over pools of 50 and 30 loci.
    std::unique_ptr<BasicSample> UniformSample(unsigned n, int code, float ge, float md) {
        LocusFilePools({50, 30});
        std::unique_ptr<BasicSample> sample = CaseControl(n, 0, ge, 0.0f, md);
        for (unsigned i = 0; i < n; ++i)
            sample->Add(Uniform(i, code));
        return sample;
    }

    // Per locus (pools in order), how many individuals differ from `code`
    // and how many are marked missing.
    void Tally(const BasicSample& sample, int code, std::vector<unsigned>& changed, std::vector<unsigned>& missing) {
        changed.clear();
        missing.clear();
        for (unsigned p = 0; p < pools->GetPoolCount(); ++p)
            for (unsigned l = 0; l < pools->GetChromosome(p)->GetLoci().size(); ++l) {
                unsigned c = 0, m = 0;
                for (const Individual* individual : sample.GetIndividuals()) {
                    c += individual->GetGenotype(p, l) != code;
                    m += individual->MissingGenotype(p, l);
                }
                changed.push_back(c);
                missing.push_back(m);
            }
    }
};

} // namespace

// Every locus of every pool gets exactly floor(N * rate) hits, on distinct
// individuals: with everyone heterozygous each hit changes a genotype (a
// second hit on one individual could undo the first), and every missing mark
// is a new one.
TEST_F(Errors, ExactlyFloorOfNTimesRateDistinctHitsAtEveryLocus) {
    struct Case {
        unsigned n;
        float ge, md;
        unsigned changed, missing;
    } cases[] = {
        {1000, 0.01f, 0.0f, 10, 0},
        {1000, 0.0f, 0.05f, 0, 50},
        {10, 0.29f, 0.29f, 2, 2},     // 2.9 hits: truncated
        {1000, 0.01f, 0.05f, 10, 50},
        {40, 0.0f, 1.0f, 0, 40},      // every genotype missing
        {40, 1.0f, 0.0f, 40, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BasicSample> sample = UniformSample(c.n, 1, c.ge, c.md);
        sample->ApplyErrors(pools.get());
        std::vector<unsigned> changed, missing;
        Tally(*sample, 1, changed, missing);
        ASSERT_EQ(changed.size(), 80u);
        for (unsigned l = 0; l < 80; ++l) {
            EXPECT_EQ(changed[l], c.changed) << "N " << c.n << " locus " << l;
            EXPECT_EQ(missing[l], c.missing) << "N " << c.n << " locus " << l;
        }
    }
}

// Rates of 0 draw nothing from the generator; so does an empty sample.
TEST_F(Errors, ZeroRatesAndEmptySamplesDrawNothing) {
    std::unique_ptr<BasicSample> sample = UniformSample(20, 0, 0.0f, 0.0f);
    Utility::Random::globalGenerator.Seed(77);
    sample->ApplyErrors(pools.get());
    std::unique_ptr<BasicSample> empty = CaseControl(0, 0, 0.5f, 0.5f, 0.5f);
    empty->ApplyErrors(pools.get());
    empty->ApplyPhenocopyError(pools.get(), nullptr);
    const double next = Utility::Random::globalGenerator.drand();
    Utility::Random::globalGenerator.Seed(77);
    EXPECT_EQ(next, Utility::Random::globalGenerator.drand());
}

// A hit on a homozygote moves it only when the step stays in 0..2: half the
// time. Over 80 loci of 10 hits each the changes follow Binomial(800, 0.5).
TEST_F(Errors, GenotypeErrorOnHomozygotesWithinBinomialBound) {
    for (int code : {0, 2}) {
        std::unique_ptr<BasicSample> sample = UniformSample(1000, code, 0.01f, 0.0f);
        sample->ApplyErrors(pools.get());
        std::vector<unsigned> changed, missing;
        Tally(*sample, code, changed, missing);
        unsigned total = 0;
        for (unsigned c : changed) {
            EXPECT_LE(c, 10u);
            total += c;
        }
        // Mean 400, standard deviation about 14.1: five of them either way.
        EXPECT_NEAR(total, 400.0, 5 * std::sqrt(800 * 0.25)) << "code " << code;
        // A changed homozygote is a heterozygote.
        for (const Individual* individual : sample->GetIndividuals())
            for (unsigned l = 0; l < 50; ++l)
                EXPECT_TRUE(individual->GetGenotype(0, l) == code || individual->GetGenotype(0, l) == 1);
    }
}

namespace {

class Phenocopies : public DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        GeneratedPools({12, 20}, 400);
        Capture([&] { ASSERT_TRUE(pools->PrepForSampling(Prefix().c_str(), 0, &model)); });
    }
    // Status 1 and 0 with equal chance, whatever the genotype.
    TableModel model{{{0, 3}}, {0.5, 0.5, 0.5}};
};

} // namespace

// Phenocopy rate 0.1 on 100 affected and 100 unaffected replaces exactly 20
// affected individuals by new ones with ids 200 to 219 and status 1; the
// unaffected ones are untouched. Every kept individual, phenocopies
// included, holds a pair of chromosomes reserved in every pool and no pair
// serves two individuals.
TEST_F(Phenocopies, ReplaceAffectedOnlyWithNewReservedIndividuals) {
    std::unique_ptr<BasicSample> sample = CaseControl(100, 100, 0.0f, 0.1f);
    sample->BuildSample(*pools, &model);
    const std::vector<Individual*> before = sample->GetIndividuals();
    ASSERT_EQ(before.size(), 200u);
    EXPECT_EQ(before.back()->GetID(), 199u);
    std::vector<unsigned> ids;
    for (const Individual* individual : before)
        ids.push_back(individual->GetID());

    sample->ApplyPhenocopyError(pools.get(), &model);
    const std::vector<Individual*>& after = sample->GetIndividuals();
    ASSERT_EQ(after.size(), 200u);
    std::set<unsigned> newIds;
    unsigned affected = 0;
    for (unsigned i = 0; i < 200; ++i) {
        affected += after[i]->IsAffected();
        if (after[i]->GetID() == ids[i])
            continue;
        EXPECT_GE(after[i]->GetID(), 200u);
        EXPECT_EQ(after[i]->GetStatus(), 1);
        EXPECT_EQ(after[i]->GetFamilyID(), after[i]->GetID());
        newIds.insert(after[i]->GetID());
    }
    EXPECT_EQ(affected, 100u);
    ASSERT_EQ(newIds.size(), 20u);
    EXPECT_EQ(*newIds.begin(), 200u);
    EXPECT_EQ(*newIds.rbegin(), 219u);

    for (unsigned p = 0; p < 2; ++p) {
        ChromPool* pool = pools->GetChromosome(p);
        std::set<std::string> pairs;
        for (const Individual* individual : after) {
            EXPECT_TRUE(pairs.insert(individual->GetPoolID(p)).second) << "pair served twice";
            EXPECT_EQ(pool->GetUsedIndividuals().count(
                          ChromPool::PairKey(individual->GetChromIDA(p), individual->GetChromIDB(p))),
                      1u);
        }
        // The 200 first drawn and the 20 phenocopies.
        EXPECT_EQ(pool->GetUsedIndividuals().size(), 220u);
    }

    // The phenocopies' genotypes resolve from the archives like the others'.
    Capture([&] { ASSERT_TRUE(pools->ResolveGenotypes(Prefix().c_str(), 0, sample.get(), &model)); });
    for (const Individual* individual : after)
        EXPECT_EQ(individual->GetSnpCount(), 32u);
}

TEST_F(Phenocopies, AskingForMoreThanTheAffectedEndsTheRunNamingTheSample) {
    std::unique_ptr<BasicSample> sample = CaseControl(5, 95, 0.0f, 0.1f, 0.0f, "few");
    sample->BuildSample(*pools, &model);
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { sample->ApplyPhenocopyError(pools.get(), &model); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample few \\(Case/Control: few\\): a phenocopy error of 0.1 asks for 10 phenocopies among 100 "
        "individuals, but only 5 of them are affected");
}

// Drawing ends once every quota is met; a status the model never gives
// ends the run with a message naming the sample instead of drawing for
// ever.
TEST_F(Phenocopies, DrawingIsBoundedWhenTheModelCannotGiveTheWantedStatus) {
    std::unique_ptr<BasicSample> sample = CaseControl(10, 10);
    sample->BuildSample(*pools, nullptr);
    ASSERT_EQ(sample->GetIndividuals().size(), 20u);
    for (unsigned i = 0; i < 20; ++i)
        EXPECT_EQ(sample->GetIndividuals()[i]->GetID(), i);

    TableModel never({{0, 3}}, {0.0, 0.0, 0.0});
    BasicSample::maxCandidatesWithoutKeep = 2000;
    std::unique_ptr<BasicSample> hopeless = CaseControl(3, 5, 0.0f, 0.0f, 0.0f, "hopeless");
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { hopeless->BuildSample(*pools, &never); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample hopeless \\(Case/Control: hopeless\\): 2000 candidates in a row were drawn from the pools without "
        "one that an open quota could keep \\(still wanted: 3 of status 1, 0 of status 0\\)");

    // All quotas 0: nothing is drawn.
    std::unique_ptr<BasicSample> none = CaseControl(0, 0);
    none->BuildSample(*pools, &never);
    EXPECT_TRUE(none->GetIndividuals().empty());
}
