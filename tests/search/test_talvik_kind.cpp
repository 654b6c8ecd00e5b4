// The search's model kind in the model factory: once plugged in, a TALVIK
// definition makes the search's model, which reads a penetrance-file
// definition whose file is the search's preferences.

#include "search/GAModel.h"

#include "models/PenetranceModel.h"
#include "models/model_factory_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using Simulation::StatusModel::GAModel;
using Simulation::StatusModel::PenetranceModel;

namespace {

// The kind is added after the base fixture's setup, so every test sees TALVIK among the factory's
// kinds.
class TalvikKind : public TestModels::ModelFactory {
protected:
    void SetUp() override {
        ModelFactory::SetUp();
        GAModel::AddKind();
    }
};

TEST_F(TalvikKind, KindsModesAndLoci) {
    // In INDEX mode the one-based chromosome and locus pairs 1 1 and 1 2 are expected back as 0,0
    // and 0,1.
    const std::vector<FileCase> cases = {
        {"TALVIK INDEX prefs.txt 1 1 1 2", true, "prefs.txt", {{0, 0, 0.7f, ""}, {0, 1, 0.6f, ""}}},
        {"TALVIK LABLE prefs.txt rs1", false, "", {}},
    };
    for (const FileCase& c : cases)
        ExpectFileModel(c);
}

TEST_F(TalvikKind, EachKindMakesItsModel) {
    ExpectKind({"TALVIK INDEX prefs.txt 1 1", false, "Talvik Model prefs.txt"});
    bool built = true;
    // IsModelKind also reports through built whether the kind is built. Names are matched by case,
    // so "talvik" is refused.
    EXPECT_TRUE(PenetranceModel::IsModelKind("TALVIK", built));
    EXPECT_TRUE(built);
    EXPECT_TRUE(PenetranceModel::IsModelKind("OSTREL", built));
    EXPECT_TRUE(built);
    EXPECT_FALSE(PenetranceModel::IsModelKind("talvik", built));
    EXPECT_EQ(PenetranceModel::BuiltKinds(), "PENTABLE, TALVIK, OSTREL, CONTINUOUS");
}

TEST_F(TalvikKind, BadLocusNumbersEndTheRun) {
    // Standard output is sent to standard error because the death test matches only standard
    // error. "1x" is refused as a chromosome id.
    EXPECT_DEATH(TestModels::StdoutToStderr([&] {
                     std::istringstream in("TALVIK INDEX t.txt 1x 1");
                     delete PenetranceModel::GetModel(in, pools.get());
                 }),
                 "Invalid Chromosome ID, 1x\\. Chromosome indices start with 1\nCorrect syntax");
}

} // namespace
