/*
 * Tests the PenetranceModel base class through TableModel, a concrete subclass whose virtual
 * members do nothing and whose table is filled directly. The tests cover how cell labels, genotype
 * codes and table indices map onto one another, with the first locus most significant in base 3.
 * They also cover sizing and reading the table, per-pool disease loci, and status draws taken from
 * Utility::Random::globalGenerator, predicted with a twin generator seeded the same way. The last
 * tests check the prevalence line printed when a model is destroyed, the HTML reports, and
 * WritePenetranceFile, which replaces the file and leaves nothing else in the scratch directory.
 */
#include "models/PenetranceModel.h"

#include "foundation/Exception.h"
#include "foundation/Random.h"
#include "genome/Locus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Simulation::Locus;
using Simulation::StatusModel::PenetranceModel;

// The smallest concrete model: a table filled by the test.
class TableModel : public PenetranceModel {
public:
    // n loci on pool 0 (locus i at index i), table sized to match.
    explicit TableModel(unsigned n = 0) {
        // The loci are added before the table is sized; SetModelSize(n) then makes 3^n zero-filled
        // cells.
        for (unsigned i = 0; i < n; ++i)
            AddDiseaseLoci("", 0, i, 0.5f);
        SetModelSize(n);
    }
    // The overrides below do nothing; they exist so that TableModel can be built.
    void Load() override {}
    void Refresh(Simulation::PoolManager*) override {}
    void GenerateDetailedReport(std::ostream&, std::vector<Locus*>&) override {}
    bool Init(std::istream&, Simulation::PoolManager*) override { return true; }
    std::string GetModelConfiguration() override { return std::string(); }
    void GenerateReport(std::ostream&, unsigned) override {}
    std::string Details() override { return std::string(); }

    // Indices beyond the table are ignored by AddPenetrance, so a longer vector fills only the
    // cells that exist.
    void Fill(const std::vector<double>& values) {
        for (unsigned i = 0; i < values.size(); ++i)
            AddPenetrance(i, values[i]);
    }
    // These expose the base's draw and affected counters for the draw tests.
    unsigned Draws() const { return drawCount; }
    unsigned Affected() const { return affectedCount; }
};

// Index = 3 × code of A + code of B, with code 0 for AA, 1 for Aa and 2 for aa.
const std::vector<std::string> kTwoLocusLabels = {"AABB", "AABb", "AAbb", "AaBB", "AaBb",
                                                  "Aabb", "aaBB", "aaBb", "aabb"};

TEST(PenetranceModelCells, TwoLocusLabelsIndicesAndCodesAgree) {
    TableModel model(2);
    std::vector<std::string> labels{"stale"};
    model.BuildGenotypeLabels(labels, 2);
    ASSERT_EQ(labels, kTwoLocusLabels);
    for (unsigned cell = 0; cell < 9; ++cell) {
        // Cell 5, for instance, gives codes {1, 2}, which is "Aabb".
        unsigned codes[2] = {cell / 3, cell % 3};
        std::vector<unsigned> codeVector(codes, codes + 2);
        int intCodes[2] = {static_cast<int>(codes[0]), static_cast<int>(codes[1])};
        EXPECT_EQ(model.BuildGenotypeLabel(codes, 2), labels[cell]);
        EXPECT_EQ(model.BuildGenotypeIndex(codeVector), cell);
        EXPECT_EQ(model.BuildGenotypeIndex(intCodes, 2), cell);
        EXPECT_EQ(model.GetGenotypeIdx(labels[cell].c_str(), 2), static_cast<long long>(cell));
    }
    // The values as the base returns them for these arguments.
    EXPECT_EQ(model.GetMultiplier(1, 0), 3u);
    EXPECT_EQ(model.GetMultiplier(2, 1), 2u);
    EXPECT_EQ(model.GetMultiplier(2, 2), 0u);   // no third locus
    int codes[1] = {2};
    // A locus count of 0 gives index 0, whatever the codes.
    EXPECT_EQ(model.BuildGenotypeIndex(codes, 0), 0u);
}

