// Pedigree samples: the family build (structure, ids, makeups, reservation,
// its bound), phenocopy error with families that stay Mendelian through the
// genotype resolution, and the continuous kind's exact class counts.

#include "pedigree_fixture.h"

#include <map>
#include <set>

using namespace TestDatasets;
using Simulation::StatusModel::ContinuousModel;

namespace {

class Pedigrees : public DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        maxAttempts = PedigreeSample::maxAttemptsPerFamily;
        notice = PedigreeSample::attemptNotice;
        maxOutOfRange = PedigreeContinuousSample::maxOutOfRangeInARow;
        GeneratedPools({12, 20}, 400);
    }
    void TearDown() override {
        PedigreeSample::maxAttemptsPerFamily = maxAttempts;
        PedigreeSample::attemptNotice = notice;
        PedigreeContinuousSample::maxOutOfRangeInARow = maxOutOfRange;
        DatasetTest::TearDown();
    }
    void Prepare(Simulation::StatusModel::PenetranceModel* model) {
        Capture([&] { ASSERT_TRUE(pools->PrepForSampling(Prefix().c_str(), 0, model)); });
    }
    // One dataset as the dataset-writing loop draws it, up to the errors.
    void Draw(PedigreeSample& sample, Simulation::StatusModel::PenetranceModel* model) {
        sample.BuildSample(*pools, model);
        sample.ApplyPhenocopyError(pools.get(), model);
        Capture([&] { ASSERT_TRUE(pools->ResolveGenotypes(Prefix().c_str(), 0, &sample, model)); });
        sample.ApplyErrors(pools.get());
    }
    // Children of every family by status, checked for the family's layout:
    // father 1 and mother 2 (founders), children 3... with those parents,
    // one family id, the members together.
    void CheckLayout(const PedigreeSample& sample, unsigned firstFamilyId) {
        const std::vector<Individual*>& all = sample.GetIndividuals();
        unsigned expectedFirst = 0;
        unsigned familyId = firstFamilyId;
        for (const PedigreeSample::FamilyPositionNode& family : sample.GetFamilyPositions()) {
            EXPECT_EQ(family.firstIndex, expectedFirst);
            ASSERT_GE(family.memberCount, 2u);
            ASSERT_LE(family.firstIndex + family.memberCount, all.size());
            const Individual* father = all[family.firstIndex];
            const Individual* mother = all[family.firstIndex + 1];
            EXPECT_EQ(father->GetID(), 1u);
            EXPECT_EQ(mother->GetID(), 2u);
            for (const Individual* founder : {father, mother}) {
                EXPECT_EQ(founder->GetFatherID(), 0u);
                EXPECT_EQ(founder->GetMotherID(), 0u);
                EXPECT_EQ(founder->GetFather(), nullptr);
            }
            for (unsigned m = 0; m < family.memberCount; ++m) {
                const Individual* member = all[family.firstIndex + m];
                EXPECT_EQ(member->GetFamilyID(), familyId);
                if (m < 2)
                    continue;
                EXPECT_EQ(member->GetID() % 100, m + 1) << "child " << m - 1 << " of family " << familyId;
                EXPECT_EQ(member->GetFatherID(), 1u);
                EXPECT_EQ(member->GetMotherID(), 2u);
                EXPECT_EQ(member->GetFather(), father);
                EXPECT_EQ(member->GetMother(), mother);
            }
            expectedFirst += family.memberCount;
            ++familyId;
        }
        EXPECT_EQ(expectedFirst, all.size());
        EXPECT_EQ(sample.GetPedId(), familyId - 1);
    }

    unsigned long maxAttempts = 0, maxOutOfRange = 0, notice = 0;
    // Status 1 and 0 with equal chance, whatever the genotype.
    TableModel coin{{{0, 3}}, {0.5, 0.5, 0.5}};
};

} // namespace

