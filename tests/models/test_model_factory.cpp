#include "models/PenFileModel.h"
#include "models/PenetranceModel.h"

#include "model_factory_fixture.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Simulation::StatusModel::DiseaseLocus;
using Simulation::StatusModel::PenetranceModel;
using TestModels::ModelFactory;
using TestModels::StdoutToStderr;

TEST_F(ModelFactory, KindsModesAndLoci) {
    const std::vector<FileCase> cases = {
        {"PENTABLE INDEX t.txt 1 1", true, "t.txt", {{0, 0, 0.7f, ""}}},
        // The trailing chromosome number of an odd count is ignored.
        {"PENTABLE INDEX t.txt 1 1 2", true, "t.txt", {{0, 0, 0.7f, ""}}},
        {"PENTABLE INDEX t.txt 1 2 2 1", true, "t.txt", {{0, 1, 0.6f, ""}, {1, 0, 0.8f, ""}}},
        {"PENTABLE INDEX t.txt", true, "t.txt", {}},
        // Labels carry the minor-allele frequency until the model is refreshed.
        {"PENTABLE LABEL t.txt rs10 rs1", true, "t.txt", {{1, 0, 0.2f, "rs10"}, {0, 0, 0.3f, "rs1"}}},
        {"PENTABLE LABEL \"my  table.txt\" rs2", true, "my table.txt", {{0, 1, 0.4f, "rs2"}}},
        {"PENTABLE LABEL \"one.txt\" rs2", true, "one.txt", {{0, 1, 0.4f, "rs2"}}},
        {"pentable INDEX t.txt 1 1", false, "", {}},
        {"PENTABLE LABLE t.txt rs1", false, "", {}},
        {"PENTABLE index t.txt 1 1", false, "", {}},
        {"PENTABLES INDEX t.txt 1 1", false, "", {}},
        {"", false, "", {}},
        {"   ", false, "", {}},
        // The continuous kind reads its standard-deviation multiple after the file.
        {"CONTINUOUS INDEX m.txt 2 1 1 1 2", true, "m.txt", {{0, 0, 0.7f, ""}, {0, 1, 0.6f, ""}}},
        {"CONTINUOUS LABLE m.txt 2 rs1", false, "", {}},
    };
    for (const FileCase& c : cases)
        ExpectFileModel(c);
}

TEST_F(ModelFactory, EachKindMakesItsModel) {
    const KindCase cases[] = {
        {"PENTABLE INDEX t.txt 1 1", false, "Penetrance Model t.txt"},
        {"CONTINUOUS INDEX m.txt 1 1 1", true, "Continous Outcome Model m.txt"},
        {"OSTREL INDEX NO_INTERACTIONS 0.1 1 1 1 MAJ 0.5 0.5", false, "Ostrel Model "},
    };
    for (const KindCase& c : cases)
        ExpectKind(c);
}

// TALVIK's model lives in search/: until the program plugs it in, the word
// is a kind the factory knows but cannot make.
TEST_F(ModelFactory, TheSearchKindIsKnownButNotMadeHere) {
    bool built = true;
    EXPECT_TRUE(PenetranceModel::IsModelKind("TALVIK", built));
    EXPECT_FALSE(built);
    EXPECT_TRUE(PenetranceModel::IsModelKind("OSTREL", built));
    EXPECT_TRUE(built);
    EXPECT_EQ(PenetranceModel::BuiltKinds(), "PENTABLE, OSTREL, CONTINUOUS");
    EXPECT_EQ(Build("TALVIK INDEX prefs.txt 1 1"), nullptr);
    EXPECT_FALSE(PenetranceModel::PlugInKind("TALVIKS", nullptr));
}

// A label that no pool knows ends the run, whichever kind reads it: a model
// built over the other loci would not be the one the line describes.
TEST_F(ModelFactory, UnknownLabelEndsTheRun) {
    for (const char* definition :
         {"PENTABLE LABEL t.txt rs1 nosuch rs2", "PENTABLE LABEL t.txt nosuch", "CONTINUOUS LABEL m.txt 2 rs1 nosuch"}) {
        SCOPED_TRACE(definition);
        EXPECT_EXIT(StdoutToStderr([&] {
                        std::istringstream in(definition);
                        delete PenetranceModel::GetModel(in, pools.get());
                    }),
                    testing::ExitedWithCode(1),
                    "Unable to find SNP, nosuch, anywhere!\nEvery locus of a model line must be known to the pools: "
                    "the model is not built\\.\n");
    }
}

