// The model factory and the readers of a model definition line that every
// model kind shares.

#include "models/PenetranceModel.h"
#include "models/ContinuousModel.h"
#include "models/OstrelModel.h"
#include "models/PenFileModel.h"

#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "foundation/StrictNumber.h"

#include <cstdint>
#include <memory>
#include <sstream>

namespace Simulation {
namespace StatusModel {

std::string PenetranceModel::PenTable = "PENTABLE";
std::string PenetranceModel::Talvik = "TALVIK";
std::string PenetranceModel::Ostrel = "OSTREL";
std::string PenetranceModel::Continuous = "CONTINUOUS";

namespace {

typedef PenetranceModel* (*ModelCreator)();

template <class Model>
PenetranceModel* Create() {
    return new Model();
}

// The kind words in the order they are matched, each with the creator of its
// model. A kind without a creator is known by name but not available in this
// build: the factory treats it as any word it cannot make. A new kind plugs
// in by giving its entry a creator (PlugInKind): the kinds of this library
// come with theirs, TALVIK's model lives in search/ and is plugged in by the
// program.
struct ModelKind {
    const std::string* word;
    ModelCreator create;
};

ModelKind modelKinds[] = {
    {&PenetranceModel::PenTable, &Create<PenFileModel>},
    {&PenetranceModel::Talvik, nullptr},
    {&PenetranceModel::Ostrel, &Create<OstrelModel>},
    {&PenetranceModel::Continuous, &Create<ContinuousModel>},
};

// The correct forms of the model lines that name loci by number, shown
// with a refused chromosome or locus number.
const char* const indexSyntax =
    "Correct syntax: \n"
    "\tDEFINE_MODEL PENTABLE|TALVIK INDEX file chromosome locus [chromosome locus ...]\n"
    "\tDEFINE_MODEL CONTINUOUS INDEX file sd_multiple chromosome locus [chromosome locus ...]\n"
    "\tDEFINE_MODEL OSTREL INDEX interactions prevalence largest_interaction chromosome locus MAJ|MIN beta code "
    "...\n"
    "Chromosome and locus numbers are whole numbers counted from 1.\n";

// A chromosome or locus number: the whole word a whole number from 1 up to
// the largest index (counted from 1) a locus can have.
bool ReadIndexWord(const std::string& word, std::uint32_t& value) {
    return Utility::ParseUnsigned(word, value, 1u, PenetranceModel::NoLocus);
}

} // namespace

PenetranceModel* PenetranceModel::GetModel(std::istream& definition, PoolManager* pools) {
    std::string kind;
    definition >> kind;
    if (kind.empty())
        return nullptr;

    ModelCreator create = nullptr;
    for (const ModelKind& entry : modelKinds) {
        if (kind == *entry.word) {
            create = entry.create;
            break;
        }
    }
    if (create == nullptr)
        return nullptr;

    std::unique_ptr<PenetranceModel> model(create());
    if (!model->Init(definition, pools))
        return nullptr;
    return model.release();
}

DiseaseLocus PenetranceModel::GetLocus(std::istream& definition) {
    DiseaseLocus pair;
    pair.chromosome = NoLocus;
    pair.locus = NoLocus;

    // A fresh word for every read: a failed read leaves it empty.
    std::string chromosomeWord;
    definition >> chromosomeWord;
    if (chromosomeWord.empty())
        return pair;
    std::uint32_t chromosome = 0;
    if (!ReadIndexWord(chromosomeWord, chromosome))
        Utility::Abort("Invalid Chromosome ID, " + chromosomeWord + ". Chromosome indices start with 1\n" +
                       indexSyntax);

    // A chromosome number without a locus number ends the list.
    if (definition.eof())
        return pair;

    std::string locusWord;
    definition >> locusWord;
    std::uint32_t locus = 0;
    if (!ReadIndexWord(locusWord, locus))
        Utility::Abort("Invalid Locus ID, " + locusWord + ". Locus IDs must be valid numbers greater than 0\n" +
                       indexSyntax);

    pair.chromosome = chromosome - 1u;
    pair.locus = locus - 1u;
    return pair;
}

bool PenetranceModel::IsModelKind(const std::string& word, bool& built) {
    for (const ModelKind& entry : modelKinds) {
        if (word == *entry.word) {
            built = entry.create != nullptr;
            return true;
        }
    }
    built = false;
    return false;
}

bool PenetranceModel::PlugInKind(const std::string& word, PenetranceModel* (*create)()) {
    for (ModelKind& entry : modelKinds) {
        if (word == *entry.word) {
            entry.create = create;
            return true;
        }
    }
    return false;
}

std::string PenetranceModel::BuiltKinds() {
    std::string words;
    for (const ModelKind& entry : modelKinds) {
        if (entry.create == nullptr)
            continue;
        if (!words.empty())
            words += ", ";
        words += *entry.word;
    }
    return words;
}

std::string PenetranceModel::BadLocusMessage(unsigned chromosome, unsigned locus) {
    std::ostringstream message;
    message << "Bad locus specification  Chromosome: " << chromosome << " Locus: " << locus << "\n"
            << "Be sure you are specifying chromosome and index\n";
    return message.str();
}

std::string PenetranceModel::ParseFilename(std::istream& definition) {
    return Utility::ParseFilename(definition, "of the disease model");
}

} // namespace StatusModel
} // namespace Simulation
