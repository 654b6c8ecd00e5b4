#include "search/GAModel.h"
#include "search/Talvik.h"

#include "models/model_pools.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using Simulation::StatusModel::DiseaseLocus;
using Simulation::StatusModel::GAModel;
using Simulation::StatusModel::PenFileModel;
using TestSupport::Capture;
using TestSupport::ReadFile;
using TestSupport::StdoutToStderr;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The search state the fitness rule reads, as one record.
struct Targets {
    double tableVar, targetPen, margVar;
    int margWeight;
    double herit;
    int heritWeight;
    double odds, oddsWeight;
    bool calcHerit, calcOdds;
};

void SetTargets(const Targets& t) {
    Talvik::TABLE_VAR_THRESHOLD = t.tableVar;
    Talvik::TARGET_PEN = t.targetPen;
    Talvik::MARGINS_VAR_THRESHOLD = t.margVar;
    Talvik::MARGIN_WEIGHT = t.margWeight;
    Talvik::HERITABILITY_THRESHOLD = t.herit;
    Talvik::HERIT_WEIGHT = t.heritWeight;
    Talvik::ODDS_TARGET = t.odds;
    Talvik::ODDS_WEIGHT = t.oddsWeight;
    Talvik::CALCHERIT = t.calcHerit;
    Talvik::CALCODDS = t.calcOdds;
}