TEST(PenetranceModelCells, LabelsOfOtherSizesAndRefusedCodes) {
    TableModel model(3);
    std::vector<std::string> labels;
    model.BuildGenotypeLabels(labels, 1);
    EXPECT_EQ(labels, (std::vector<std::string>{"AA", "Aa", "aa"}));
    model.BuildGenotypeLabels(labels, 3);
    ASSERT_EQ(labels.size(), 27u);
    // Cell 13 = 1·9 + 1·3 + 1, heterozygous at all three loci.
    EXPECT_EQ(labels[13], "AaBbCc");
    EXPECT_EQ(labels[26], "aabbcc");
    // A model without loci has one cell with an empty label.
    model.BuildGenotypeLabels(labels, 0);
    EXPECT_EQ(labels, std::vector<std::string>{""});

    // Code 1 at locus 2 is the heterozygote of the third letter. A code above 2, a locus past the
    // table and a null code array all give an empty label.
    EXPECT_EQ(model.BuildGenotypeLabel(1u, 2u), "Cc");
    EXPECT_EQ(model.BuildGenotypeLabel(3u, 0u), "");
    EXPECT_EQ(model.BuildGenotypeLabel(0u, 26u), "");
    EXPECT_EQ(model.BuildGenotypeLabel(nullptr, 2u), "");
}

