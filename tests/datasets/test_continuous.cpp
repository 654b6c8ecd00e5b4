// Continuous-outcome samples: who is kept in which class, the model check,
// phenocopy error from the grand distribution, the outcome column and the
// count table by class.

#include "dataset_fixture.h"

#include "datasets/ContinuousSample.h"
#include "models/ContinuousModel.h"

#include <cstdint>
#include <cstring>
#include <set>

using namespace TestDatasets;
using Simulation::ContinuousSample;
using Simulation::StatusModel::ContinuousModel;
using Simulation::StatusModel::DiseaseLocus;
using Simulation::StatusModel::PenetranceModel;

namespace {

std::unique_ptr<ContinuousSample> Continuous(unsigned lower, unsigned middle, unsigned upper, float pe = 0.0f,
                                             const char* label = "ct") {
    return std::unique_ptr<ContinuousSample>(new ContinuousSample(lower, upper, middle, 0.0f, pe, 0.0f, label));
}

class ContinuousTest : public DatasetTest {
protected:
    // A one-locus mean model at pool 1 locus 4: the grand distribution, the
    // sd multiple that sets the thresholds, extra table lines (MIN_THRESHOLD,
    // MAX_THRESHOLD) and the (mean, sd) of the cells AA, Aa and aa. A grand
    // distribution of (0, 0) leaves the model without thresholds.
    std::unique_ptr<ContinuousModel> MeanModel(float grandMean, float grandSd, float multiple,
                                               std::vector<std::pair<float, float>> cells,
                                               std::vector<std::string> extra = {}) {
        std::istringstream definition("CONTINUOUS INDEX none " + std::to_string(multiple) + " 1 4");
        PenetranceModel* made = nullptr;
        Capture([&] { made = PenetranceModel::GetModel(definition, pools.get()); });
        std::unique_ptr<ContinuousModel> model(dynamic_cast<ContinuousModel*>(made));
        EXPECT_NE(model, nullptr);
        if (!model)
            return model;
        const std::string grand = "GRAND_MEAN " + std::to_string(grandMean) + " " + std::to_string(grandSd);
        model->ParseLine(grand.c_str(), 0);
        for (const std::string& line : extra)
            model->ParseLine(line.c_str(), 0);
        for (unsigned i = 0; i < cells.size(); ++i)
            model->AddCell(i, cells[i].first, cells[i].second);
        model->StdDeviationsFromMean(multiple);
        return model;
    }

    // Pools of 12 and 20 loci, 400 chromosomes, ready for sampling under the
    // model.
    void Pools() { GeneratedPools({12, 20}, 400); }
    void Prepare(PenetranceModel& model) {
        Capture([&] { ASSERT_TRUE(pools->PrepForSampling(Prefix().c_str(), 0, &model)); });
    }

    // Every kept individual holds a chromosome pair reserved in every pool,
    // and no pair serves two of them.
    void ExpectReservedOnce(const std::vector<Individual*>& individuals) {
        for (unsigned p = 0; p < pools->GetPoolCount(); ++p) {
            ChromPool* pool = pools->GetChromosome(p);
            std::set<std::string> pairs;
            for (const Individual* individual : individuals) {
                EXPECT_TRUE(pairs.insert(individual->GetPoolID(p)).second) << "pair served twice";
                EXPECT_EQ(pool->GetUsedIndividuals().count(
                              ChromPool::PairKey(individual->GetChromIDA(p), individual->GetChromIDB(p))),
                          1u);
            }
        }
    }
};

} // namespace

