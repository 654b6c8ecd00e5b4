// The continuous-outcome model: its normal draws, the mean table, the
// thresholds and outcome classes.

#include "models/ContinuousModel.h"
#include "models/PenetranceModel.h"

#include "model_pools.h"

#include "foundation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Simulation::StatusModel::ContinuousModel;
using Simulation::StatusModel::NormalDistribution;
using Simulation::StatusModel::PenetranceModel;
using TestModels::Capture;
using TestModels::StdoutToStderr;

// These are the allele frequencies for the one-locus tables below; a table without letter FREQ
// lines makes Load throw, as TableFailures shows.
const char* const kFreqs = "FREQ A 0.7\nFREQ a 0.3\n";

// A source that hands out the given uniform numbers.
class ScriptedSource : public Utility::Random {
public:
    explicit ScriptedSource(std::deque<double> values) : values(std::move(values)) {}
    // Each call hands out the next scripted value and drops it, so Left tells how many uniforms a
    // draw has consumed.
    double drand() override {
        const double v = values.front();
        values.pop_front();
        return v;
    }
    std::size_t Left() const { return values.size(); }
private:
    std::deque<double> values;
};

class Continuous : public TestModels::ModelPools {
protected:
    // A model from the definition after its kind word, refreshed.
    std::unique_ptr<ContinuousModel> Model(const std::string& definition) {
        std::istringstream in(definition);
        PenetranceModel* made = nullptr;
        // The cast leaves the pointer empty when the definition makes another kind, and Refresh
        // runs only on a continuous model.
        Capture([&] { made = PenetranceModel::GetModel(in, pools.get()); });
        std::unique_ptr<ContinuousModel> model(dynamic_cast<ContinuousModel*>(made));
        EXPECT_NE(model, nullptr) << definition;
        if (model)
            model->Refresh(pools.get());
        return model;
    }
    // A one-locus model (rs1) with sd multiple `multiple`, loaded from the
    // table text; returns its output through `output`.
    std::unique_ptr<ContinuousModel> Loaded(const std::string& table, const std::string& multiple = "1",
                                            std::string* output = nullptr) {
        // The definition names one locus, chromosome 1 locus 1 (rs1), so the table must hold the
        // three cells AA, Aa and aa.
        std::unique_ptr<ContinuousModel> model = Model("CONTINUOUS INDEX m.txt " + multiple + " 1 1");
        // Every call writes the same file name, so in a loop of cases each table replaces the one
        // before.
        const std::string path = Write("means.txt", table);
        const std::string text = Capture([&] { model->Load(path.c_str()); });
        if (output)
            *output = text;
        return model;
    }
};

