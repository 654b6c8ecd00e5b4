// The model factory and the readers of a model definition line that every
// model kind shares.

#include "models/PenetranceModel.h"
#include "models/ContinuousModel.h"
#include "models/OstrelModel.h"
#include "models/PenFileModel.h"

#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"

#include <climits>
#include <cstdlib>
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

// The integer that the leading characters of a word spell (blanks, an
// optional sign, digits); 0 when the word does not start so. Values beyond
// the range of an int are held at its limits.
long ReadIndexWord(const std::string& word) {
    long value = std::strtol(word.c_str(), nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return value;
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
    const long chromosome = ReadIndexWord(chromosomeWord);
    if (chromosome < 1)
        Utility::Abort("Invalid Chromosome ID, " + chromosomeWord + ". Chromosome indices start with 1\n");

    // A chromosome number without a locus number ends the list.
    if (definition.eof())
        return pair;

    std::string locusWord;
    definition >> locusWord;
    const long locus = ReadIndexWord(locusWord);
    if (locus < 1)
        Utility::Abort("Invalid Locus ID, " + locusWord + ". Locus IDs must be valid numbers greater than 0\n");

    pair.chromosome = static_cast<unsigned>(chromosome - 1);
    pair.locus = static_cast<unsigned>(locus - 1);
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
