// Runs with a DEFINE_MODEL line of each kind: the model is built at start-up
// and its report printed; a kind not built yet, or a broken definition, ends
// the run with a non-zero status.

#include "run_program.h"

#include "app/Config.h"
#include "foundation/Random.h"
#include "models/OstrelRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using TestApp::RunProgram;

namespace {

const char* kConfig =
    "SEED 42\n"
    "ADD_CHROMOSOME 1 chrA\n"
    "DEFAULT_BLOCK 20 30 0.001 0.002 0.0005 0.001\n"
    "MIN_POOL_SIZE 100\n"
    "GROWTH_RATE LINEAR 200 0 20\n"
    "FIRST_DROP_POINT 1\n"
    "DROP_FREQUENCY 1\n"
    "DROP_COUNT 1\n"
    "GENERATE_LD_PLOTS Off\n";

const std::string kStatusHeading =
    "\n\n-----------------------------Status Determination Settings-------------------\n";

class ModelKinds : public testing::Test {
protected:
    void SetUp() override {
        scratch.Write("model.txt", "FREQ A 0.5\nFREQ a 0.5\nAA 0.1\nAa 0.2\naa 0.3\n");
        scratch.Write("means.txt", "GRAND_MEAN 10 2\nFREQ A 0.5\nFREQ a 0.5\nFREQ B 0.5\nFREQ b 0.5\n"
                                   "AABB 9 1\nAABb 9 1\nAAbb 9 1\nAaBB 10 1\nAaBb 10 1\nAabb 10 1\n"
                                   "aaBB 11 1\naaBb 11 1\naabb 11 1\n");
        scratch.Write("pairs.txt", "1x2 0.5\n");
    }
    TestApp::Result Run(const std::string& definition) {
        scratch.Write("sim.cfg", std::string(kConfig) + "DEFINE_MODEL " + definition + "\n");
        return RunProgram(scratch.Path(), {"sim.cfg"});
    }
    TestSupport::ScratchDir scratch{"modelkinds"};
};

TEST_F(ModelKinds, EachKindStartsAndPrintsItsReport) {
    struct Case {
        const char* definition;
        std::string report;
    } cases[] = {
        {"PENTABLE INDEX model.txt 1 1", std::string(45, ' ') + "#0 (model.txt)\n"},
        {"CONTINUOUS INDEX means.txt 1.5 1 1 1 2", std::string(45, ' ') + "#0 (means.txt)\n"},
        {"OSTREL INDEX pairs.txt 0.05 2 1 1 MAJ 0.5 0.5 1 2 MIN 0.3 1",
         std::string(33, ' ') + "Model Type: Ostrel Model \n"},
        // The searched kind names its preferences file; the search itself
        // runs only when datasets are drawn.
        {"TALVIK INDEX search.prefs 1 1 1 2", std::string(45, ' ') + "#0 (search.prefs)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const TestApp::Result run = Run(c.definition);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(kStatusHeading + c.report), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("No model selected"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Generation advancement completed."), std::string::npos) << run.output;
    }
    // The logistic model announces its loci as it reads them.
    const TestApp::Result run = Run(cases[2].definition);
    EXPECT_NE(run.output.find("Adding beta values for locus(2): 1:2 (0.3) with the allele frequency of: "),
              std::string::npos)
        << run.output;
}

TEST_F(ModelKinds, UnbuiltKindsAndBrokenDefinitionsEndTheRun) {
    struct Case {
        const char* definition;
        std::string message;
    } cases[] = {
        {"OSTREL INDEX NO_INTERACTIONS 0.05 2 2 1 MAJ 1 1",
         "Bad locus specification  Chromosome: 1 Locus: 0\nBe sure you are specifying chromosome and index\n"},
        {"OSTREL INDEX NO_INTERACTIONS 0.05 2 1 1 MAJ 1 1 1 1 MIN 1 1",
         "The locus 1:1 is named more than once in the model definition.\n"},
        {"OSTREL INDEX NO_INTERACTIONS 0 2 1 1 MAJ 1 1",
         "A Prevalence of 0 is invalid. Prevalence must be greater than 0.0\n"},
        {"CONTINUOUS INDEX means.txt wide 1 1", "Invalid standard deviation multiple, wide, in the CONTINUOUS model"},
        // Locus numbers are whole numbers, read whole, in every kind.
        {"PENTABLE INDEX model.txt 1 10abc 2 5x",
         "Invalid Locus ID, 10abc. Locus IDs must be valid numbers greater than 0\nCorrect syntax: \n"
         "\tDEFINE_MODEL PENTABLE|TALVIK INDEX file chromosome locus [chromosome locus ...]\n"},
        {"TALVIK INDEX search.prefs 1x 1", "Invalid Chromosome ID, 1x. Chromosome indices start with 1\n"},
        {"CONTINUOUS INDEX means.txt 1.5 1 1 1 2.0", "Invalid Locus ID, 2.0. Locus IDs must be"},
        {"OSTREL INDEX pairs.txt 0.05 2 1 1 MAJ 0.5 0.5 +1 0x2 MIN 0.3 1", "Invalid Locus ID, 0x2. Locus IDs must be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const TestApp::Result run = Run(c.definition);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Generation advancement completed."), std::string::npos) << run.output;
    }
}