TEST_F(Continuous, DefinitionsGiveContinuousModels) {
    // Loci 1 1 and 1 2 are numbered from 1 in the definition and stored from 0, so the second
    // locus reads back as locus 1. Two loci give 3 x 3 = 9 cells, and none of them is filled
    // before Load.
    std::unique_ptr<ContinuousModel> model = Model("CONTINUOUS INDEX m.txt 2 1 1 1 2");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetSdMultiple(), 2.0f);
    EXPECT_EQ(model->GetFilename(), "m.txt");
    ASSERT_EQ(model->GetModelSize(), 2u);
    EXPECT_EQ(model->GetLocus(1u).locus, 1u);
    EXPECT_EQ(model->GetCellCount(), 9u);
    EXPECT_EQ(model->GetCell(8), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(model->IsContinuous());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(model->lower, 1.0f);
    EXPECT_EQ(model->upper, 1.0f);

    // LABEL mode names loci by label, accepts a quoted file name containing a space, and keeps the
    // loci in the order written, with rs10 first.
    model = Model("CONTINUOUS LABEL \"my means.txt\" 1.5 rs10 rs2");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetFilename(), "my means.txt");
    EXPECT_EQ(model->GetSdMultiple(), 1.5f);
    EXPECT_EQ(model->GetLocus(0u).label, "rs10");

    // A mode word the factory does not know gives a null model, and the run goes on.
    std::istringstream badMode("CONTINUOUS LABLE m.txt 1 rs1");
    EXPECT_EQ(PenetranceModel::GetModel(badMode, pools.get()), nullptr);
    // A negative multiple is refused as a word that is not a number is.
    for (const char* word : {"x", "1.5x", "", "-1", "-0.5", "nan"}) {
        std::istringstream in(std::string("CONTINUOUS INDEX m.txt ") + word);
        EXPECT_EXIT(StdoutToStderr([&] { delete PenetranceModel::GetModel(in, pools.get()); }),
                    testing::ExitedWithCode(1),
                    std::string("Invalid standard deviation multiple, ") + word + ", in the CONTINUOUS model");
    }
    // A number beyond single precision is told as out of range.
    for (const char* word : {"1e39", "-1e39"}) {
        std::istringstream in(std::string("CONTINUOUS INDEX m.txt ") + word);
        EXPECT_EXIT(StdoutToStderr([&] { delete PenetranceModel::GetModel(in, pools.get()); }),
                    testing::ExitedWithCode(1),
                    std::string("Invalid standard deviation multiple, ") + word +
                        ", in the CONTINUOUS model definition \\(DEFINE_MODEL\\)\\. The value is out of range: it "
                        "is too large for this setting, which holds at most 3\\.402823e\\+38 in size\\.\n");
    }
    // Chromosome 3 names no pool, since there are two, and the message reports the pair counted
    // from 0, as chromosome 2 and locus 0.
    std::istringstream badLocus("CONTINUOUS INDEX m.txt 1 3 1");
    EXPECT_EXIT(StdoutToStderr([&] { delete PenetranceModel::GetModel(badLocus, pools.get()); }),
                testing::ExitedWithCode(1), "Bad locus specification  Chromosome: 2 Locus: 0\n");
}

TEST_F(Continuous, LoadPrintsTheTableAndSetsTheThresholds) {
    std::string output;
    std::unique_ptr<ContinuousModel> model =
        Loaded(std::string("# means\nGRAND_MEAN 10 2\n") + kFreqs + "AA 9 1\nAa 10.5 2\naa 12 0.5\n", "1", &output);
    const std::string path = dir + "/means.txt";
    EXPECT_EQ(output, "\nDisease model in use: " + path + "\n" + std::string(30, ' ') + "1:1\n" +
                          "          --Mean table: \n"
                          "\tFreq(A): 0.7\n"
                          "              AA : 9\t1\n"
                          "              Aa : 10.5\t2\n"
                          "              aa : 12\t0.5\n"
                          "Grand Mean/Var: 10\t2\n\n");
    // Multiple 1 and a grand sd of 2 put the thresholds at 10 - 1 x 2 / 2 = 9 and 10 + 1 x 2 / 2 =
    // 11. The middle band is the multiple times the grand sd wide, centred on the grand mean, and
    // multiples 1.5 and 2 likewise give 8.5 to 11.5 and 8 to 12.
    EXPECT_EQ(model->lower, 9.0f);
    EXPECT_EQ(model->upper, 11.0f);
    // Cell 1 is Aa, the middle genotype, so its mean is 10.5 and its index is 1.
    EXPECT_EQ(model->GetCell(1)->GetMean(), 10.5f);
    EXPECT_EQ(model->GetCell(1)->GetIndex(), 1u);

    std::ostringstream html;
    // The detailed report gets a single null locus pointer, and the mean table it prints lists the
    // loaded cells in order.
    std::vector<Simulation::Locus*> oneLocus(1, nullptr);
    model->GenerateDetailedReport(html, oneLocus);
    EXPECT_EQ(html.str(),
              "<P><H3>Continuous Outcome Model</H3>\n<P><CENTER><H4>Mean Table</H4><P><TABLE border='1'><TR "
              "bgcolor=\"#dddddd\"><TH>Cell Label</TH><TH>Mean</HT><TH>Std Dev.</TH></TR>\n"
              "<TR><TD>AA</TD><TD>9</TD><TD>1</TD></TR>\n<TR><TD>Aa</TD><TD>10.5</TD><TD>2</TD></TR>\n"
              "<TR><TD>aa</TD><TD>12</TD><TD>0.5</TD></TR>\n</TABLE></CENTER>\n");
    std::ostringstream report;
    model->GenerateReport(report, 45);
    // The report line starts with as many spaces as the width passed, 45 here, followed by #0 and
    // the table's path in brackets.
    EXPECT_EQ(report.str(), std::string(45, ' ') + "#0 (" + path + ")\n");
    EXPECT_EQ(model->Details(), "Continous Outcome Model " + path);
}