TEST(SearchFitness, PenaltiesOfMissedTargets) {
    const Targets none{0, 0, 0.01, 1, 0, 1, 0, 0, false, false};
    struct Case {
        const char* what;
        Targets targets;
        double tableVar, mean, margVar, herit, odds;
        double fitness;
    } cases[] = {
        {"all met", none, 0.2, 0.1, 0.005, 0.1, 3, 1.0},
        {"table variance below its threshold", {0.1, 0, 0.01, 1, 0, 1, 0, 0, false, false}, 0.04, 0, 0, 0, 0, 0.94},
        {"table variance at its threshold", {0.1, 0, 0.01, 1, 0, 1, 0, 0, false, false}, 0.1, 0, 0, 0, 0, 1.0},
        {"mean within 0.003", {0, 0.1, 0.01, 1, 0, 1, 0, 0, false, false}, 0, 0.102, 0, 0, 0, 1.0},
        {"mean 0.01 off", {0, 0.1, 0.01, 1, 0, 1, 0, 0, false, false}, 0, 0.11, 0, 0, 0, 0.99},
        {"marginal variance 0.001 over, weight 5", {0, 0, 0.01, 5, 0, 1, 0, 0, false, false}, 0, 0, 0.011, 0, 0,
         0.995},
        {"marginal variance at its threshold", {0, 0, 0.01, 5, 0, 1, 0, 0, false, false}, 0, 0, 0.01, 0, 0, 1.0},
        {"heritability 0.01 off, weight 5", {0, 0, 0.01, 1, 0.05, 5, 0, 0, true, false}, 0, 0, 0, 0.06, 0, 0.95},
        {"heritability within 0.002", {0, 0, 0.01, 1, 0.05, 5, 0, 0, true, false}, 0, 0, 0, 0.0515, 0, 1.0},
        {"heritability not counted", {0, 0, 0.01, 1, 0.05, 5, 0, 0, false, false}, 0, 0, 0, 0.5, 0, 1.0},
        {"odds within 0.05", {0, 0, 0.01, 1, 0, 1, 2, 5, false, true}, 0, 0, 0, 0, 2.04, 1.0},
        {"odds 0.1 off, weight 5", {0, 0, 0.01, 1, 0, 1, 2, 5, false, true}, 0, 0, 0, 0, 2.1, 0.5},
        {"heritability not a number", {0, 0, 0.01, 1, 0.05, 5, 0, 0, true, false}, 0, 0, 0, NaN, 0, -1.0},
        {"NaN mean drops out", {0, 0.1, 0.01, 1, 0, 1, 0, 0, false, false}, 0, NaN, 0, 0, 0, 1.0},
        {"NaN marginal variance drops out", none, 0, 0, NaN, 0, 0, 1.0},
        {"NaN odds drop out", {0, 0, 0.01, 1, 0, 1, 2, 5, false, true}, 0, 0, 0, 0, NaN, 1.0},
        {"every term", {0.1, 0.1, 0.01, 5, 0.05, 5, 2, 5, true, true}, 0.04, 0.11, 0.011, 0.06, 2.1, 0.375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTargets(c.targets);
        EXPECT_NEAR(Talvik::calc_fitness(c.tableVar, c.mean, c.margVar, c.herit, c.odds), c.fitness, 1e-12);
    }
    Talvik::CALCHERIT = false;
    Talvik::CALCODDS = false;
}

TEST(SearchFitness, BestScoresThatAreNotSaved) {
    const struct {
        float score;
        bool rejected;
    } cases[] = {{1.0f, false},
                 {0.5f, false},
                 {-1.0f, false},
                 {std::nextafter(1.0f, 2.0f), true},
                 {2.0f, true},
                 {std::numeric_limits<float>::infinity(), true},
                 {std::numeric_limits<float>::quiet_NaN(), true}};
    for (const auto& c : cases)
        EXPECT_EQ(Talvik::RejectsBestScore(c.score), c.rejected) << c.score;
}

Talvik::Genome MakeGenome(const std::vector<float>& cells) {
    GAAlleleSet<float> alleles(0.0f, 1.001f, 0.001f);
    Talvik::Genome genome(static_cast<unsigned>(cells.size()), alleles);
    for (unsigned i = 0; i < cells.size(); ++i)
        genome.gene(i, cells[i]);
    return genome;
}

TEST(SearchOutputs, LabelsInCellOrder) {
    std::vector<std::string> two, three;
    Talvik::CreateLabels(2, two);
    EXPECT_EQ(two, (std::vector<std::string>{"AABB", "AABb", "AAbb", "AaBB", "AaBb", "Aabb", "aaBB", "aaBb", "aabb"}));
    Talvik::CreateLabels(3, three);
    ASSERT_EQ(three.size(), 27u);
    EXPECT_EQ(three.front(), "AABBCC");
    EXPECT_EQ(three[5], "AABbcc");
    EXPECT_EQ(three.back(), "aabbcc");
}

TEST(SearchOutputs, CellFormatAndStreamLeftAsItSays) {
    const Talvik::Genome genome = MakeGenome({0.0f, 0.001f, 0.005f, 0.05f, 0.5f, 1.0f, 1.001f, 0.123f, 0.09f});
    Talvik::Genome g = genome;
    std::vector<std::string> labels;
    Talvik::CreateLabels(2, labels);
    std::ostringstream out;
    out << std::fixed << std::setprecision(2);
    Talvik::AddModelToBest(out, g, 2, labels);
    EXPECT_EQ(out.str(), "AABB 0.000\nAABb 0.001\nAAbb 0.005\nAaBB 0.050\nAaBb 0.500\nAabb 1.000\naaBB 1.000\n"
                         "aaBb 0.123\naabb 0.090\n\n");
    EXPECT_EQ(out.precision(), 2);
    EXPECT_TRUE(out.flags() & std::ios::left);
    EXPECT_TRUE(out.flags() & std::ios::showpoint);
    EXPECT_FALSE(out.flags() & std::ios::fixed);
}

TEST(SearchOutputs, GoldenTableFile) {
    TestSupport::ScratchDir dir("search-golden");
    Talvik::Genome genome = MakeGenome({0.1f, 0.05f, 0.0f});
    std::vector<std::string> labels;
    Talvik::CreateLabels(1, labels);
    std::vector<DiseaseLocus> loci{DiseaseLocus("rs5", 0, 4, 0.3f)};
    loci[0].freq2 = 0.7f;
    const std::string name = Talvik::CreateModelFile(dir.Path() + "/m", 1, genome, labels, 1, loci);
    EXPECT_EQ(name, dir.Path() + "/m.1.tmod");
    EXPECT_EQ(ReadFile(name), "# specify which loci are disease loci\n"
                              "DISEASELOCI # This penetrance table was generated by talVIK.\n"
                              "FREQ_THRESHOLD 0.00001\n"
                              "\n"
                              "# Locus 0, rs5\n"
                              "FREQ A 0.300000\n"
                              "FREQ a 0.700000\n"
                              "\n\n"
                              "PENTABLE\n"
                              "AA 0.100\n"
                              "Aa 0.050\n"
                              "aa 0.000\n"
                              "\n");
    // A table that cannot be written gives no name.
    EXPECT_EQ(Talvik::CreateModelFile(dir.Path() + "/missing/m", 1, genome, labels, 1, loci), "");
}

// The text handed back is the file's, byte for byte; a table that could not
// be written hands back nothing.
TEST(SearchOutputs, TableFileTextIsWhatWasWritten) {
    TestSupport::ScratchDir dir("search-text");
    Talvik::Genome genome = MakeGenome({0.1f, 0.05f, 0.0f, 0.999f, 1.001f, 0.5f, 0.25f, 0.125f, 0.0625f});
    std::vector<std::string> labels;
    Talvik::CreateLabels(2, labels);
    std::vector<DiseaseLocus> loci{DiseaseLocus("rs5", 0, 4, 0.3f), DiseaseLocus("rs6", 0, 5, 0.45f)};
    loci[0].freq2 = 0.7f;
    loci[1].freq2 = 0.55f;
    std::string text = "stale";
    const std::string name = Talvik::CreateModelFile(dir.Path() + "/m", 2, genome, labels, 1, loci, &text);
    ASSERT_EQ(name, dir.Path() + "/m.1.tmod");
    EXPECT_EQ(text, ReadFile(name));

    text = "stale";
    EXPECT_EQ(Talvik::CreateModelFile(dir.Path() + "/missing/m", 2, genome, labels, 1, loci, &text), "");
    EXPECT_EQ(text, "stale");
}

TEST(SearchOutputs, GoldenScoreSummary) {
    // One locus at 0.5/0.5 with the table 0.1, 0.05, 0: the marginals are
    // the cells, both variances 0.0025 and the mean penetrance 0.05.
    Talvik::lociCount = 1;
    Talvik::geno_freqs = {{0.25, 0.5, 0.25}};
    Talvik::construct_trees(Talvik::locus_trees, 1);
    std::vector<double> list(3);
    Talvik::set_genotype_freqs(1, 3, Talvik::geno_freqs, list.data());
    Talvik::GENO_FREQUENCY_LIST = list.data();
    Talvik::sub_tree_table subTrees;
    Talvik::createTrees(subTrees, 1, Talvik::locus_trees);
    Talvik::Genome genome = MakeGenome({0.1f, 0.05f, 0.0f});
    std::vector<std::string> labels;
    Talvik::CreateLabels(1, labels);

    Talvik::SimPreferences prefs;
    prefs.sub_models = true;   // with fewer than three loci: no sub-model rows
    std::ostringstream out;
    Talvik::AddModelToBest(out, genome, 1, labels);
    Talvik::summarize_scores(genome, out, prefs, subTrees);
    EXPECT_EQ(out.str(), "AA 0.100\nAa 0.050\naa 0.000\n\n"
                         "Model          MarginalVar    \n" +
                             std::string(87, '-') + "\nA              0.002500       \n\n\n");

    Talvik::release_sub_trees(subTrees);
    for (auto& t : Talvik::locus_trees)
        Talvik::clear_tree(t);
    Talvik::locus_trees.clear();
    Talvik::GENO_FREQUENCY_LIST = nullptr;
}

// A preferences file for a short search over the given text's settings.
std::string Preferences(TestSupport::ScratchDir& dir, const std::string& name, const std::string& extra) {
    return dir.Write(name, "GEN 20\nPOPSIZE 20\nDEMES 2\nUPDATE 10\nMARGVAR 0.5\nHERIT 0.05\nHERITWEIGHT 5\n"
                           "PENTARGET 0.1\n" + extra);
}

std::vector<DiseaseLocus> TwoLoci() {
    std::vector<DiseaseLocus> loci{DiseaseLocus("rs1", 0, 0, 0.7f), DiseaseLocus("rs2", 0, 1, 0.6f)};
    loci[0].freq2 = 0.3f;
    loci[1].freq2 = 0.4f;
    return loci;
}

std::string TableLines(const std::string& file) {
    const std::string text = ReadFile(file);
    return text.substr(text.find("PENTABLE"));
}

class SearchWithPools : public TestModels::ModelPools {};

TEST_F(SearchWithPools, FixedSeedGivesTheSameTableAndReportsIt) {
    TestSupport::ScratchDir dir("search-run");
    const std::string prefs = Preferences(dir, "p.txt", "VERBOSE ON\nSUBMODELS ON\n");
    std::vector<DiseaseLocus> loci = TwoLoci();
    const std::string a = dir.Path() + "/a", b = dir.Path() + "/b";
    float first = 0, second = 0;
    const std::ios::fmtflags flags = std::cout.flags();
    const std::streamsize precision = std::cout.precision();
    const std::string output = Capture([&] {
        first = Talvik::run_talvik(prefs.c_str(), a.c_str(), loci, 77, true);
        second = Talvik::run_talvik(prefs.c_str(), b.c_str(), loci, 77, true);
    });
    // The search leaves standard output's number format as it found it.
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.precision(), precision);

    EXPECT_GT(first, 0.0f);
    EXPECT_LE(first, 1.0f);
    EXPECT_EQ(first, second);
    EXPECT_EQ(TableLines(a + ".1.tmod"), TableLines(b + ".1.tmod"));
    EXPECT_NE(output.find("Genotype Frequencies: \n"), std::string::npos);
    EXPECT_NE(output.find("  0.490000   0.420000   0.090000\n"), std::string::npos) << output;
    EXPECT_NE(output.find("      [0]"), std::string::npos);
    EXPECT_NE(output.find("Output files: " + a + ".out " + a + ".datasim " + a + ".tmod\n\n"), std::string::npos);

    // The score report: heading, cells, marginals, the summary heading, the
    // 87-dash rule and the row of both loci whose fitness is the result.
    const std::string report = ReadFile(a + ".out");
    const std::string head = std::string(35, '-') + "\nModel #1\n" + std::string(35, '-') + "\nAABB ";
    ASSERT_EQ(report.compare(0, head.size(), head), 0) << report;
    EXPECT_NE(report.find("Marginals = "), std::string::npos);
    EXPECT_NE(report.find("Model          MarginalVar    TableVar    Heritability  MarginAvg   Odds Ratio  Fitness   \n" +
                          std::string(87, '-') + "\nA B            "),
              std::string::npos)
        << report;
    std::istringstream row(report.substr(report.find("\nA B ") + 5));
    double margVar, tableVar, herit, mean, odds, fitness;
    row >> margVar >> tableVar >> herit >> mean >> odds >> fitness;
    EXPECT_NEAR(fitness, first, 1e-6);

    // The table read back through the penetrance-file model scores the same.
    PenFileModel model;
    std::istringstream definition("INDEX " + a + ".1.tmod 1 1 1 2");
    Capture([&] {
        ASSERT_TRUE(model.Init(definition, pools.get()));
        model.Refresh(pools.get());
        model.Load((a + ".1.tmod").c_str());
    });
    ASSERT_EQ(model.GetCellCount(), 9u);
    std::vector<float> cells;
    for (unsigned i = 0; i < 9; ++i)
        cells.push_back(static_cast<float>(model.GetPenetrance(i)));
    Talvik::Genome readBack = MakeGenome(cells);
    Talvik::construct_trees(Talvik::locus_trees, 2);
    std::vector<double> list(9);
    Talvik::set_genotype_freqs(2, 3, Talvik::geno_freqs, list.data());
    Talvik::GENO_FREQUENCY_LIST = list.data();
    EXPECT_NEAR(Talvik::Objective(readBack), fitness, 1e-5);
    for (auto& t : Talvik::locus_trees)
        Talvik::clear_tree(t);
    Talvik::locus_trees.clear();
    Talvik::GENO_FREQUENCY_LIST = nullptr;
}