// Under thresholds 8 and 12 (grand mean 10, sd 2, multiple 2) a sample of 30
// from the lower tail, 20 from the middle and 25 from the upper tail keeps
// exactly those, each with its drawn outcome in its class; candidates of a
// full class are let go. Under a model without thresholds a plain sample
// keeps its first candidates, all class 1, with outcomes of their cells.
TEST_F(ContinuousTest, KeptIndividualsBelongToTheirClasses) {
    Pools();
    std::unique_ptr<ContinuousModel> tails = MeanModel(10, 2, 2, {{6, 3}, {10, 3}, {14, 3}});
    ASSERT_EQ(tails->lower, 8.0f);
    ASSERT_EQ(tails->upper, 12.0f);
    Prepare(*tails);

    std::unique_ptr<ContinuousSample> sample = Continuous(30, 20, 25);
    EXPECT_EQ(sample->GetQuota1(), 30u);
    EXPECT_EQ(sample->GetQuota0(), 25u);
    EXPECT_EQ(sample->GetQuota2(), 20u);
    sample->BuildSample(*pools, tails.get());
    const std::vector<Individual*>& kept = sample->GetIndividuals();
    ASSERT_EQ(kept.size(), 75u);
    unsigned perClass[3] = {0, 0, 0};
    for (unsigned i = 0; i < kept.size(); ++i) {
        const Individual& individual = *kept[i];
        EXPECT_EQ(individual.GetID(), i);
        EXPECT_EQ(individual.GetFamilyID(), i);
        const float outcome = individual.GetOutcome();
        switch (individual.GetStatus()) {
        case 1:
            EXPECT_LT(outcome, 8.0f);
            break;
        case 0:
            EXPECT_GT(outcome, 12.0f);
            break;
        case 2:
            EXPECT_GE(outcome, 8.0f);
            EXPECT_LE(outcome, 12.0f);
            break;
        default:
            ADD_FAILURE() << "class " << individual.GetStatus() << " kept";
            continue;
        }
        ++perClass[individual.GetStatus()];
    }
    EXPECT_EQ(perClass[1], 30u);
    EXPECT_EQ(perClass[2], 20u);
    EXPECT_EQ(perClass[0], 25u);
    ExpectReservedOnce(kept);

    // No thresholds: the first 40 candidates, class 1, outcomes spread around
    // their cells' means (sd 0.01), never the same value for all.
    std::unique_ptr<ContinuousModel> plain = MeanModel(0, 0, 2, {{-5, 0.01f}, {0, 0.01f}, {5, 0.01f}});
    ASSERT_FALSE(plain->HasThresholds());
    std::unique_ptr<ContinuousSample> whole = Continuous(40, 0, 0);
    const unsigned long long before = plain->GetOutcomeCount();
    whole->BuildSample(*pools, plain.get());
    ASSERT_EQ(whole->GetIndividuals().size(), 40u);
    EXPECT_EQ(plain->GetOutcomeCount() - before, 40u);
    std::set<int> codes;
    for (const Individual* individual : whole->GetIndividuals()) {
        EXPECT_EQ(individual->GetStatus(), 1);
        const float outcome = individual->GetOutcome();
        const int code = individual->GetGenotype(0, 3);
        EXPECT_NEAR(outcome, -5.0f + 5.0f * code, 0.1f);
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 1u);
}

// An outcome outside the accepted range (class 3) is never kept: with a
// minimum of 9 the lower tail (below 8) cannot be filled, and the draw ends
// the run naming the sample and what is still wanted.
TEST_F(ContinuousTest, OutcomesOutsideTheRangeAreNeverKeptAndDrawingIsBounded) {
    Pools();
    std::unique_ptr<ContinuousModel> model = MeanModel(10, 2, 2, {{6, 3}, {10, 3}, {14, 3}}, {"MIN_THRESHOLD 9"});
    Prepare(*model);
    std::unique_ptr<ContinuousSample> upper = Continuous(0, 0, 20);
    upper->BuildSample(*pools, model.get());
    ASSERT_EQ(upper->GetIndividuals().size(), 20u);

    BasicSample::maxCandidatesWithoutKeep = 2000;
    std::unique_ptr<ContinuousSample> hopeless = Continuous(5, 0, 5, 0.0f, "tails");
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { hopeless->BuildSample(*pools, model.get()); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample tails \\(Case/Control: tails\\): 2000 candidates in a row were drawn from the pools without one "
        "that an open quota could keep \\(still wanted: 5 of the lower tail, 0 of the middle, 0 of the upper "
        "tail\\)");
}