TEST_F(ModelFactory, UnterminatedQuoteThrows) {
    try {
        Build("PENTABLE LABEL \"my table.txt rs1");
        FAIL() << "no exception";
    } catch (const Utility::Exception::General& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  "Unterminated quote was encountered in the configuration of the disease model\n"
                  "\"my table.txt rs1\n");
    }
}

TEST_F(ModelFactory, BadLocusNumbersEndTheRun) {
    struct Case {
        const char* definition;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"PENTABLE INDEX t.txt 0 3", "Invalid Chromosome ID, 0\\. Chromosome indices start with 1\n"},
        {"PENTABLE INDEX t.txt x 3", "Invalid Chromosome ID, x\\. Chromosome indices start with 1\n"},
        {"PENTABLE INDEX t.txt 1 x", "Invalid Locus ID, x\\. Locus IDs must be valid numbers greater than 0\n"},
        {"PENTABLE INDEX t.txt 1 -2", "Invalid Locus ID, -2\\. Locus IDs must be valid numbers greater than 0\n"},
        // Blanks after an odd count: the empty locus word is refused.
        {"PENTABLE INDEX t.txt 1 1 2 ", "Invalid Locus ID, \\. Locus IDs must be valid numbers greater than 0\n"},
        {"PENTABLE INDEX t.txt 3 1",
         "Bad locus specification  Chromosome: 2 Locus: 0\nBe sure you are specifying chromosome and index\n"},
        {"PENTABLE INDEX t.txt 1 9",
         "Bad locus specification  Chromosome: 0 Locus: 8\nBe sure you are specifying chromosome and index\n"},
        // Every number whole, from 1, within 32 bits, in every kind that
        // names loci by number (TALVIK's in the search tests); the correct
        // forms follow the refusal.
        {"PENTABLE INDEX t.txt 1 10abc 2 5x",
         "Invalid Locus ID, 10abc\\. Locus IDs must be valid numbers greater than 0\nCorrect syntax: \n"
         "\tDEFINE_MODEL PENTABLE\\|TALVIK INDEX file chromosome locus"},
        {"PENTABLE INDEX t.txt 1 1.5", "Invalid Locus ID, 1\\.5\\."},
        {"PENTABLE INDEX t.txt 1 4294967296", "Invalid Locus ID, 4294967296\\."},
        {"PENTABLE INDEX t.txt 0x1 1", "Invalid Chromosome ID, 0x1\\."},
        {"CONTINUOUS INDEX t.txt 1 1 2x", "Invalid Locus ID, 2x\\..*\tDEFINE_MODEL CONTINUOUS INDEX file sd_multiple"},
        {"OSTREL INDEX NO_INTERACTIONS 0.05 2 1 1e1 MAJ 0.5 0.5",
         "Invalid Locus ID, 1e1\\..*\tDEFINE_MODEL OSTREL INDEX interactions prevalence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        EXPECT_DEATH(StdoutToStderr([&] {
                         std::istringstream in(c.definition);
                         delete PenetranceModel::GetModel(in, pools.get());
                     }),
                     c.message);
    }
}

TEST(ModelDefinitionReaders, LocusPairs) {
    std::istringstream in("2 5 +3 7 4");
    DiseaseLocus pair = PenetranceModel::GetLocus(in);
    EXPECT_EQ(pair.chromosome, 1u);
    EXPECT_EQ(pair.locus, 4u);
    EXPECT_EQ(pair.freq1, 0.0f);
    EXPECT_TRUE(pair.label.empty());
    pair = PenetranceModel::GetLocus(in);
    EXPECT_EQ(pair.chromosome, 2u);
    EXPECT_EQ(pair.locus, 6u);
    // A chromosome number that ends the definition ends the list.
    pair = PenetranceModel::GetLocus(in);
    EXPECT_EQ(pair.chromosome, PenetranceModel::NoLocus);
    EXPECT_EQ(pair.locus, PenetranceModel::NoLocus);
    // So does every read after it, and a stream that has failed.
    pair = PenetranceModel::GetLocus(in);
    EXPECT_EQ(pair.chromosome, PenetranceModel::NoLocus);
    std::istringstream failed("3 4");
    failed.setstate(std::ios::failbit);
    pair = PenetranceModel::GetLocus(failed);
    EXPECT_EQ(pair.chromosome, PenetranceModel::NoLocus);
    EXPECT_EQ(pair.locus, PenetranceModel::NoLocus);
}

TEST(ModelDefinitionReaders, FilenameLeavesTheRestUnread) {
    std::istringstream in("\"my file.loc\" 5");
    EXPECT_EQ(PenetranceModel::ParseFilename(in), "my file.loc");
    int rest = 0;
    in >> rest;
    EXPECT_EQ(rest, 5);
}

} // namespace