// Seed 0 repeats like every other. GAlib takes it for "a seed from the
// clock" while nothing has seeded it in the process (the first search of
// `-s 0`): such a search stands in SeedZeroStandIn. After another search it
// goes on from where that one left the generator (the search after seed
// 4294967295), so the same searches in the same order repeat it too.
TEST_F(SearchWithPools, SeedZeroRepeats) {
    TestSupport::ScratchDir dir("search-seed-zero");
    const std::string prefs = Preferences(dir, "p.txt", "");
    std::vector<DiseaseLocus> loci = TwoLoci();
    const auto table = [&](int seed, const std::string& name) {
        std::string text;
        const std::string base = dir.Path() + "/" + name;
        Capture([&] { Talvik::run_talvik(prefs.c_str(), base.c_str(), loci, seed, true, &text); });
        return text;
    };

    // A process of its own, whose GAlib nothing has seeded yet.
    const std::string style = testing::FLAGS_gtest_death_test_style;
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            const std::string first = table(0, "first");
            std::exit(!first.empty() && first == table(static_cast<int>(Talvik::SeedZeroStandIn), "standin") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    testing::FLAGS_gtest_death_test_style = style;

    const std::string after5 = (table(5, "a"), table(0, "b"));
    EXPECT_FALSE(after5.empty());
    EXPECT_EQ((table(5, "c"), table(0, "d")), after5);
    EXPECT_NE(after5, table(5, "e"));
}

TEST(Search, RefusalsReturnZero) {
    TestSupport::ScratchDir dir("search-refusals");
    const std::string prefs = Preferences(dir, "p.txt", "");
    std::vector<DiseaseLocus> none, loci = TwoLoci();
    const std::string base = dir.Path() + "/r";
    std::string output;

    // A preferences file that does not exist: nothing written.
    testing::internal::CaptureStderr();
    const std::string missing = dir.Path() + "/nothing.txt";
    output = Capture([&] { EXPECT_EQ(Talvik::run_talvik(missing.c_str(), base.c_str(), loci, 5, true), 0.0f); });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Attempting to read model configuration file: " + missing), std::string::npos);
    EXPECT_NE(errors.find(":  cannot open!"), std::string::npos) << errors;
    EXPECT_EQ(ReadFile(base + ".out"), "");

    // No model loci.
    output = Capture([&] { EXPECT_EQ(Talvik::run_talvik(prefs.c_str(), base.c_str(), none, 5, true), 0.0f); });
    EXPECT_NE(output.find("has no disease loci"), std::string::npos) << output;

    // Search sizes beyond their limits, alone or with the loci: refused
    // before GAlib is asked for anything.
    std::vector<DiseaseLocus> six;
    for (unsigned i = 0; i < 6; ++i)
        six.push_back(TwoLoci()[i % 2]);
    const struct {
        std::string prefs;
        std::vector<DiseaseLocus>* loci;
        std::string message;
    } sizes[] = {
        {dir.Write("huge.txt", "POPSIZE 4294967295\n"), &loci, "POPSIZE 4294967295 is above its limit of 10000\n\n"},
        {dir.Write("wide.txt", "POPSIZE 10000\nDEMES 100\nGEN 10\n"), &six,
         "POPSIZE x DEMES = 10000 x 100 tables of 729 cells each hold more than 134217728 cells, the limit; ask for "
         "fewer tables or fewer loci\n\n"},
    };
    for (const auto& c : sizes) {
        testing::internal::CaptureStderr();
        Capture([&] { EXPECT_EQ(Talvik::run_talvik(c.prefs.c_str(), base.c_str(), *c.loci, 5, true), 0.0f); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }

    // A table file that cannot be written is a failed search.
    const std::string unwritable = dir.Path() + "/no/such/dir/r";
    output = Capture([&] { EXPECT_EQ(Talvik::run_talvik(prefs.c_str(), unwritable.c_str(), loci, 5, true), 0.0f); });
    EXPECT_NE(output.find("could not be written"), std::string::npos) << output;
}

// A search hands back the text of the table file it wrote (the table the
// TALVIK model takes), and nothing when it wrote none.
TEST(Search, HandsBackTheTextOfTheTableFileItWrote) {
    TestSupport::ScratchDir dir("search-table-text");
    std::vector<DiseaseLocus> loci = TwoLoci();
    const std::string base = dir.Path() + "/t";
    const std::string one = Preferences(dir, "one.txt", "");
    std::string text = "stale";
    float score = 0.0f;
    Capture([&] { score = Talvik::run_talvik(one.c_str(), base.c_str(), loci, 9, true, &text); });
    EXPECT_GT(score, 0.0f);
    ASSERT_NE(text.find("PENTABLE\nAABB "), std::string::npos) << text;
    EXPECT_EQ(text, ReadFile(base + ".1.tmod"));

    const struct {
        const char* what;
        std::string prefs, base;
    } failed[] = {
        {"preferences not there", dir.Path() + "/nothing.txt", base},
        {"table not writable", one, dir.Path() + "/no/such/dir/t"},
    };
    for (const auto& c : failed) {
        SCOPED_TRACE(c.what);
        text = "stale";
        testing::internal::CaptureStderr();
        Capture([&] { EXPECT_EQ(Talvik::run_talvik(c.prefs.c_str(), c.base.c_str(), loci, 9, true, &text), 0.0f); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, "");
    }
}

TEST(Search, EachSearchCountsOnlyItsOwnTargets) {
    TestSupport::ScratchDir dir("search-targets");
    std::vector<DiseaseLocus> loci = TwoLoci();
    const std::string withHerit = Preferences(dir, "h.txt", "ODDSRATIO 2\n");
    const std::string without = dir.Write("n.txt", "GEN 2\nPOPSIZE 10\nDEMES 1\nMARGVAR 0.5\n");
    const std::string base = dir.Path() + "/t";
    Capture([&] { Talvik::run_talvik(withHerit.c_str(), base.c_str(), loci, 3, true); });
    EXPECT_TRUE(Talvik::CALCHERIT);
    EXPECT_TRUE(Talvik::CALCODDS);
    Capture([&] { Talvik::run_talvik(without.c_str(), base.c_str(), loci, 3, true); });
    EXPECT_FALSE(Talvik::CALCHERIT);
    EXPECT_FALSE(Talvik::CALCODDS);
}

// GAlib makes a deme GA with ten demes; a search with fewer or more demes
// draws the same tables from a seed as it always did, and a search with more
// leaves nothing allocated behind (the leak checker of a sanitizer build
// fails the test binary otherwise).
TEST(Search, DemeCountsAroundGAlibsTenKeepTheSeedsTables) {
    TestSupport::ScratchDir dir("search-demes");
    std::vector<DiseaseLocus> loci = TwoLoci();
    const struct {
        unsigned demes;
        std::uint64_t evaluations;
        std::string table;
    } cases[] = {
        {9, 2303u,
         "PENTABLE\nAABB 0.306\nAABb 0.181\nAAbb 0.224\nAaBB 0.247\nAaBb 0.169\nAabb 0.148\naaBB 0.540\naaBb "
         "0.138\naabb 0.607\n\n"},
        {11, 2799u,
         "PENTABLE\nAABB 0.293\nAABb 0.198\nAAbb 0.379\nAaBB 0.319\nAaBb 0.117\nAabb 0.375\naaBB 0.362\naaBb "
         "0.099\naabb 0.180\n\n"},
        {24, 6145u,
         "PENTABLE\nAABB 0.235\nAABb 0.286\nAAbb 0.004\nAaBB 0.217\nAaBb 0.162\nAabb 0.341\naaBB 0.141\naaBb "
         "0.045\naabb 0.384\n\n"},
    };
    for (const auto& c : cases) {
        const std::string name = "d" + std::to_string(c.demes);
        const std::string prefs = dir.Write(name + ".txt", "GEN 10\nPOPSIZE 30\nDEMES " + std::to_string(c.demes) +
                                                               "\nUPDATE 10\nMARGVAR 0.5\nHERIT 0.05\nHERITWEIGHT 5\n"
                                                               "PENTARGET 0.1\n");
        const std::string base = dir.Path() + "/" + name;
        float score = 0.0f;
        Capture([&] { score = Talvik::run_talvik(prefs.c_str(), base.c_str(), loci, 77, true); });
        EXPECT_GT(score, 0.0f) << c.demes;
        EXPECT_EQ(Talvik::evaluations, c.evaluations) << c.demes;
        EXPECT_EQ(TableLines(base + ".1.tmod"), c.table) << c.demes;
    }
}

// ---- the status model

class GAModelLoad : public TestModels::ModelPools {
protected:
    void SetUp() override {
        ModelPools::SetUp();
        saved = {GAModel::doRunGA, GAModel::tries, GAModel::fitnessThreshold, GAModel::seed, GAModel::searchRun};
        scripted.clear();
        calls.clear();
    }
    void TearDown() override {
        GAModel::doRunGA = saved.doRunGA;
        GAModel::tries = saved.tries;
        GAModel::fitnessThreshold = saved.threshold;
        GAModel::seed = saved.seed;
        GAModel::searchRun = saved.run;
        ModelPools::TearDown();
    }

    std::unique_ptr<GAModel> Make(const std::string& prefs, const std::string& loci = "INDEX @ 1 1 1 2") {
        std::unique_ptr<GAModel> model(new GAModel());
        std::string text = loci;
        text.replace(text.find('@'), 1, prefs);
        std::istringstream definition(text);
        bool ok = false;
        Capture([&] { ok = model->Init(definition, pools.get()); });
        EXPECT_TRUE(ok);
        model->Refresh(pools.get());
        return model;
    }

    // A run that writes a one-cell-per-genotype table of the given fitness
    // (0 writes nothing).
    static float Scripted(const char*, const char* outBase, std::vector<DiseaseLocus>& loci, int seed, bool,
                          std::string* tableText) {
        calls.push_back({outBase, seed});
        const float fitness = scripted.at(calls.size() - 1);
        if (fitness != 0.0f) {
            Talvik::Genome genome = MakeGenome(std::vector<float>(9, static_cast<float>(calls.size()) / 10.0f));
            std::vector<std::string> labels;
            Talvik::CreateLabels(2, labels);
            Talvik::CreateModelFile(outBase, 2, genome, labels, 1, loci, tableText);
        }
        return fitness;
    }

    struct Saved {
        bool doRunGA;
        unsigned tries;
        float threshold;
        unsigned seed;
        GAModel::SearchRun run;
    } saved{};
    static inline std::vector<float> scripted;
    static inline std::vector<std::pair<std::string, int>> calls;
};

TEST_F(GAModelLoad, PicksTheBestRun) {
    struct Case {
        unsigned tries;
        float threshold;
        std::vector<float> fitness;
        size_t runs;
        int tableRun;   // the run whose table is read
        bool belowOne;
    } cases[] = {
        {5, 0.95f, {0.80f, 0.97f}, 2, 2, true},
        {5, 0.95f, {1.0f}, 1, 1, false},
        {3, 0.95f, {0.9f, 0.7f, 0.8f}, 3, 1, true},
        {3, 0.95f, {0.5f, 0.5f, 0.5f}, 3, 1, true},
        // A run below 0 is only worse: the best positive run's table is read.
        {3, 0.95f, {-0.5f, 0.6f, -0.1f}, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fitness.size());
        scripted = c.fitness;
        calls.clear();
        GAModel::tries = c.tries;
        GAModel::fitnessThreshold = c.threshold;
        GAModel::seed = 100;
        GAModel::searchRun = &Scripted;
        const std::string prefs = dir + "/prefs.txt";
        std::unique_ptr<GAModel> model = Make(prefs);
        const std::string output = Capture([&] { model->Load(); });
        ASSERT_EQ(calls.size(), c.runs) << output;
        for (size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].first, prefs + "." + std::to_string(k + 1));
            EXPECT_EQ(calls[k].second, 100 + static_cast<int>(k));
            EXPECT_NE(output.find(".1.tmod) -- Seed: " + std::to_string(100 + k) + "\n"), std::string::npos);
        }
        EXPECT_EQ(output.find("below 1.0") != std::string::npos, c.belowOne) << output;
        EXPECT_EQ(model->GetFilename(), prefs + "." + std::to_string(c.tableRun) + ".1.tmod");
        EXPECT_NEAR(model->GetPenetrance(4), c.tableRun / 10.0, 1e-6);
        model.reset();
    }
}

// A failed run (fitness exactly 0) ends the search at once: its two lines
// after the lines of the runs before it, no further run, no "Fitness -"
// line of its own, no table read, status 1. Every later run would read the
// same preferences.
TEST_F(GAModelLoad, AFailedRunEndsTheSearchAtOnce) {
    GAModel::searchRun = &Scripted;
    GAModel::seed = 100;
    GAModel::tries = 3;
    GAModel::fitnessThreshold = 0.95f;
    const std::string prefs = dir + "/prefs.txt";
    const std::string failed = "!! There was a serious problem when trying to load your model configuration file: " +
                               prefs + "\nPlease verify that the file exists and is has no errors and try again\\.\n$";
    struct Case {
        std::vector<float> fitness;
        std::string before;   // what the runs before the failed one print last
    } cases[] = {
        {{0.0f, 0.9f, 0.9f}, "or the first to exceed 0\\.95\n"},
        {{0.6f, 0.0f, 0.9f}, "\tFitness - 0\\.600000 \\([^\n]*prefs\\.txt\\.1\\.1\\.tmod\\) -- Seed: 100\n"},
    };
    for (const Case& c : cases) {
        scripted = c.fitness;
        std::unique_ptr<GAModel> model = Make(prefs);
        EXPECT_EXIT(StdoutToStderr([&] { model->Load(); }), testing::ExitedWithCode(1), c.before + failed);
    }

    // A real search over preferences that cannot be read: one run only.
    GAModel::searchRun = &Talvik::run_talvik;
    std::unique_ptr<GAModel> zero = Make("/dev/zero");
    EXPECT_EXIT(StdoutToStderr([&] { zero->Load(); }), testing::ExitedWithCode(1),
                "^Searching for a suitable penetrance table\\. \n[^\n]*\nAttempting to read model configuration file: "
                "/dev/zero\n/dev/zero is not a regular file \\(it is a character device\\): input files must be "
                "regular files\\.\n\n!! There was a serious problem when trying to load your model "
                "configuration file: /dev/zero\nPlease verify[^\n]*\n$");
}

// Seeds are 32-bit: the run after seed 4294967295 is seed 0, which the
// search repeats like any other.
TEST_F(GAModelLoad, SeedsWrapAtThirtyTwoBits) {
    GAModel::searchRun = &Scripted;
    GAModel::seed = 4294967295u;
    GAModel::tries = 2;
    GAModel::fitnessThreshold = 0.95f;
    scripted = {0.5f, 0.6f};
    std::unique_ptr<GAModel> model = Make(dir + "/prefs.txt");
    const std::string output = Capture([&] { model->Load(); });
    ASSERT_EQ(calls.size(), 2u) << output;
    EXPECT_EQ(static_cast<unsigned>(calls[0].second), 4294967295u);
    EXPECT_EQ(calls[1].second, 0);
    EXPECT_NE(output.find("prefs.txt.1.1.tmod) -- Seed: 4294967295\n"), std::string::npos) << output;
    EXPECT_NE(output.find("prefs.txt.2.1.tmod) -- Seed: 0\n"), std::string::npos) << output;
}

// With GA_ITERATIONS 0, or a threshold not above the fitness 0 the runs
// start from, no search runs: the refusal says so and names the setting.
TEST_F(GAModelLoad, NoSearchRunNamesTheSettingThatStopsIt) {
    GAModel::searchRun = &Scripted;
    GAModel::seed = 1;
    struct Case {
        unsigned tries;
        float threshold;
        const char* says;
    } cases[] = {
        {0, 0.95f, "GA_ITERATIONS is 0, so no search is run and there is no table: no statuses can be drawn\\. "
                   "Set GA_ITERATIONS to 1 or more\\."},
        {5, 0.0f, "GA_FITNESS_THRESHOLD is 0, not above the fitness 0 that the searches start from, so none is run"},
        {5, -0.5f, "GA_FITNESS_THRESHOLD is -0\\.5, not above the fitness 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        GAModel::tries = c.tries;
        GAModel::fitnessThreshold = c.threshold;
        std::unique_ptr<GAModel> model = Make(dir + "/prefs.txt");
        EXPECT_EXIT(StdoutToStderr([&] { model->Load(); }), testing::ExitedWithCode(1),
                    "^Searching for a suitable penetrance table\\. \n[^\n]*\nNo penetrance-table search ran for "
                    "the TALVIK model [^\n]*prefs\\.txt: " + std::string(c.says));
    }
}

TEST_F(GAModelLoad, NoTableRefusesToDrawStatuses) {
    GAModel::searchRun = &Scripted;
    GAModel::seed = 1;
    scripted = {-0.25f, -0.5f};
    GAModel::tries = 2;
    std::unique_ptr<GAModel> model = Make(dir + "/prefs.txt");
    EXPECT_EXIT(model->Load(), testing::ExitedWithCode(1), "");
    GAModel::doRunGA = false;
    EXPECT_EXIT(model->Load(), testing::ExitedWithCode(1), "");
}

// A best run that hands back no table (it wrote none) leaves the model
// without one: the file of that name, if any, is another run's.
TEST_F(GAModelLoad, ABestRunWithoutItsTableRefusesToDrawStatuses) {
    GAModel::searchRun = [](const char*, const char*, std::vector<DiseaseLocus>&, int, bool, std::string*) {
        return 0.5f;
    };
    GAModel::tries = 1;
    GAModel::seed = 1;
    const std::string prefs = dir + "/prefs.txt";
    Write("prefs.txt.1.1.tmod", "FREQ A 0.7\nFREQ a 0.3\nFREQ B 0.6\nFREQ b 0.4\nAABB 0.1\n");
    std::unique_ptr<GAModel> model = Make(prefs);
    EXPECT_EXIT(StdoutToStderr([&] { model->Load(); }), testing::ExitedWithCode(1),
                "wrote no table [^\n]*prefs\\.txt\\.1\\.1\\.tmod: no statuses can be drawn\\.\n$");
}

TEST_F(GAModelLoad, DescribesItself) {
    std::unique_ptr<GAModel> model = Make("p.txt", "LABEL @ rs1 rs2");
    EXPECT_EQ(model->Details(), "Talvik Model p.txt");
    EXPECT_EQ(model->GetModelConfiguration(), "DEFINE_MODEL TALVIK LABEL \"p.txt\" rs1 rs2 ");
    std::ostringstream html;
    std::vector<Simulation::Locus*> none;
    model->GenerateDetailedReport(html, none);
    EXPECT_EQ(html.str().rfind("<P><H3>TALVIK Based Model (TBD):</H3>\n<B>Invalid Locus List Specified</B>", 0), 0u);
}

// The search's table files hold penetrances from 0 to 1: the top value of
// its grid, 1.001, is written as 1.000, which the model reads as 1. A table
// file edited to a value outside 0 to 1 is refused, naming the file and the
// line.
TEST_F(GAModelLoad, TableFilesHoldPenetrancesFromZeroToOne) {
    GAModel::searchRun = [](const char*, const char* outBase, std::vector<DiseaseLocus>& loci, int, bool,
                            std::string* tableText) {
        Talvik::Genome genome = MakeGenome({0.0f, 1.001f, 1.0f, 0.999f, 0.5f, 0.001f, 0.0f, 0.1f, 0.2f});
        std::vector<std::string> labels;
        Talvik::CreateLabels(2, labels);
        Talvik::CreateModelFile(outBase, 2, genome, labels, 1, loci, tableText);
        return 1.0f;
    };
    GAModel::tries = 1;
    GAModel::seed = 1;
    const std::string prefs = dir + "/prefs.txt";
    std::unique_ptr<GAModel> model = Make(prefs);
    Capture([&] { model->Load(); });
    const std::vector<float> expected = {0.0f, 1.0f, 1.0f, 0.999f, 0.5f, 0.001f, 0.0f, 0.1f, 0.2f};
    for (unsigned i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model->GetPenetrance(i), static_cast<double>(expected[i])) << i;

    const std::string table = prefs + ".1.1.tmod";
    const std::string written = ReadFile(table);
    struct Case {
        const char* cell;   // as the search wrote it
        const char* edited;
        std::string value;  // as a pattern
    } cases[] = {
        {"AABb 1.000\n", "AABb 1.001\n", "1\\.001"},
        {"AABb 1.000\n", "AABb 1.0000001\n", "1\\.0000001"},
        {"AABB 0.000\n", "AABB -0.001\n", "-0\\.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited);
        const std::size_t at = written.find(c.cell);
        ASSERT_NE(at, std::string::npos) << written;
        std::string text = written;
        text.replace(at, std::string(c.cell).size(), c.edited);
        Write("prefs.txt.1.1.tmod", text);
        const std::string lineNo = std::to_string(std::count(written.begin(), written.begin() + at, '\n') + 1);
        const std::string cell = std::string(c.edited).substr(0, 4);
        std::unique_ptr<GAModel> edited = Make(prefs);
        EXPECT_EXIT(StdoutToStderr([&] { edited->Load(table.c_str()); }), testing::ExitedWithCode(1),
                    "Penetrance out of range, " + c.value + ", for the cell " + cell + ", line " + lineNo +
                        " of [^\n]*prefs\\.txt\\.1\\.1\\.tmod: " + cell + " " + c.value +
                        "\nA penetrance is a probability: a number from 0 to 1");
    }
}

// What another run of the same preferences file (another replicate, or
// another seed) writes to the shared table file right after this run's
// search wrote it.
struct OtherRun {
    float cell;        // every penetrance of its table
    float freqShift;   // added to allele 1's frequency of its loci
};
OtherRun otherRun{};

// Every run of one preferences file writes its tables under the same names,
// so another run may replace the best search's table file before the model
// takes its table. The model holds the table its own search wrote, still
// under the file's name; the file keeps the last run's table.
TEST_F(GAModelLoad, HoldsItsOwnSearchsTableWhateverTheSharedFileHolds) {
    const OtherRun cases[] = {
        {0.7f, 0.0f},   // same pool, other seed: other penetrances
        {0.3f, 0.1f},   // other pool: other frequencies, refused here
    };
    GAModel::searchRun = [](const char*, const char* outBase, std::vector<DiseaseLocus>& loci, int, bool,
                            std::string* tableText) {
        std::vector<std::string> labels;
        Talvik::CreateLabels(2, labels);
        Talvik::Genome own = MakeGenome({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
        Talvik::CreateModelFile(outBase, 2, own, labels, 1, loci, tableText);
        std::vector<DiseaseLocus> otherLoci = loci;
        for (DiseaseLocus& locus : otherLoci) {
            locus.freq1 += otherRun.freqShift;
            locus.freq2 -= otherRun.freqShift;
        }
        Talvik::Genome other = MakeGenome(std::vector<float>(9, otherRun.cell));
        Talvik::CreateModelFile(outBase, 2, other, labels, 1, otherLoci);
        return 1.0f;
    };
    GAModel::tries = 1;
    GAModel::seed = 1;
    const std::string prefs = dir + "/prefs.txt";
    const std::string table = prefs + ".1.1.tmod";
    for (const OtherRun& c : cases) {
        SCOPED_TRACE(c.freqShift);
        otherRun = c;
        std::unique_ptr<GAModel> model = Make(prefs);
        std::string output;
        EXPECT_NO_THROW(output = Capture([&] { model->Load(); }));
        EXPECT_NE(output.find("\nDisease model in use: " + table + "\n"), std::string::npos) << output;
        EXPECT_EQ(model->GetFilename(), table);
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ(model->GetPenetrance(i), static_cast<double>(static_cast<float>(i + 1) / 10.0f)) << i;
        // The other run's table is what the file holds.
        EXPECT_EQ(ReadFile(table).find("AABB 0.100\n"), std::string::npos);
    }
}

TEST_F(GAModelLoad, RealSearchesLoadTheirTable) {
    const std::string prefs = Write("prefs.txt", "GEN 10\nPOPSIZE 10\nDEMES 2\nUPDATE 5\nMARGVAR 0.5\n");
    // Every table meets these targets at once: the one kept must still be a
    // drawn table, not the GA's untouched template with every cell 0 (which
    // the penetrance-file reader refuses as broken).
    GAModel::tries = 2;
    GAModel::fitnessThreshold = 2.0f;   // never reached: both runs
    GAModel::seed = 40;
    std::unique_ptr<GAModel> model = Make(prefs);
    const std::string output = Capture([&] { model->Load(); });
    EXPECT_NE(output.find("-- Seed: 40\n"), std::string::npos) << output;
    EXPECT_NE(output.find("-- Seed: 41\n"), std::string::npos) << output;
    EXPECT_EQ(model->GetCellCount(), 9u);
    EXPECT_NE(ReadFile(prefs + ".2.1.tmod"), "");
}

} // namespace