// The model check, by model kind and thresholds and by the classes wanted.
// A model with thresholds -2 and 2 (grand mean 0) has thresholds even though
// they add up to 0. A passing check writes nothing.
TEST_F(ContinuousTest, VerifyDecidesByTheModelKindAndWhetherItHasThresholds) {
    LocusFilePools({6});
    std::unique_ptr<ContinuousModel> none = MeanModel(0, 0, 2, {{0, 1}, {0, 1}, {0, 1}});
    std::unique_ptr<ContinuousModel> around10 = MeanModel(10, 2, 2, {{0, 1}, {0, 1}, {0, 1}});
    std::unique_ptr<ContinuousModel> around0 = MeanModel(0, 2, 2, {{0, 1}, {0, 1}, {0, 1}});
    ASSERT_EQ(around0->lower, -2.0f);
    ASSERT_EQ(around0->upper, 2.0f);
    TableModel discrete({{0, 3}}, {0.1, 0.2, 0.3});

    const std::string noContinuous = "Users must define a continuous model to be used with continuous datasets. "
                                     "Please see the manual for instructions on properly configuring continuous "
                                     "datasets. \n";
    const std::string noGrandMean = "Unable to create a continuous model with tails without specifying a proper "
                                    "grand mean. Please see manual for instructions on setting the grand mean for "
                                    "the disease model.\n";
    struct Case {
        const char* what;
        PenetranceModel* model;
        unsigned lower, middle, upper;
        bool passes;
        std::string message;
    } cases[] = {
        {"plain, no thresholds", none.get(), 200, 0, 0, true, ""},
        {"tails, thresholds 8 and 12", around10.get(), 100, 0, 100, true, ""},
        {"tails, thresholds -2 and 2", around0.get(), 100, 0, 100, true, ""},
        {"middle only, thresholds -2 and 2", around0.get(), 0, 50, 0, true, ""},
        {"upper only, thresholds 8 and 12", around10.get(), 0, 0, 7, true, ""},
        {"tails, no thresholds", none.get(), 100, 0, 100, false, noGrandMean},
        {"middle only, no thresholds", none.get(), 0, 10, 0, false, noGrandMean},
        {"plain, thresholds 8 and 12", around10.get(), 200, 0, 0, false, noGrandMean},
        {"plain, thresholds -2 and 2", around0.get(), 200, 0, 0, false, noGrandMean},
        {"discrete model", &discrete, 100, 0, 100, false,
         std::string(PenetranceModel::discreteModelNote) + noContinuous},
        {"no model", nullptr, 200, 0, 0, false, noContinuous},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ContinuousSample> sample = Continuous(c.lower, c.middle, c.upper);
        testing::internal::CaptureStderr();
        const bool passed = sample->Verify(c.model);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(passed, c.passes) << c.what;
        if (c.message.empty())
            EXPECT_EQ(said, "") << c.what;
        else
            EXPECT_EQ(said.substr(0, c.message.size()), c.message) << c.what;
    }

    // A case-control sample takes a discrete model without a word, and
    // refuses a continuous one.
    std::unique_ptr<BasicSample> cc = CaseControl(10, 10);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cc->Verify(&discrete));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cc->Verify(around10.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to mix discrete datasets with continuous disease models.\n");
}

// Phenocopy rate 0.5 on 10 individuals makes 5 draws of a position; a
// position drawn again changes nothing, so fewer may be replaced. Every
// individual may be replaced whatever its class; the replacement keeps the
// id, takes its outcome from the grand distribution (around -50 here, while
// the cells give about 10) and the class of that outcome, and is reserved.
TEST_F(ContinuousTest, PhenocopiesDrawOutcomesFromTheGrandDistribution) {
    Pools();
    std::unique_ptr<ContinuousModel> model = MeanModel(-50, 1, 2, {{10, 0.5f}, {10, 0.5f}, {10, 0.5f}});
    Prepare(*model);
    std::unique_ptr<ContinuousSample> sample = Continuous(0, 0, 10, 0.5f);

    const unsigned runs = 200;
    unsigned total = 0, allFive = 0, fewer = 0;
    for (unsigned run = 0; run < runs; ++run) {
        sample->BuildSample(*pools, model.get());
        const std::vector<Individual*> before = sample->GetIndividuals();
        ASSERT_EQ(before.size(), 10u);
        sample->ApplyPhenocopyError(pools.get(), model.get());
        const std::vector<Individual*>& after = sample->GetIndividuals();
        ASSERT_EQ(after.size(), 10u);
        unsigned replaced = 0;
        for (unsigned i = 0; i < 10; ++i) {
            const Individual& individual = *after[i];
            EXPECT_EQ(individual.GetID(), i);
            EXPECT_EQ(individual.GetFamilyID(), i);
            if (after[i] == before[i]) {
                EXPECT_EQ(individual.GetStatus(), 0);
                EXPECT_GT(individual.GetOutcome(), 5.0f);
                continue;
            }
            ++replaced;
            EXPECT_LT(individual.GetOutcome(), -40.0f);
            EXPECT_EQ(individual.GetStatus(), model->DetermineStatus(individual.GetOutcome()));
        }
        EXPECT_GE(replaced, 1u);
        EXPECT_LE(replaced, 5u);
        total += replaced;
        allFive += replaced == 5;
        fewer += replaced < 5;
        ExpectReservedOnce(after);
        sample->Purge();
    }
    // Distinct positions among 5 draws of 10: mean 10 (1 - 0.9^5) = 4.095,
    // sd 0.727; all five distinct with probability 0.3024.
    EXPECT_NEAR(static_cast<double>(total) / runs, 4.0951, 0.25);
    EXPECT_GT(allFive, 20u);
    EXPECT_GT(fewer, 100u);

    // Rate 0 draws nothing from the generator.
    std::unique_ptr<ContinuousSample> clean = Continuous(0, 0, 10, 0.0f);
    clean->BuildSample(*pools, model.get());
    Utility::Random::globalGenerator.Seed(5);
    clean->ApplyPhenocopyError(pools.get(), model.get());
    const double next = Utility::Random::globalGenerator.drand();
    Utility::Random::globalGenerator.Seed(5);
    EXPECT_EQ(next, Utility::Random::globalGenerator.drand());
}