// Makeups of 3 families {2 affected, 1 unaffected, no extra} and 2 families
// {1 affected, 0 unaffected, up to 2 extra}: families 1-5 in the first
// dataset and 6-10 in the second, each laid out father, mother, children;
// every family meets its makeup's minima; the founders of every accepted
// family are reserved in every pool, so no chromosome pair serves twice.
TEST_F(Pedigrees, FamiliesMeetTheirMakeupsWithIdsThatGoOnAcrossDatasets) {
    Prepare(&coin);
    PedigreeSample sample(0.0f, 0.0f, 0.0f, "fam");
    sample.AddFamilyType(2, 1, 3, 0);
    sample.AddFamilyType(1, 0, 2, 2);
    ASSERT_EQ(sample.GetFamilyTypes().size(), 2u);
    EXPECT_EQ(sample.GetFamilyTypes()[0].count, 3u);
    EXPECT_EQ(sample.GetFamilyTypes()[0].extra, 0u);
    EXPECT_EQ(sample.GetFamilyTypes()[1].count, 2u);
    EXPECT_EQ(sample.GetFamilyTypes()[1].extra, 2u);
    EXPECT_EQ(sample.GetFamilyCount(), 5u);

    std::set<unsigned> sizesOfSecondMakeup;
    for (unsigned dataset = 1; dataset <= 2; ++dataset) {
        sample.BuildSample(*pools, &coin);
        ASSERT_EQ(sample.GetFamilyPositions().size(), 5u);
        CheckLayout(sample, 5 * (dataset - 1) + 1);
        const std::vector<Individual*>& all = sample.GetIndividuals();
        for (unsigned f = 0; f < 5; ++f) {
            const PedigreeSample::FamilyPositionNode& family = sample.GetFamilyPositions()[f];
            unsigned affected = 0;
            for (unsigned m = 2; m < family.memberCount; ++m)
                affected += all[family.firstIndex + m]->IsAffected();
            const unsigned children = family.memberCount - 2;
            if (f < 3) {
                EXPECT_EQ(children, 3u);
                EXPECT_EQ(affected, 2u);
            } else {
                EXPECT_GE(children, 1u);
                EXPECT_LE(children, 3u);
                EXPECT_GE(affected, 1u);
                sizesOfSecondMakeup.insert(children);
            }
        }
        for (unsigned p = 0; p < 2; ++p) {
            ChromPool* pool = pools->GetChromosome(p);
            for (unsigned f = 0; f < 5; ++f)
                for (unsigned m = 0; m < 2; ++m) {
                    const Individual* founder = all[sample.GetFamilyPositions()[f].firstIndex + m];
                    EXPECT_EQ(pool->GetUsedIndividuals().count(
                                  ChromPool::PairKey(founder->GetChromIDA(p), founder->GetChromIDB(p))),
                              1u);
                }
            // Only accepted founders are reserved: 10 per dataset so far.
            EXPECT_EQ(pool->GetUsedIndividuals().size(), 10u * dataset);
        }
    }
    // The extra children are drawn anew for every attempt.
    EXPECT_GT(sizesOfSecondMakeup.size(), 1u);

    // A sample without makeups builds nothing.
    PedigreeSample empty(0.0f, 0.0f, 0.0f, "none");
    empty.BuildSample(*pools, &coin);
    EXPECT_TRUE(empty.GetIndividuals().empty());
    EXPECT_EQ(empty.GetPedId(), 0u);

    // Reset forgets the individuals (without deleting them) and the ids.
    std::vector<Individual*> kept = sample.GetIndividuals();
    sample.Reset();
    EXPECT_TRUE(sample.GetIndividuals().empty());
    EXPECT_TRUE(sample.GetFamilyPositions().empty());
    EXPECT_EQ(sample.GetPedId(), 0u);
    for (Individual* individual : kept)
        delete individual;
    sample.ResetPedID();
    EXPECT_EQ(sample.GetPedId(), 1u);
}