TEST(PenetranceModelCells, ReadingLabels) {
    TableModel model(2);
    struct Case {
        const char* label;
        unsigned count;
        long long expected;
    };
    // The expected index of "aabB" is 2·3 + 1 = 7.
    const Case cases[] = {
        {"aA", 1, 3},        // one locus of two: the first digit, either order
        {"Aa", 1, 3},
        {"aabB", 2, 7},      // "bB" is heterozygous like "Bb"
        {"x:aaBB", 2, 6},    // text before the first A/a is skipped
        {"AAXy", 2, 2},      // anything but the capital counts as allele 2
        {"AaBbCc", 2, 4},    // characters beyond the loci are ignored
        // Refused: no A/a, too short after it, null, more loci than the model.
        {"", 2, -1},
        {"BBCC", 2, -1},
        {"AaB", 2, -1},
        {"xxA", 1, -1},
        {"AaBbCc", 3, -1},
        {nullptr, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.GetGenotypeIdx(c.label, c.count), c.expected) << (c.label ? c.label : "(null)");
}

// A sized table starts at zero, ignores out-of-range cells, is replaced by a new size, and keeps
// its old size when asked for too many loci.
TEST(PenetranceModelTable, SizingZeroFillsAndRefusesOutOfRangeCells) {
    TableModel model(2);
    ASSERT_EQ(model.GetCellCount(), 9u);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(model.GetPenetrance(i), 0.0);
    model.Fill({0.1, 0.2, 0.3});
    model.AddPenetrance(9, 0.9);            // beyond the table: ignored
    model.AddPenetrance(4000000000u, 0.9);
    EXPECT_EQ(model.GetPenetrance(2), 0.3);
    model.SetModelSize(1);                  // a new table discards the old
    EXPECT_EQ(model.GetCellCount(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(model.GetPenetrance(i), 0.0);
    EXPECT_THROW(model.SetModelSize(PenetranceModel::MaxModelLoci + 1), Utility::Exception::General);
    EXPECT_EQ(model.GetCellCount(), 3u);
}

// The chance of each status a cell's draw gives: the penetrance, held to 0..1
// (a draw below 1 never reaches 1.5, and is never below -0.2 or NaN), for
// status 1, the rest for status 0.
TEST(PenetranceModelTable, StatusChancesOfTheCells) {
    TableModel model(1);
    model.Fill({0.25, 1.5, -0.2});
    // Slot 0 is the chance of status 0 and slot 1 the chance of status 1; 1.5 is held to 1 and
    // -0.2 to 0.
    const double expected[3][2] = {{0.75, 0.25}, {0.0, 1.0}, {1.0, 0.0}};
    for (unsigned cell = 0; cell < 3; ++cell) {
        // Preset to -1 to show that slots 2 and 3 are written as 0.
        double chances[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(model.StatusChances(cell, chances));
        EXPECT_EQ(chances[0], expected[cell][0]) << cell;
        EXPECT_EQ(chances[1], expected[cell][1]) << cell;
        EXPECT_EQ(chances[2], 0.0);
        EXPECT_EQ(chances[3], 0.0);
    }
    // A NaN penetrance gives status 1 a chance of 0.
    model.AddPenetrance(0, std::numeric_limits<double>::quiet_NaN());
    double chances[4];
    ASSERT_TRUE(model.StatusChances(0, chances));
    EXPECT_EQ(chances[1], 0.0);
    EXPECT_EQ(chances[0], 1.0);
    // Cell 3 does not exist in a one-locus table, so the call returns false.
    EXPECT_FALSE(model.StatusChances(3, chances));
}

TEST(PenetranceModelLoci, DiseaseLociPerPoolAndAssociatedChromosomes) {
    TableModel model;
    // Pools 2, 0 and 2: pool 2's loci come back in the order they were added, {7, 1}.
    model.AddDiseaseLoci("rs1", 2, 7, 0.25f);
    model.AddDiseaseLoci("", 0, 3, 0.5f);
    model.AddDiseaseLoci("rs3", 2, 1, 0.125f);
    EXPECT_EQ(model.GetModelSize(), 3u);

    std::vector<unsigned> out{99};
    EXPECT_TRUE(model.GetDiseaseLoci(2, out));
    EXPECT_EQ(out, (std::vector<unsigned>{7, 1}));
    // A pool with no disease locus returns false and leaves the output empty.
    EXPECT_FALSE(model.GetDiseaseLoci(1, out));
    EXPECT_TRUE(out.empty());

    // One bit per pool up to the given count, set for pools 0 and 2.
    boost::dynamic_bitset<> chromosomes = model.AssociatedChromosomes(4);
    ASSERT_EQ(chromosomes.size(), 4u);
    EXPECT_TRUE(chromosomes[0]);
    EXPECT_FALSE(chromosomes[1]);
    EXPECT_TRUE(chromosomes[2]);
    EXPECT_FALSE(chromosomes[3]);

    Simulation::StatusModel::DiseaseLocus first = model.GetLocus(0);
    EXPECT_EQ(first.label, "rs1");
    // freq2 is 1 minus the frequency given, 1 − 0.25.
    EXPECT_EQ(first.freq2, 0.75f);
    // A position past the model's loci is one of the project's failures,
    // which main reports, not a standard-library one.
    try {
        model.GetLocus(3);
        ADD_FAILURE() << "GetLocus(3) of a model with 3 loci did not throw";
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage(), "The disease model has no locus 3: it has 3 loci.");
    }
}

// Draws of the model and of a twin generator seeded alike come from the same
// sequence, so the test knows each draw before the model makes it.
class PenetranceModelDraw : public testing::Test {
protected:
    // Seeding both generators alike lets the test know each of the model's draws. TearDown reseeds
    // with a fixed value so the sequence stays known for later tests.
    void SetUp() override {
        Utility::Random::globalGenerator.Seed(8675309);
        twin.Seed(8675309);
    }
    void TearDown() override { Utility::Random::globalGenerator.Seed(1371); }
    Utility::Random twin;
};

TEST_F(PenetranceModelDraw, AffectedOnlyWhenPenetranceExceedsTheDraw) {
    TableModel model(1);
    std::vector<unsigned> het{1};
    float outcome = -1.0f;

    // A penetrance equal to the draw is unaffected.
    double d = twin.drand();
    // The model's next draw equals d, and status 1 needs a penetrance strictly above the draw.
    model.AddPenetrance(1, d);
    EXPECT_EQ(model.GetStatus(het, outcome), 0);
    EXPECT_EQ(outcome, 0.0f);

    // The next representable value above the draw is affected.
    d = twin.drand();
    model.AddPenetrance(1, std::nextafter(d, 2.0));
    EXPECT_EQ(model.GetStatus(het, outcome), 1);
    EXPECT_EQ(outcome, 1.0f);

    // 0 never, 1 always, not-a-number never.
    model.Fill({0.0, std::numeric_limits<double>::quiet_NaN(), 1.0});
    std::vector<unsigned> hom1{0}, hom2{2};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(model.GetStatus(hom1, outcome), 0);
        EXPECT_EQ(model.GetStatus(het, outcome), 0);
        EXPECT_EQ(model.GetStatus(hom2, outcome), 1);
    }
    // Cells of 0, 1 and NaN still use a draw: 2 + 20·3 = 62 draws, and 1 + 20 affected from the
    // draws with penetrance 1.
    EXPECT_EQ(model.Draws(), 62u);
    EXPECT_EQ(model.Affected(), 21u);
}

TEST_F(PenetranceModelDraw, MalformedGenotypesDrawAndCountAsUnaffected) {
    TableModel model(2);
    model.Fill(std::vector<double>(9, 1.0));
    // Wrong lengths, an empty list, a code of 3 and a huge code are all malformed for two loci.
    const std::vector<std::vector<unsigned>> malformed = {
        {1}, {1, 1, 1}, {}, {3, 0}, {0, 3}, {4000000000u, 0}};
    for (std::vector<unsigned> codes : malformed) {
        float outcome = -1.0f;
        EXPECT_EQ(model.GetStatus(codes, outcome), 0);
        EXPECT_EQ(outcome, 0.0f);
    }
    EXPECT_EQ(model.Draws(), malformed.size());
    EXPECT_EQ(model.Affected(), 0u);
    // Each malformed call consumed exactly one draw.
    for (std::size_t i = 0; i < malformed.size(); ++i)
        twin.drand();
    EXPECT_EQ(Utility::Random::globalGenerator.drand(), twin.drand());

    // A model whose table was never sized has no cell to read.
    TableModel unsized;
    unsized.AddDiseaseLoci("", 0, 0, 0.5f);
    std::vector<unsigned> codes{0};
    float outcome = -1.0f;
    EXPECT_EQ(unsized.GetStatus(codes, outcome), 0);
}

// After 4 draws with 1 affected, destroying the model prints a prevalence of 0.25; a model with no
// draws prints nothing.
TEST(PenetranceModelPrevalence, LineOnlyAfterDiscreteDraws) {
    auto model = std::make_unique<TableModel>(1);
    model->Fill({0.0, 0.0, 1.0});
    float outcome = 0.0f;
    for (unsigned code : {2u, 0u, 0u, 1u}) {
        std::vector<unsigned> codes{code};
        model->GetStatus(codes, outcome);
    }
    testing::internal::CaptureStdout();
    model.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Disease model - Observed Prevalence: 0.25\n");

    auto idle = std::make_unique<TableModel>(1);
    testing::internal::CaptureStdout();
    idle.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Asking is not a mismatch: a discrete model answers without a word.
TEST(PenetranceModelInterface, IsContinuousIsSilent) {
    TableModel model(1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(model.IsContinuous());
    EXPECT_FALSE(model.IsContinuous());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The genotype comes back unchanged here.
    EXPECT_EQ(model.ConvertGenotype(0, 2), 2);
}

TEST(PenetranceModelReports, PenetranceTableHtml) {
    TableModel model(1);
    // Values are printed as stored, so the 1.5 appears unclamped.
    model.Fill({0.0, 0.25, 1.5});
    std::ostringstream os;
    model.ReportPenetranceTable(os);
    EXPECT_EQ(os.str(),
              "<P><CENTER><H4>Penetrance Table</H4><P>"
              "<TABLE border='1'><TR bgcolor=\"#dddddd\"><TH>Cell Label</TH><TH>Penetrace</TH></TR>\n"
              "<TR><TD>AA</TD><TD>0</TD></TR>\n"
              "<TR><TD>Aa</TD><TD>0.25</TD></TR>\n"
              "<TR><TD>aa</TD><TD>1.5</TD></TR>\n"
              "</TABLE></CENTER>\n");
}

TEST(PenetranceModelReports, DiseaseLociHtmlEscapesLabels) {
    TableModel model(2);
    // Locus A is the first in the list and B the second. The label is written with its special
    // characters HTML-escaped.
    Locus plain(0, 0, 0.75f, 0.25f, 0.0f, 0.0f, "rs1");
    Locus odd(1, 0, 0.5f, 0.5f, 0.0f, 0.0f, "a<b>&\"c'");
    std::vector<Locus*> loci{&plain, &odd};
    std::ostringstream os;
    model.ReportDiseaseLoci(os, loci);
    EXPECT_EQ(os.str(),
              "<TABLE border='1'><TR bgcolor=\"#dddddd\"><TH><Locus></TH><TH>Label</TH>"
              "<TH>Freq Al. 1</TH><TH>Freq Al. 2</TH></TR>\n"
              "<TR><TD>A</TD><TD>rs1</TD><TD>0.75</TD><TD>0.25</TD></TR>"
              "<TR><TD>B</TD><TD>a&lt;b&gt;&amp;&quot;c&#39;</TD><TD>0.5</TD><TD>0.5</TD></TR>"
              "</TABLE>");
}

class PenetranceModelFile : public testing::Test {
protected:
    // Names lists the scratch directory's entries.
    std::vector<std::string> Entries() const { return scratch.Names(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Declared before directory, so it already exists when directory is set from its path.
    TestSupport::ScratchDir scratch{"penmodel"};
    const std::string directory = scratch.Path();
};

TEST_F(PenetranceModelFile, WritesTwoLocusTable) {
    TableModel model(2);
    model.Fill({0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0});
    Locus a(0, 0, 0.75f, 0.25f, 0.0f, 0.0f, "rs1");
    Locus b(3, 1, 0.5f, 0.5f, 0.0f, 0.0f, "rs2");
    std::vector<Locus*> loci{&a, &b};
    const std::string path = directory + "/model.txt";
    {
        // The old contents must be gone after the write.
        std::ofstream old(path);
        old << "previous contents that must be replaced\n";
    }
    model.WritePenetranceFile(path.c_str(), loci, 0.05f);
    // The threshold and comment head, one FREQ line per allele, and then one tab-separated line
    // per cell in index order.
    EXPECT_EQ(Read(path),
              "# The Threshold will help protect Corvanta from using a penetrance\n"
              "# table with data whose allele frequencies vary too greatly from the population\n"
              "# for which the table was designed.\n"
              "FREQ_THRESHOLD 0.05\n"
              "\n\n#Allele Frequencies Associated with this Penetrance Table\n"
              "FREQ A 0.75\n"
              "FREQ a 0.25\n"
              "FREQ B 0.5\n"
              "FREQ b 0.5\n"
              "\n\n# The Penetrances are listed below\n"
              "AABB\t0\nAABb\t0.125\nAAbb\t0.25\nAaBB\t0.375\nAaBb\t0.5\n"
              "Aabb\t0.625\naaBB\t0.75\naaBb\t0.875\naabb\t1\n");
    // Only the file itself remains: no temporary left beside it.
    EXPECT_EQ(Entries(), std::vector<std::string>{"model.txt"});
}

TEST_F(PenetranceModelFile, UnwritablePathThrowsNamingTheFile) {
    TableModel model(1);
    std::vector<Locus*> loci;
    // The path lies in a directory that does not exist, so it cannot be written.
    const std::string path = directory + "/missing/model.txt";
    testing::internal::CaptureStdout();
    try {
        model.WritePenetranceFile(path.c_str(), loci, 0.1f);
        ADD_FAILURE() << "no exception";
    } catch (const Utility::Exception::FileNotWritable& e) {
        // The exception names the path, the path is also printed, and nothing is created in the
        // directory.
        EXPECT_EQ(e.GetFilename(), path);
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find(path), std::string::npos);
    EXPECT_TRUE(Entries().empty());
}

} // namespace