// A grand distribution that only gives outcomes outside the accepted range
// cannot give a phenocopy: the run ends naming the sample instead of drawing
// for ever. A model of another kind is refused the same way.
TEST_F(ContinuousTest, PhenocopiesEndTheRunWhenTheGrandDistributionGivesNoClass) {
    Pools();
    std::unique_ptr<ContinuousModel> model =
        MeanModel(-50, 1, 2, {{10, 0.5f}, {10, 0.5f}, {10, 0.5f}}, {"MIN_THRESHOLD 0"});
    Prepare(*model);
    std::unique_ptr<ContinuousSample> sample = Continuous(0, 0, 10, 0.5f, "grand");
    sample->BuildSample(*pools, model.get());
    ASSERT_EQ(sample->GetIndividuals().size(), 10u);
    BasicSample::maxCandidatesWithoutKeep = 500;
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { sample->ApplyPhenocopyError(pools.get(), model.get()); });
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Sample grand \\(Case/Control: grand\\): 500 outcomes in a row drawn from the grand distribution of the "
        "model for phenocopy error lay outside its accepted range");
    TableModel discrete({{0, 3}}, {0.5, 0.5, 0.5});
    EXPECT_EXIT(
        {
            TestSupport::StdoutToStderr([&] { sample->ApplyPhenocopyError(pools.get(), &discrete); });
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Sample grand \\(Case/Control: grand\\): phenocopy error of a continuous sample");
}

namespace {

class ContinuousFiles : public DatasetTest {
protected:
    Individual* WithOutcome(unsigned id, int code, float outcome, int outcomeClass) {
        Individual* individual = Uniform(id, code);
        individual->SetOutcome(outcome);
        individual->SetStatus(outcomeClass);
        return individual;
    }
};

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t w = 0;
    for (int b = 3; b >= 0; --b)
        w = (w << 8) | static_cast<unsigned char>(bytes[at + b]);
    return w;
}

} // namespace