// With extra 0 the build draws no number for the children count: a makeup
// of one family {0 affected, 0 unaffected} makes a family of founders only
// and uses exactly the draws of the two founders and their statuses.
TEST_F(Pedigrees, NoDrawForTheChildrenCountWithoutExtraChildren) {
    Prepare(&coin);
    PedigreeSample sample(0.0f, 0.0f, 0.0f, "fam");
    sample.AddFamilyType(0, 0, 1, 0);
    // The draws by hand: mother, then father, then their statuses.
    Utility::Random::globalGenerator.Seed(5);
    Individual father(1, 99, 2), mother(2, 99, 2);
    PedigreeSample::DrawIndividual(*pools, mother);
    PedigreeSample::DrawIndividual(*pools, father);
    mother.ApplyStatus(&coin);
    father.ApplyStatus(&coin);
    const double next = Utility::Random::globalGenerator.drand();

    Utility::Random::globalGenerator.Seed(5);
    sample.BuildSample(*pools, &coin);
    ASSERT_EQ(sample.GetIndividuals().size(), 2u);
    EXPECT_EQ(Utility::Random::globalGenerator.drand(), next);
    EXPECT_EQ(sample.GetIndividuals()[1]->GetPoolID(0), mother.GetPoolID(0));
    EXPECT_EQ(sample.GetIndividuals()[0]->GetPoolID(1), father.GetPoolID(1));
    EXPECT_EQ(sample.GetIndividuals()[1]->GetStatus(), mother.GetStatus());
}

// A makeup that the model cannot give ends the build once one family has
// had maxAttemptsPerFamily attempts, naming the sample and the makeup.
TEST_F(Pedigrees, HopelessMakeupsEndTheRunNamingSampleAndMakeup) {
    TableModel never({{0, 3}}, {0.0, 0.0, 0.0});
    Prepare(&never);
    PedigreeSample::maxAttemptsPerFamily = 300;
    PedigreeSample sample(0.0f, 0.0f, 0.0f, "asp");
    sample.AddFamilyType(0, 1, 2, 0);
    sample.AddFamilyType(2, 0, 4, 1);
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { sample.BuildSample(*pools, &never); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample asp \\(Pedigree Sample: asp\\), family makeup 2 of 2 \\(DATASET FAMTYPE 2 0 1 4\\): no family with "
        "at least 2 affected and 0 unaffected children was found in 300 attempts at family 3\\. The disease model "
        "does not seem able to give the families this makeup asks for");

    // The notice comes each time a family's attempt counter has passed the
    // notice interval, and the build goes on until the bound.
    PedigreeSample::attemptNotice = 100;
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { sample.BuildSample(*pools, &never); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "^Unable to find a complete dataset after 100 tries\nUnable to find a complete dataset after 100 tries\n"
        "Sample asp \\(Pedigree Sample: asp\\), family makeup 2 of 2 \\(DATASET FAMTYPE 2 0 1 4\\): no family "
        "with at least 2 affected and 0 unaffected children was found in 300 attempts at family 3\\.");
    PedigreeSample::attemptNotice = notice;

    // The continuous kind, and its children outside the model's range.
    // No outcome lies above the upper threshold: class 0 never comes.
    std::unique_ptr<ContinuousModel> model = NormalModel(pools.get(), -0.5f, 100.0f);
    PedigreeContinuousSample tails(0.0f, 0.0f, 0.0f, "tails");
    tails.AddFamilyType(3, 0, 1, 0);
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { tails.BuildSample(*pools, model.get()); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample tails \\(Pedigree Sample: tails\\), family makeup 1 of 1 \\(DATASET FAMTYPE 3 0 0 1\\): no family "
        "with exactly 3 children of class 0, 0 of class 1 and 0 of class 2 was found in 300 attempts at family 1");

    std::unique_ptr<ContinuousModel> outside =
        NormalModel(pools.get(), -0.5f, 0.5f, {"MIN_THRESHOLD 50", "MAX_THRESHOLD 60"});
    PedigreeContinuousSample::maxOutOfRangeInARow = 1000;
    PedigreeContinuousSample none(0.0f, 0.0f, 0.0f, "out");
    none.AddFamilyType(1, 2, 1, 0);
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { none.BuildSample(*pools, outside.get()); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample out \\(Pedigree Sample: out\\), family makeup 1 of 1 \\(DATASET FAMTYPE 1 2 0 1\\): 1000 children "
        "in a row were bred with an outcome outside the model's minimum or maximum threshold \\(family 1\\)");

    // Mixed families have no build.
    PedigreeMixedSample mixed(0.0f, 0.0f, 0.0f, "mix");
    EXPECT_EQ(mixed.Details(), "Mixed Pedigree Sample: mix");
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { mixed.BuildSample(*pools, &coin); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample mix \\(Mixed Pedigree Sample: mix\\): pedigree samples of mixed families \\(DATASET FLEXIPED\\) "
        "have no family build and are not supported");
}

