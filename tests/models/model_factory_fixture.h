/*
 * Builds penetrance models from definition lines over the pools that ModelPools sets up, and
 * checks each result against table-driven expectations. Build hands the definition to
 * PenetranceModel::GetModel, keeps what it prints, and takes ownership of the returned pointer.
 * ExpectFileModel checks whether a penetrance-file model is made at all. If it is, it compares the
 * file name, the locus count, each locus's chromosome, index, frequencies and label, and the cell
 * count. ExpectKind checks a model's Details text and whether it reports itself continuous.
 */
#ifndef CORVANTA_TESTS_MODELS_MODEL_FACTORY_FIXTURE_H
#define CORVANTA_TESTS_MODELS_MODEL_FACTORY_FIXTURE_H

// Models made by the factory from definition lines, and the checks of what
// each kind made.

#include "models/PenFileModel.h"
#include "models/PenetranceModel.h"

#include "model_pools.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestModels {

// These are the expected fields of one locus; freq2 is checked as 1 - freq1, so only freq1 is kept
// here.
struct ExpectedLocus {
    unsigned chromosome;
    unsigned locus;
    float freq1;
    const char* label;
};

class ModelFactory : public ModelPools {
protected:
    // The model of a definition (the line after DEFINE_MODEL).
    std::unique_ptr<Simulation::StatusModel::PenetranceModel> Build(const std::string& definition,
                                                                    std::string* output = nullptr) {
        std::istringstream in(definition);
        Simulation::StatusModel::PenetranceModel* model = nullptr;
        // GetModel runs inside Capture so that its printing becomes text rather than output, and
        // model stays null when the factory refuses the line.
        const std::string text =
            Capture([&] { model = Simulation::StatusModel::PenetranceModel::GetModel(in, pools.get()); });
        if (output)
            *output = text;
        // The caller owns the model from here, and a refused definition gives an empty pointer.
        return std::unique_ptr<Simulation::StatusModel::PenetranceModel>(model);
    }

    // A definition, whether it makes a model, and the penetrance-file model's
    // file name and loci.
    struct FileCase {
        const char* definition;
        bool made;
        const char* filename;
        std::vector<ExpectedLocus> loci;
    };
    void ExpectFileModel(const FileCase& c) {
        using Simulation::StatusModel::DiseaseLocus;
        using Simulation::StatusModel::PenFileModel;
        using Simulation::StatusModel::PenetranceModel;
        SCOPED_TRACE(c.definition);
        std::unique_ptr<PenetranceModel> model = Build(c.definition);
        // A refusal that was expected passes and returns at once, since no further check applies
        // to it.
        ASSERT_EQ(model != nullptr, c.made);
        if (!model)
            return;
        PenFileModel* file = dynamic_cast<PenFileModel*>(model.get());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetFilename(), c.filename);
        ASSERT_EQ(model->GetModelSize(), c.loci.size());
        EXPECT_EQ(file->GetLocusCount(), c.loci.size());
        // Each locus has three genotypes, so the expected cell count is 3 to the power of the
        // locus count: 9 for two loci and 1 for none.
        unsigned cells = 1;
        for (std::size_t i = 0; i < c.loci.size(); ++i) {
            cells *= 3;
            const DiseaseLocus locus = model->GetLocus(static_cast<unsigned>(i));
            EXPECT_EQ(locus.chromosome, c.loci[i].chromosome);
            EXPECT_EQ(locus.locus, c.loci[i].locus);
            EXPECT_FLOAT_EQ(locus.freq1, c.loci[i].freq1);
            EXPECT_FLOAT_EQ(locus.freq2, 1.0f - c.loci[i].freq1);
            EXPECT_EQ(locus.label, c.loci[i].label);
        }
        EXPECT_EQ(model->GetCellCount(), cells);
    }

    // A definition of a kind and the model it must make.
    struct KindCase {
        const char* definition;
        bool continuous;
        const char* details;
    };
    void ExpectKind(const KindCase& c) {
        SCOPED_TRACE(c.definition);
        std::unique_ptr<Simulation::StatusModel::PenetranceModel> model = Build(c.definition);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Details(), c.details);
        // Anything IsContinuous writes to stderr is captured and dropped, which keeps the test
        // output quiet.
        testing::internal::CaptureStderr();
        EXPECT_EQ(model->IsContinuous(), c.continuous);
        testing::internal::GetCapturedStderr();
    }
};

} // namespace TestModels

#endif