// Text rows lead with the outcome only when the lower-tail quota is not 0;
// the binary records always begin with the outcome as a float, behind the
// case-control header. Nothing goes to the meta stream.
TEST_F(ContinuousFiles, OutcomeColumnRuleAndBinaryRecords) {
    LocusFilePools({3, 2});
    struct Case {
        unsigned lower, middle, upper;
        std::string rows;
    } cases[] = {
        {2, 0, 0, "12.5   1 1 1  1 1\n-3.25   2 2 2  2 2\n"},
        {1, 1, 1, "12.5   1 1 1  1 1\n-3.25   2 2 2  2 2\n"},
        {0, 1, 1, "  1 1 1  1 1\n  2 2 2  2 2\n"},
        {0, 0, 2, "  1 1 1  1 1\n  2 2 2  2 2\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ContinuousSample> sample = Continuous(c.lower, c.middle, c.upper);
        sample->Add(WithOutcome(0, 1, 12.5f, 0));
        sample->Add(WithOutcome(1, 2, -3.25f, 1));
        std::ostringstream text;
        EXPECT_EQ(sample->WriteDataset(text, nullptr), 2u);
        EXPECT_EQ(text.str(), c.rows) << c.lower << " " << c.middle << " " << c.upper;

        std::ostringstream data;
        std::ofstream meta;
        EXPECT_EQ(sample->WriteBinaryDataset(meta, data), 2u);
        const std::string bytes = data.str();
        ASSERT_EQ(bytes.size(), 34u + 2 * (4 + 8 * 2));
        EXPECT_EQ(bytes.substr(0, 6), std::string("CC  LE"));
        EXPECT_EQ(WordAt(bytes, 18), 2u);
        EXPECT_EQ(WordAt(bytes, 34), Bits(12.5f));
        EXPECT_EQ(WordAt(bytes, 34 + 20), Bits(-3.25f));
        EXPECT_FALSE(meta.is_open());
    }

    // The files on disk: the matrix and its map.
    std::unique_ptr<ContinuousSample> sample = Continuous(1, 0, 1);
    sample->Add(WithOutcome(0, 0, 7.5f, 1));
    const std::string base = scratch.File("c");
    EXPECT_EQ(sample->WriteDataset(base.c_str(), nullptr), 1u);
    sample->WriteSnpDetails(base.c_str(), pools.get());
    EXPECT_EQ(TestSupport::ReadFile(base), "7.5   0 0 0  0 0\n");
    EXPECT_EQ(TestSupport::ReadFile(base + ".map"),
              "chr1 chr1-0 1000\nchr1 chr1-1 2000\nchr1 chr1-2 3000\nchr2 chr2-0 1000\nchr2 chr2-1 2000\n");
}

// The count table by class, summed over datasets: "Left Tail" holds the
// lower tail (class 1), "Right Tail" the upper tail (class 0), "Mid Section"
// the middle (class 2). The report frees the tallies.
TEST_F(ContinuousFiles, CountTableByOutcomeClass) {
    LocusFilePools({6});
    std::unique_ptr<ContinuousSample> sample = Continuous(2, 1, 1);
    const std::vector<DiseaseLocus> loci{DiseaseLocus("", 0, 0, 0.5f)};
    for (int dataset = 0; dataset < 2; ++dataset) {
        sample->Add(WithOutcome(0, 0, 1.0f, 1));
        sample->Add(WithOutcome(1, 1, 2.0f, 1));
        sample->Add(WithOutcome(2, 2, 30.0f, 0));
        sample->Add(WithOutcome(3, 1, 15.0f, 2));
        sample->AppendGenotypeCountsToReport(loci);
        sample->Purge();
    }
    EXPECT_EQ(sample->GetFirstRowCounts(), (std::vector<unsigned>{0, 0, 2}));
    EXPECT_EQ(sample->GetSecondRowCounts(), (std::vector<unsigned>{2, 2, 0}));
    EXPECT_EQ(sample->GetThirdRowCounts(), (std::vector<unsigned>{0, 2, 0}));
    std::ostringstream report;
    sample->ReportGenotypeCounts(loci, report);
    EXPECT_EQ(report.str(), "     Status |      AA      Aa      aa\n"
                            "  Left Tail |       2       2       0\n"
                            " Right Tail |       0       0       2\n"
                            "Mid Section |       0       2       0\n");
    EXPECT_TRUE(sample->GetFirstRowCounts().empty());
    EXPECT_TRUE(sample->GetThirdRowCounts().empty());
}

// A continuous sample keeps the case-control texts: its configuration line
// is a DATASET CC line of quota1 and quota0.
TEST(ContinuousTexts, CaseControlTextsAndConfigurationLine) {
    ContinuousSample sample(30, 25, 20, 0.01f, 0.0f, 0.05f, "ct");
    EXPECT_EQ(sample.GetDetails(), "DATASET CC ct 30 25 0.01 0 0.05");
    EXPECT_EQ(sample.Details(), "Case/Control: ct");
    EXPECT_EQ(sample.GetDescriptor(), "-1GE-5M-ct.vexa");
    EXPECT_EQ(sample.GetType(), "C/C");
    EXPECT_FALSE(sample.UsesMeta());
}