// Datasets 1 and 2 with phenocopy error on, drawn as the dataset mode draws
// them (the pools hold full chromosomes for the first dataset and only the
// model-locus alleles from then on): every child, replacements included, is
// Mendelian-consistent with its parents at every locus after resolution.
// The replacements per makeup follow that makeup's family count:
// 2 x 10 x 0.25 = 5 and 1 x 4 x 0.25 = 1 (not 2 x 14 x 0.25 and 1 x 14 x
// 0.25); each has the replaced child's id + 100, its family, status 1.
TEST_F(Pedigrees, PhenocopiesPerMakeupResolveWithTheirFamiliesInDatasetsOneAndTwo) {
    Prepare(&coin);
    PedigreeSample sample(0.0f, 0.25f, 0.0f, "fam");
    sample.AddFamilyType(2, 1, 10, 0);
    sample.AddFamilyType(1, 1, 4, 1);
    for (unsigned dataset = 1; dataset <= 2; ++dataset) {
        sample.BuildSample(*pools, &coin);
        std::vector<Individual*> before = sample.GetIndividuals();
        std::vector<unsigned> ids, families;
        for (const Individual* individual : before) {
            ids.push_back(individual->GetID());
            families.push_back(individual->GetFamilyID());
        }
        const unsigned expected[2] = {5, 1};
        for (unsigned m = 0; m < 2; ++m) {
            PedigreeSample::FamilyMakeup makeup = sample.GetFamilyTypes()[m];
            sample.ApplyPhenocopyError(pools.get(), makeup, &coin);
            unsigned replaced = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                const Individual* now = sample.GetIndividuals()[i];
                if (now == before[i])
                    continue;
                ++replaced;
                EXPECT_EQ(now->GetID(), ids[i] + 100);
                EXPECT_EQ(now->GetStatus(), 1);
                EXPECT_EQ(now->GetFamilyID(), families[i]);
                EXPECT_EQ(now->GetFatherID(), 1u);
                EXPECT_EQ(now->GetMotherID(), 2u);
                EXPECT_GE(ids[i], 3u) << "a founder was replaced";
                before[i] = sample.GetIndividuals()[i];
                ids[i] = now->GetID();
            }
            EXPECT_EQ(replaced, expected[m]) << "dataset " << dataset << " makeup " << m + 1;
        }
        Capture([&] { ASSERT_TRUE(pools->ResolveGenotypes(Prefix().c_str(), 0, &sample, &coin)); });
        sample.ApplyErrors(pools.get());

        unsigned checked = 0, phenocopies = 0, withAllele2 = 0;
        for (const Individual* individual : sample.GetIndividuals()) {
            const std::string where = "dataset " + std::to_string(dataset) + " family " +
                                      std::to_string(individual->GetFamilyID()) + " member " +
                                      std::to_string(individual->GetID());
            const unsigned loci = CheckMendelian(*individual, where);
            checked += loci;
            if (individual->GetID() > 100 && loci > 0) {
                ++phenocopies;
                // Alleles beyond the model locus come from the archives too.
                for (unsigned l = 0; l < 20; ++l)
                    if (individual->GetGenotype(1, l) > 0) {
                        ++withAllele2;
                        break;
                    }
            }
        }
        // Every child checked at all 32 loci (14 families, 28 founders).
        EXPECT_EQ(checked, 32u * (sample.GetIndividuals().size() - 28));
        // A child replaced in the first makeup's pass may be picked again.
        EXPECT_GE(phenocopies, 5u);
        EXPECT_LE(phenocopies, 6u);
        EXPECT_GE(withAllele2, 4u);
        sample.Purge();
    }
}