// The classes of an outcome for a table with grand mean 10 and sd 2.
TEST_F(Continuous, OutcomeClasses) {
    struct Case {
        const char* name;
        std::string extra;   // table lines
        const char* multiple;
        std::vector<std::pair<float, int>> classes;
    };
    // Class 0 is above upper, 1 is below lower, 2 runs from lower to upper inclusive, and 3 lies
    // outside the MIN/MAX accepted range. The ends of that range count as inside: with bounds 5
    // and 15, 5 is class 1 and 15 is class 0. With multiple 0 both thresholds are 10, so only
    // exactly 10 is class 2.
    const std::vector<Case> cases = {
        {"middle from 9 to 11", "GRAND_MEAN 10 2\n", "1", {{8.5f, 1}, {9.0f, 2}, {11.0f, 2}, {11.5f, 0}, {-50.0f, 1}}},
        {"accepted range", "GRAND_MEAN 10 2\nMIN_THRESHOLD 5\nMAX_THRESHOLD 15\n", "1",
         {{4.0f, 3}, {16.0f, 3}, {5.0f, 1}, {15.0f, 0}, {10.0f, 2}}},
        {"upper bound only", "GRAND_MEAN 10 2\nMAX_THRESHOLD 15\n", "1", {{4.0f, 1}, {16.0f, 3}}},
        {"lower bound only", "GRAND_MEAN 10 2\nMIN_THRESHOLD 5\n", "1", {{4.0f, 3}, {160.0f, 0}}},
        // A bound given twice is still that bound alone.
        {"lower bound twice", "GRAND_MEAN 10 2\nMIN_THRESHOLD 7\nMIN_THRESHOLD 5\n", "1",
         {{4.0f, 3}, {6.0f, 1}, {16.0f, 0}}},
        {"multiple 0", "GRAND_MEAN 10 2\n", "0", {{10.0f, 2}, {9.99f, 1}, {10.01f, 0}}},
        {"no grand mean", "", "1", {{-5.0f, 1}, {0.0f, 1}, {100.0f, 1}}},
        {"no grand mean, bounds have no effect", "MIN_THRESHOLD 5\nMAX_THRESHOLD 15\n", "1", {{4.0f, 1}, {16.0f, 1}}},
        {"wider middle", "GRAND_MEAN 10 2\n", "1.5", {{8.4f, 1}, {8.5f, 2}, {11.5f, 2}, {11.6f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads a fresh model, so bounds from one case never carry into the next.
        std::unique_ptr<ContinuousModel> model = Loaded(c.extra + kFreqs + "AA 9 1\nAa 10 1\naa 11 1\n", c.multiple);
        for (const auto& value : c.classes)
            EXPECT_EQ(model->DetermineStatus(value.first), value.second) << value.first;
    }
}

// The chance of each class of a cell's outcome: the normal mass of the class's
// range (the accepted range first), all of it in the mean's class for a
// standard deviation of 0. Against Phi(-1) = 0.158655 and Phi(-2) = 0.0227501.
TEST_F(Continuous, StatusChancesAreTheNormalMassOfEachClass) {
    const double tail1 = 0.15865525393145707, tail2 = 0.022750131948179195;
    struct Case {
        const char* name;
        std::string extra;   // table lines before the cells
        const char* multiple;
        std::string cell;    // the AA cell's mean and sd
        double chances[4];   // classes 0, 1, 2, 3
    };
    // Off the mean: mean 12 and sd 2 with thresholds 8 and 12 put half the mass above 12, Phi(-2)
    // below 8, and 0.5 - Phi(-2) between. With an accepted range of 8 to 14, the mass from 12 to
    // 14 is tail1 - tail2, nothing is both below 8 and inside, and both outer tails go to class 3.
    // In "ten sd out", mean 32 puts 8 at -12 sd, where Phi(-12) = 1.78e-33.
    const std::vector<Case> cases = {
        // Thresholds 8 and 12: one sd of the cell either side of its mean.
        {"middle of two sd", "GRAND_MEAN 10 2\n", "2", "10 2", {tail1, tail1, 1 - 2 * tail1, 0}},
        {"sign of the sd", "GRAND_MEAN 10 2\n", "2", "10 -2", {tail1, tail1, 1 - 2 * tail1, 0}},
        {"cell off the mean", "GRAND_MEAN 10 2\n", "2", "12 2", {0.5, tail2, 0.5 - tail2, 0}},
        {"accepted range", "GRAND_MEAN 10 2\nMIN_THRESHOLD 8\nMAX_THRESHOLD 14\n", "2", "10 2",
         {tail1 - tail2, 0, 1 - 2 * tail1, tail1 + tail2}},
        {"range shut", "GRAND_MEAN 10 2\nMIN_THRESHOLD 9\nMAX_THRESHOLD 8\n", "2", "10 2", {0, 0, 0, 1}},
        // Standard deviation 0: the mean's class.
        {"sd 0 inside", "GRAND_MEAN 10 2\n", "2", "11 0", {0, 0, 1, 0}},
        {"sd 0 above", "GRAND_MEAN 10 2\n", "2", "13 0", {1, 0, 0, 0}},
        // Multiple 0 and a grand sd of 0 leave the middle a single value.
        {"multiple 0", "GRAND_MEAN 10 2\n", "0", "10 2", {0.5, 0.5, 0, 0}},
        {"grand sd 0", "GRAND_MEAN 10 0\n", "2", "10 2", {0.5, 0.5, 0, 0}},
        // Without thresholds every outcome is class 1.
        {"no grand mean", "", "2", "10 2", {0, 1, 0, 0}},
        // Far in a tail the mass keeps its precision: Phi(-10).
        {"ten sd out", "GRAND_MEAN 10 2\n", "2", "32 2", {1.0, 1.776482112077679e-33, 7.6198530241604696e-24, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ContinuousModel> model =
            Loaded(c.extra + kFreqs + "AA " + c.cell + "\nAa 10 1\naa 11 1\n", c.multiple);
        double chances[4] = {-1, -1, -1, -1};
        // Cell 0 is AA, whose mean and sd the case sets, and the -1 fill shows that every class is
        // written.
        ASSERT_TRUE(model->StatusChances(0, chances));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(chances[k], c.chances[k], 1e-12 + 1e-9 * c.chances[k]) << "class " << k;
    }
    std::unique_ptr<ContinuousModel> model =
        Loaded(std::string("GRAND_MEAN 10 2\nMAX_THRESHOLD 8\n") + kFreqs + "AA 9 1\nAa 10 1\naa 11 1\n", "2");
    double chances[4];
    // With one locus the cells are 0 to 2, so 3 names no cell and StatusChances returns false.
    EXPECT_FALSE(model->StatusChances(3, chances));
    // The grand distribution: everything above 8 lies outside the range.
    model->PopulationStatusChances(chances);
    EXPECT_NEAR(chances[3], 1 - tail1, 1e-12);
    EXPECT_NEAR(chances[1], tail1, 1e-12);
}

TEST_F(Continuous, PopulationDrawsFromTheGrandDistribution) {
    std::unique_ptr<ContinuousModel> none = Loaded(std::string(kFreqs) + "AA 9 1\nAa 10 1\naa 11 1\n");
    // Without GRAND_MEAN both thresholds stay 0, and a population draw sets the outcome to 0 and
    // returns class 1.
    EXPECT_EQ(none->lower, 0.0f);
    EXPECT_EQ(none->upper, 0.0f);
    float outcome = 7.0f;
    EXPECT_EQ(none->DrawPopulationStatus(outcome), 1);
    EXPECT_EQ(outcome, 0.0f);

    std::unique_ptr<ContinuousModel> model =
        Loaded(std::string("GRAND_MEAN 10 2\n") + kFreqs + "AA 9 1\nAa 10 1\naa 11 1\n");
    // Seeding, reading two uniforms and reseeding gives the pair the model will draw next. The
    // Box-Muller cosine value, scaled by sd 2 and shifted by mean 10, is then the first outcome.
    Utility::Random::globalGenerator.Seed(31);
    const float u1 = Utility::Random::globalGenerator();
    const float u2 = Utility::Random::globalGenerator();
    Utility::Random::globalGenerator.Seed(31);
    const float r = std::sqrt(-2.0f * std::log(1.0f - u2));
    const float first = std::cos(6.2831855f * u1) * r * 2.0f + 10.0f;
    EXPECT_EQ(model->DrawPopulationStatus(outcome), model->DetermineStatus(first));
    EXPECT_EQ(outcome, first);
    // Individuals' draws leave the grand pair alone.
    std::vector<unsigned> codes{0};
    float individual = 0.0f;
    model->GetStatus(codes, individual);
    model->DrawPopulationStatus(outcome);
    // After the cell draw, the population draw still returns the sine value of the first pair, 2 x
    // r x sin(2πu1) + 10.
    EXPECT_EQ(outcome, std::sin(6.2831855f * u1) * r * 2.0f + 10.0f);
}

// Two draws from one cell take the two values of one uniform pair: the
// cosine value first, then the sine value.
TEST_F(Continuous, CosineThenSineFromOnePair) {
    std::unique_ptr<ContinuousModel> model =
        Loaded(std::string("GRAND_MEAN 10 2\n") + kFreqs + "AA 9 1\nAa 20 3.5\naa 11 0\n");
    // Seed 8 is read four times and then reset, so u holds the two uniform pairs the model will
    // consume. Code 1 is the Aa cell, with mean 20 and sd 3.5.
    Utility::Random::globalGenerator.Seed(8);
    float u[4];
    for (float& v : u)
        v = Utility::Random::globalGenerator();
    Utility::Random::globalGenerator.Seed(8);
    // r is the Box-Muller radius of the first pair, and 6.2831855f is 2π as a float.
    const float r = std::sqrt(-2.0f * std::log(1.0f - u[1]));
    std::vector<unsigned> het{1};
    float outcome = 0.0f;
    model->GetStatus(het, outcome);
    EXPECT_EQ(outcome, std::cos(6.2831855f * u[0]) * r * 3.5f + 20.0f);
    // The first draw of a pair leaves the sine value cached in the cell, and the second draw
    // returns it and clears the cache.
    EXPECT_TRUE(model->GetCell(1)->HasCached());
    model->GetStatus(het, outcome);
    EXPECT_EQ(outcome, std::sin(6.2831855f * u[0]) * r * 3.5f + 20.0f);
    EXPECT_FALSE(model->GetCell(1)->HasCached());
    // The next pair is new, and each cell keeps its own.
    const float r2 = std::sqrt(-2.0f * std::log(1.0f - u[3]));
    model->GetStatus(het, outcome);
    EXPECT_EQ(outcome, std::cos(6.2831855f * u[2]) * r2 * 3.5f + 20.0f);
    // A standard deviation of 0 always gives the mean.
    std::vector<unsigned> hom{2};
    for (int i = 0; i < 4; ++i) {
        model->GetStatus(hom, outcome);
        EXPECT_EQ(outcome, 11.0f);
    }
    // Three draws from Aa and four from aa make the seven outcomes counted.
    EXPECT_EQ(model->GetOutcomeCount(), 7u);
    // Codes that name no cell are refused.
    std::vector<unsigned> bad{3};
    // Code 3 lies beyond the three genotypes, and two codes do not fit a one-locus model. Both
    // throw General rather than ending the run.
    EXPECT_THROW(model->GetStatus(bad, outcome), Utility::Exception::General);
    std::vector<unsigned> two{1, 1};
    EXPECT_THROW(model->GetStatus(two, outcome), Utility::Exception::General);
}

// A uniform u2 that rounds to 1 in single precision would put the logarithm
// of 0 into the radius: it is drawn again.
TEST(NormalDistributionDraw, NeverTakesTheLogarithmOfZero) {
    // The mean is 5 and the sd is 2, as the expected values below show.
    NormalDistribution d(0, 5.0f, 2.0f);
    // drand values just below 1 round to 1.0f.
    ScriptedSource source({0.125, 0.99999999999, 1.0 - 1e-12, 0.5, 0.3, 0.75});
    const float r = std::sqrt(-2.0f * std::log(0.5f));
    const float first = d.Draw(source);
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_EQ(first, std::cos(6.2831855f * 0.125f) * r * 2.0f + 5.0f);
    EXPECT_EQ(d.Draw(source), std::sin(6.2831855f * 0.125f) * r * 2.0f + 5.0f);
    // The first pair used four values and its sine draw took none, leaving 0.3 and 0.75.
    EXPECT_EQ(source.Left(), 2u);
    // An ordinary pair takes exactly two numbers.
    const float r2 = std::sqrt(-2.0f * std::log(1.0f - 0.75f));
    EXPECT_EQ(d.Draw(source), std::cos(6.2831855f * 0.3f) * r2 * 2.0f + 5.0f);
    EXPECT_EQ(source.Left(), 0u);
}

// Over many draws each genotype's outcomes have its cell's mean and
// standard deviation.
TEST_F(Continuous, LargeDrawsFollowTheirCells) {
    std::unique_ptr<ContinuousModel> model =
        Loaded(std::string("GRAND_MEAN 10 2\n") + kFreqs + "AA 9 1\nAa 12 2.5\naa -3 0.25\n");
    // A fixed seed makes the sums identical on every run.
    Utility::Random::globalGenerator.Seed(4242);
    const double means[3] = {9.0, 12.0, -3.0};
    const double sds[3] = {1.0, 2.5, 0.25};
    // The sample mean may differ by 5 standard errors, sd/sqrt(n), and the sample sd by 5 x
    // sd/sqrt(2n). For Aa, with sd 2.5, those limits are about 0.028 and 0.020.
    const int n = 200000;
    for (unsigned g = 0; g < 3; ++g) {
        std::vector<unsigned> codes{g};
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < n; ++i) {
            float outcome = 0.0f;
            model->GetStatus(codes, outcome);
            sum += outcome;
            // Sums are kept in double so that the variance, the mean of the squares less the
            // squared mean, keeps its precision over 200000 terms.
            squares += static_cast<double>(outcome) * outcome;
        }
        const double mean = sum / n;
        const double sd = std::sqrt(squares / n - mean * mean);
        EXPECT_NEAR(mean, means[g], 5.0 * sds[g] / std::sqrt(static_cast<double>(n))) << g;
        EXPECT_NEAR(sd, sds[g], 5.0 * sds[g] / std::sqrt(2.0 * n)) << g;
    }
}

TEST_F(Continuous, TableWithAMissingCellIsRefused) {
    std::unique_ptr<ContinuousModel> model = Model("CONTINUOUS INDEX m.txt 1 1 1");
    // The Aa line is missing, so Load ends the run naming each cell the table leaves out. A
    // leading PENTABLE line is accepted.
    const std::string path = Write("means.txt", std::string("PENTABLE\nGRAND_MEAN 10 2\n") + kFreqs + "AA 9 1\naa 11 1\n");
    EXPECT_EXIT(StdoutToStderr([&] { model->Load(path.c_str()); }), testing::ExitedWithCode(1),
                "Problems were encountered attempting to load the model file: [^\n]*means\\.txt\\.\n"
                "Please check that it is complete and ordered properly\\.\n"
                "The mean table gives no mean and standard deviation for the cells: Aa\n$");

    std::unique_ptr<ContinuousModel> two = Model("CONTINUOUS INDEX m.txt 1 1 1 1 2");
    // Two loci give nine cells, ordered by the A genotype first and then B. The table stops after
    // aaBB, so aaBb and aabb are listed as missing, in cell order.
    const std::string twoPath = Write("two.txt", "PENTABLE\nFREQ A 0.7\nFREQ a 0.3\nFREQ B 0.6\nFREQ b 0.4\n"
                                                 "AABB 1 1\nAABb 1 1\nAAbb 1 1\nAaBB 1 1\nAaBb 1 1\nAabb 1 1\n"
                                                 "aaBB 1 1\n");
    EXPECT_EXIT(StdoutToStderr([&] { two->Load(twoPath.c_str()); }), testing::ExitedWithCode(1),
                "for the cells: aaBb aabb\n$");
}

TEST_F(Continuous, TableFailures) {
    const std::string problems = "Problems were encountered attempting to load the model file: ";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Only PENTABLE, FREQ_THRESHOLD, FREQ and cell lines count.
        {"grand and bounds do not count", "GRAND_MEAN 10 2\nMIN_THRESHOLD 1\nMAX_THRESHOLD 20\nFREQ A 0.7\nAA 9 1\n"
                                          "Aa 10 1\n",
         problems},
        {"grand mean without sd", std::string("GRAND_MEAN 10\n") + kFreqs,
         "Invalid line 1 of the mean table [^\n]*means\\.txt: GRAND_MEAN 10\n"},
        {"grand mean not a number", std::string("GRAND_MEAN 10 2x\n"), "Invalid line 1 of the mean table"},
        {"bound not a number", std::string(kFreqs) + "MAX_THRESHOLD high\n",
         "Invalid line 3 of the mean table [^\n]*: MAX_THRESHOLD high\nCorrect syntax: \n\tMAX_THRESHOLD value\n"},
        {"cell without sd", std::string(kFreqs) + "AA 9\n", "Invalid line 3 of the mean table [^\n]*: AA 9\n"},
        {"cell mean nan", std::string(kFreqs) + "AA nan 1\n", "Invalid line 3 of the mean table"},
        {"threshold 0", "FREQ_THRESHOLD 0\n", "Invalid value for FREQ_THRESH: FREQ_THRESHOLD 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ContinuousModel> model = Model("CONTINUOUS INDEX m.txt 1 1 1");
        const std::string path = Write("means.txt", c.text);
        // Each case gets a fresh model and a rewritten means.txt, and the pattern needs to match
        // only part of the output.
        EXPECT_EXIT(StdoutToStderr([&] { model->Load(path.c_str()); }), testing::ExitedWithCode(1), c.message);
    }

    // Missing FREQ letters: the mean-table wording, then the exception.
    std::unique_ptr<ContinuousModel> model = Model("CONTINUOUS INDEX m.txt 1 1 1");
    // Only FREQ A is given, so a has no frequency. Load prints its explanation to stdout and
    // throws General rather than ending the run.
    const std::string path = Write("means.txt", "FREQ A 0.7\nFREQ_THRESHOLD 0.1\nAA 9 1\nAa 10 1\naa 11 1\n");
    testing::internal::CaptureStdout();
    EXPECT_THROW(model->Load(path.c_str()), Utility::Exception::General);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("As of corvanta 2.0.4, all mean tables require the frequencies of each allele in letter "
                          "format:\n\tFor instance\n\t\tFREQ A 0.8\n"),
              std::string::npos)
        << output;
}

TEST_F(Continuous, ModelConfigurationLine) {
    std::unique_ptr<ContinuousModel> model = Model("CONTINUOUS LABEL m.txt 1.5 rs1 rs2");
    std::string line;
    const std::string output = Capture([&] { line = model->GetModelConfiguration(); });
    // The rebuilt line quotes the file name and ends each word with a space, the last one
    // included. The same line is printed after "Model: ".
    EXPECT_EQ(line, "DEFINE_MODEL CONTINUOUS LABEL \"m.txt\" 1.5 rs1 rs2 ");
    EXPECT_EQ(output, "Model: " + line + "\n");
}

} // namespace