// A model of more loci than a table can hold in memory is refused when its
// line is read, before any table is made.
TEST_F(ModelKinds, ModelsOfTooManyLociAreRefused) {
    std::string loci;
    for (int i = 1; i <= 17; ++i)
        loci += " 1 " + std::to_string(i);
    scratch.Write("many.cfg", "DEFAULT_BLOCK 40 41 0.001 0.002 0.0005 0.001\nADD_CHROMOSOME 1 chrA\n"
                              "GENERATE_LD_PLOTS Off\nDEFINE_MODEL PENTABLE INDEX model.txt" +
                                  loci + "\n");
    const TestApp::Result run = RunProgram(scratch.Path(), {"many.cfg"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("A disease model (DEFINE_MODEL) may hold at most 16 loci, a table of 43046721 cells; "
                              "17 were given.\n"),
              std::string::npos)
        << run.output;
}

// A model line over a table file written for another number of loci is
// refused when the line is read, before its table is made (16 loci: 344 MB
// of penetrances, and as much again twice over for a mean table's
// distributions), naming the file, both numbers and the line; the
// simulation does not start.
TEST_F(ModelKinds, TablesForOtherLociAreRefusedWhenTheLineIsRead) {
    std::string loci;
    for (int i = 1; i <= 16; ++i)
        loci += " 1 " + std::to_string(i);
    scratch.Write("two.txt", "FREQ A 0.5\nFREQ a 0.5\nFREQ B 0.5\nFREQ b 0.5\nAABB 0.1\nAABb 0.1\nAAbb 0.1\n"
                             "AaBB 0.1\nAaBb 0.1\nAabb 0.1\naaBB 0.1\naaBb 0.1\naabb 0.5\n");
    struct Case {
        std::string definition;
        std::string message;
    } cases[] = {
        {"PENTABLE INDEX two.txt" + loci,
         "The penetrance table two.txt is written for 2 loci (line 5: AABB 0.1), but its model line names 16 loci:\n"
         "\tDEFINE_MODEL PENTABLE INDEX two.txt" + loci + "\nA penetrance table for this line has two letters for "
         "each of its 16 loci in a cell label: A or a, then B or b,"},
        {"CONTINUOUS INDEX means.txt 2" + loci,
         "The mean table means.txt is written for 2 loci (line 6: AABB 9 1), but its model line names 16 loci:\n"
         "\tDEFINE_MODEL CONTINUOUS INDEX means.txt 2" + loci + "\n"},
        {"PENTABLE INDEX model.txt 1 1 1 2",
         "The penetrance table model.txt is written for 1 locus (line 3: AA 0.1), but its model line names 2 loci:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        scratch.Write("lines.cfg", "DEFAULT_BLOCK 40 41 0.001 0.002 0.0005 0.001\nADD_CHROMOSOME 1 chrA\n"
                                   "GENERATE_LD_PLOTS Off\nDEFINE_MODEL " + c.definition + "\n");
        const TestApp::Result run = RunProgram(scratch.Path(), {"lines.cfg"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Unable to load the model.\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Generation advancement completed."), std::string::npos) << run.output;
    }
}

// A SEED line and a later -s option: the logistic engine's library keeps
// the state of the first seed, while the shared generator takes the second.
TEST(ModelSeeds, OnlyTheFirstSeedReachesTheEngineLibrary) {
    Ostrel::Random::clearseed();
    {
        Halvex::Config config;
        config.SetRandomSeed(5);
        const std::vector<unsigned> afterFive(Ostrel::Random::mt, Ostrel::Random::mt + 624);
        const unsigned seedFive = Ostrel::seed;
        config.SetRandomSeed(7);
        EXPECT_TRUE(std::equal(afterFive.begin(), afterFive.end(), Ostrel::Random::mt));
        EXPECT_EQ(Ostrel::seed, seedFive);
        Utility::Random seven;
        seven.Seed(7);
        EXPECT_EQ(Utility::Random::globalGenerator.BRandom(), seven.BRandom());

        // Seeded with 5 alone, the library reaches the same state.
        Ostrel::Random::clearseed();
        Ostrel::Random::setseed(5);
        EXPECT_TRUE(std::equal(afterFive.begin(), afterFive.end(), Ostrel::Random::mt));
        EXPECT_EQ(Ostrel::seed, seedFive);
    }
    Ostrel::Random::clearseed();
    Utility::Random::globalGenerator.Seed(1371);
}

} // namespace