// The same through the sample's own pass over all makeups, with genotype
// error and missing data 0: the files it would write hold no Mendel error
// (checked on the records' genotypes, as the field's tools check them).
TEST_F(Pedigrees, PhenocopyPassOverAllMakeupsKeepsEveryFamilyConsistent) {
    Prepare(&coin);
    PedigreeSample sample(0.0f, 0.5f, 0.0f, "fam");
    sample.AddFamilyType(2, 0, 8, 2);
    for (unsigned dataset = 1; dataset <= 2; ++dataset) {
        Draw(sample, &coin);
        unsigned phenocopies = 0;
        for (const Individual* individual : sample.GetIndividuals()) {
            phenocopies += individual->GetID() > 100;
            CheckMendelian(*individual, "dataset " + std::to_string(dataset));
        }
        EXPECT_EQ(phenocopies, 8u);
        sample.Purge();
    }
}

// A pass asked for more phenocopies than the sample has eligible children
// ends with a message instead of picking for ever.
TEST_F(Pedigrees, PhenocopiesBeyondTheEligibleChildrenEndTheRun) {
    Prepare(&coin);
    PedigreeSample sample(0.0f, 0.5f, 0.0f, "few");
    sample.AddFamilyType(1, 0, 2, 0);
    sample.BuildSample(*pools, &coin);
    PedigreeSample::FamilyMakeup bigger{10, 2, 0, 0};
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { sample.ApplyPhenocopyError(pools.get(), bigger, &coin); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample few \\(Pedigree Sample: few\\), family makeup \\(DATASET FAMTYPE 2 0 0 10\\): a phenocopy error of "
        "0.5 asks for 10 phenocopies, but the sample holds only [0-9]+ affected children");

    // Phenocopy error 0 draws nothing.
    PedigreeSample none(0.0f, 0.0f, 0.0f, "none");
    none.AddFamilyType(1, 0, 2, 0);
    none.BuildSample(*pools, &coin);
    Utility::Random::globalGenerator.Seed(3);
    none.ApplyPhenocopyError(pools.get(), &coin);
    const double next = Utility::Random::globalGenerator.drand();
    Utility::Random::globalGenerator.Seed(3);
    EXPECT_EQ(Utility::Random::globalGenerator.drand(), next);
}

// PED_CONT: exact class counts (1 of class 0, 2 of class 1, 1 of class 2),
// equal tail numbers asking for class 0 only, children of class 3 set aside
// with their ids skipped, founders allowed any class.
TEST_F(Pedigrees, ContinuousFamiliesHaveExactClassCounts) {
    std::unique_ptr<ContinuousModel> model =
        NormalModel(pools.get(), -0.5f, 0.5f, {"MIN_THRESHOLD -1.4", "MAX_THRESHOLD 1.4"});
    Prepare(model.get());
    PedigreeContinuousSample sample(0.0f, 0.0f, 0.0f, "cont");
    sample.AddFamilyType(1, 2, 6, 1);
    sample.AddFamilyType(2, 2, 3, 1);
    sample.BuildSample(*pools, model.get());
    ASSERT_EQ(sample.GetFamilyPositions().size(), 9u);
    const std::vector<Individual*>& all = sample.GetIndividuals();
    unsigned gaps = 0;
    for (unsigned f = 0; f < 9; ++f) {
        const PedigreeSample::FamilyPositionNode& family = sample.GetFamilyPositions()[f];
        std::map<int, unsigned> classes;
        unsigned previousId = 2;
        for (unsigned m = 2; m < family.memberCount; ++m) {
            const Individual* child = all[family.firstIndex + m];
            ++classes[child->GetStatus()];
            EXPECT_GT(child->GetID(), previousId);
            gaps += child->GetID() - previousId - 1;
            previousId = child->GetID();
            EXPECT_EQ(child->GetFatherID(), 1u);
            EXPECT_EQ(model->DetermineStatus(child->GetOutcome()), child->GetStatus());
        }
        if (f < 6) {
            EXPECT_EQ(family.memberCount, 6u);
            EXPECT_EQ(classes[0], 1u);
            EXPECT_EQ(classes[1], 2u);
            EXPECT_EQ(classes[2], 1u);
        } else {
            EXPECT_EQ(family.memberCount, 7u);
            EXPECT_EQ(classes[0], 5u);
        }
        EXPECT_EQ(classes[3], 0u);
        EXPECT_EQ(all[family.firstIndex]->GetFamilyID(), f + 1);
    }
    // Children outside the thresholds (about 16%) left their ids unused.
    EXPECT_GT(gaps, 0u);
}

// Continuous phenocopies: (1 + 2 + 1) x 6 x 0.25 = 6 children replaced by
// new children of the same parents and id whose class and outcome come from
// the population distribution, never of class 3; their genotypes resolve
// from the family in datasets 1 and 2.
TEST_F(Pedigrees, ContinuousPhenocopiesKeepIdsAndDrawFromThePopulation) {
    std::unique_ptr<ContinuousModel> model =
        NormalModel(pools.get(), -0.5f, 0.5f, {"MIN_THRESHOLD -1.4", "MAX_THRESHOLD 1.4"});
    Prepare(model.get());
    PedigreeContinuousSample sample(0.0f, 0.25f, 0.0f, "cont");
    sample.AddFamilyType(1, 2, 6, 1);
    for (unsigned dataset = 1; dataset <= 2; ++dataset) {
        sample.BuildSample(*pools, model.get());
        const std::vector<Individual*> before = sample.GetIndividuals();
        sample.ApplyPhenocopyError(pools.get(), model.get());
        unsigned replaced = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const Individual* now = sample.GetIndividuals()[i];
            if (now == before[i])
                continue;
            ++replaced;
            EXPECT_NE(now->GetFather(), nullptr);
            EXPECT_EQ(now->GetFamilyID(), sample.GetIndividuals()[i - 1]->GetFamilyID());
            EXPECT_NE(now->GetStatus(), 3);
            EXPECT_EQ(model->DetermineStatus(now->GetOutcome()), now->GetStatus());
        }
        EXPECT_EQ(replaced, 6u);
        Capture([&] { ASSERT_TRUE(pools->ResolveGenotypes(Prefix().c_str(), 0, &sample, model.get())); });
        for (const Individual* individual : sample.GetIndividuals())
            CheckMendelian(*individual, "dataset " + std::to_string(dataset));
        sample.Purge();
    }
}

// Which model each kind accepts, and what it says on the error stream.
TEST_F(Pedigrees, VerifyTable) {
    std::unique_ptr<ContinuousModel> continuous = NormalModel(pools.get(), -0.5f, 0.5f);
    // Thresholds either side of a mean of 0 are thresholds.
    std::unique_ptr<ContinuousModel> symmetric = NormalModel(pools.get(), -2.0f, 2.0f);
    PedigreeSample discrete(0.0f, 0.0f, 0.0f, "d");
    PedigreeContinuousSample cont(0.0f, 0.0f, 0.0f, "c");
    const std::string discreteNote = "Except for continuous samples, all datasets require a discrete model to be "
                                     "defined.\n";
    const std::string contNote = "Users must define a continuous model to be used with continuous datasets. Please "
                                 "see the manual for instructions on properly configuring continuous datasets. \n";
    struct Case {
        Simulation::Sample* sample;
        Simulation::StatusModel::PenetranceModel* model;
        bool accepted;
        std::string said;
    } cases[] = {
        {&discrete, &coin, true, ""},
        {&discrete, continuous.get(), false, "Unable to mix discrete datasets with continuous disease models.\n"},
        {&cont, continuous.get(), true, ""},
        {&cont, symmetric.get(), true, ""},
        {&cont, &coin, false, discreteNote + contNote},
        {&cont, nullptr, false, contNote},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const bool accepted = c.sample->Verify(c.model);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(accepted, c.accepted);
    }
}
