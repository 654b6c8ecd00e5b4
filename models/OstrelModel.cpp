/*
 * Builds the OSTREL logistic penetrance model from a DEFINE_MODEL line and fills its penetrance
 * table through the Ostrel::Penetrance engine. Init reads the prevalence, the largest interaction
 * size and, for each locus, its position, risk-allele choice, beta and heterozygote code, keeping
 * one record per locus in details under a 1-based "chromosome:locus" key, with lociKeys holding
 * the keys in the order they were read. Load then drives the engine in the order it requires:
 * start_model, add_locus per key, main effects and file terms, close_model, a seed sample of
 * genotype identifiers drawn from the pools, find_x0, and fx for each cell. Engine identifiers
 * count risk alleles while the pools give genotype codes, so ConvertGenotype and
 * ConvertOstrelGenotype translate between the two using each record's firstAllele. Load runs only
 * once, and Refresh changes risk alleles only before it.
 */
#include "models/OstrelModel.h"

#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "foundation/StrictNumber.h"
#include "genome/ChromPool.h"
#include "genome/Individual.h"
#include "genome/Locus.h"
#include "genome/PoolManager.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Simulation {
namespace StatusModel {

// An interactionFile equal to this word means the model has main effects only, and
// SetupInteractions opens no file.
const char* const OstrelModel::NoInteractions = "NO_INTERACTIONS";

namespace {

// Pool genotype code to risk-allele count: the first three for loci whose
// risk allele is allele 2, the last three for those whose risk allele is
// allele 1. The map is its own inverse.
const int conversions[6] = {0, 1, 2, 2, 1, 0};

const char* const definitionSyntax =
    "Correct syntax: \n\tDEFINE_MODEL OSTREL INDEX interactions prevalence largest_interaction chromosome locus "
    "MAJ|MIN beta code ...\n\tDEFINE_MODEL OSTREL LABEL interactions prevalence largest_interaction label MAJ|MIN "
    "beta code ...\n";

// 3^exponent in single precision, truncated.
int PowerOfThree(int exponent) { return static_cast<int>(std::pow(3.0f, static_cast<float>(exponent))); }

} // namespace

// ------------------------------------------------------------ locus records

OstrelModel::ModelDetails::ModelDetails(const ModelDetails& other)
    : beta(other.beta), heteroCode(other.heteroCode), freq(other.freq), key(other.key), index(other.index),
      firstAllele(other.firstAllele), choice(other.choice) {
    // Every copy prints the record through Announce, so storing a record into details writes a
    // line to standard output.
    Announce();
}

OstrelModel::ModelDetails& OstrelModel::ModelDetails::operator=(const ModelDetails& other) {
    beta = other.beta;
    heteroCode = other.heteroCode;
    freq = other.freq;
    key = other.key;
    index = other.index;
    firstAllele = other.firstAllele;
    choice = other.choice;
    Announce();
    return *this;
}

void OstrelModel::ModelDetails::Announce() const {
    std::cout << "Ostrel Model Details: " << beta << " : " << heteroCode << " : " << freq << " : " << key << " : "
              << index << " : " << (firstAllele ? 1 : 0) << "\n";
}

// ---------------------------------------------------------------- the model

OstrelModel::OstrelModel()
    : loaded(false), engine(), prevalence(0.0f), details(), lociKeys(), maxInteraction(0), interactionFile(),
      poolCount(0), poolManager(nullptr) {}

OstrelModel::~OstrelModel() {}

// All three lists are cleared first, so a second Init starts from an empty model rather than
// adding to the first.
bool OstrelModel::Init(std::istream& definition, PoolManager* pools) {
    loci.clear();
    lociKeys.clear();
    details.clear();

    std::string mode;
    definition >> mode;
    // The file name is read before the mode is checked, so an unknown mode still consumes its file
    // word before returning false.
    interactionFile = ParseFilename(definition);
    const bool byIndex = mode == "INDEX";
    if (!byIndex && mode != "LABEL")
        return false;

    prevalence = 0.0f;
    poolManager = pools;
    // Without pools the count stays 0, and DrawSeedSample would later end the process.
    poolCount = pools ? pools->GetPoolCount() : 0;
    std::string prevalenceWord, sizeWord;
    definition >> prevalenceWord >> sizeWord;
    float readPrevalence = 0.0f;
    const bool prevalenceRead = Utility::ParseFloat(prevalenceWord, readPrevalence);
    if (prevalenceRead)
        prevalence = readPrevalence;
    int readSize = 0;
    const bool sizeRead = Utility::ParseInt(sizeWord, readSize);
    if (sizeRead)
        maxInteraction = readSize;
    const bool sizeValid = sizeRead && readSize >= 1;
    // The prevalence must be read and above 0, and the size must be a whole number of at least 1;
    // the message covers both words when both are bad.
    if (!prevalenceRead || !(prevalence > 0.0f) || !sizeValid) {
        std::ostringstream message;
        message << "A Prevalence of ";
        if (prevalenceRead)
            message << prevalence << " is invalid. Prevalence must be greater than 0.0\n";
        else if (Utility::IsDecimalNumber(prevalenceWord))
            message << prevalenceWord << " is out of range: "
                    << Utility::TooLarge(Utility::Precision::Single, "this setting") << ".\n";
        else
            message << prevalenceWord << " is invalid. Prevalence must be greater than 0.0\n";
        if (!sizeValid)
            message << "The largest interaction size, " << sizeWord << ", must be a whole number of at least 1.\n";
        Utility::Abort(message.str() + definitionSyntax);
    }

    bool complete = true;
    // Each pass reads one locus entry; the loop ends when the stream fails or is exhausted, or
    // when the word in the allele position is not MAJ or MIN.
    while (definition && !definition.eof()) {
        long long chromosome = -1;
        long long locus = -1;
        float freq1 = 0.0f;
        float freq2 = 0.0f;
        std::string label;
        std::string allele;
        if (byIndex) {
            const DiseaseLocus pair = GetLocus(definition);
            definition >> allele;
            // GetLocus returns NoLocus for both parts when no chromosome word remains, or when a
            // chromosome number is the last word, and the pool check is skipped in that case.
            if (pair.chromosome != NoLocus && pair.locus != NoLocus) {
                // Refused here, before anything reads the locus.
                if (pools == nullptr || !pools->GetAlleleFrequency(pair.chromosome, pair.locus, freq1, freq2))
                    Utility::Abort(BadLocusMessage(pair.chromosome, pair.locus));
                chromosome = pair.chromosome;
                locus = pair.locus;
            }
            // Reaching the end of the line leaves allele empty, so this is also the normal end of
            // the list; the definition is complete only if at least one locus was taken.
            if (allele != "MAJ" && allele != "MIN") {
                // The locus lines end here.
                complete = !loci.empty();
                break;
            }
        } else {
            definition >> label >> allele;
            // In label mode an empty label ends the list, while a bad allele word rejects the
            // whole definition.
            if (label.empty())
                break;
            Locus reference;
            if (pools == nullptr || !pools->GetLocusReference(label.c_str(), reference))
                Utility::Abort("Unable to find SNP, " + label + ", anywhere!\n"
                               "Every locus of a logistic model must be known to the pools.\n");
            chromosome = reference.GetChromID();
            locus = reference.GetID();
            freq1 = reference.Freq1();
            freq2 = reference.Freq2();
            if (allele != "MAJ" && allele != "MIN")
                return false;
        }
        // Only a position that was read is configured; chromosome keeps -1 otherwise.
        if (chromosome < 0)
            continue;
        // The risk allele is chosen by comparing the two frequencies, the same
        // way whether the locus is named by index or by label.
        const RiskChoice choice = allele == "MAJ" ? RiskChoice::Major : RiskChoice::Minor;
        // With freq1 0.3 and freq2 0.7, MIN picks the first allele (0.3) and MAJ the second (0.7);
        // on equal frequencies both choices pick the first allele.
        const bool firstAllele = RiskIsFirstAllele(choice, freq1, freq2);
        const float risk = firstAllele ? freq1 : freq2;

        // The key uses 1-based numbers, so chromosome 0, locus 14 becomes "1:15";
        // GetModelConfiguration writes these numbers back, and GetLocus subtracts 1 again.
        const std::string key = std::to_string(chromosome + 1) + ":" + std::to_string(locus + 1);
        // Duplicates are refused here, so each ConfigureLocus call adds a new key and gives the
        // record a new index.
        if (details.count(key) != 0)
            Utility::Abort(BadLocusMessage(static_cast<unsigned>(chromosome),
                                                          static_cast<unsigned>(locus)) +
                           "The locus " + key + " is named more than once in the model definition.\n");
        std::string betaWord, codeWord;
        definition >> betaWord >> codeWord;
        float beta = 0.0f;
        float code = 0.0f;
        const bool betaRead = Utility::ParseFloat(betaWord, beta);
        // The beta and the heterozygote code are both required; whichever fails first is named in
        // the too-large note.
        if (!betaRead || !Utility::ParseFloat(codeWord, code)) {
            // A number that single precision cannot hold is told as too large.
            const std::string& refused = betaRead ? codeWord : betaWord;
            const std::string tooLarge =
                Utility::IsDecimalNumber(refused)
                    ? " The value " + refused + " is out of range: " +
                          Utility::TooLarge(Utility::Precision::Single, "this setting") + "."
                    : "";
            Utility::Abort("Invalid beta or heterozygote code, '" + betaWord + "' '" + codeWord + "', for the locus " +
                           key + " of the OSTREL model definition (DEFINE_MODEL)." + tooLarge + "\n" +
                           definitionSyntax);
        }
        ConfigureLocus(static_cast<unsigned>(chromosome), static_cast<unsigned>(locus), beta, risk, code, firstAllele);
        // Set in place: storing a record announces it.
        details.find(key)->second.choice = choice;
        AddDiseaseLoci(label.c_str(), static_cast<unsigned>(chromosome), static_cast<unsigned>(locus), risk);
    }
    std::cout << std::flush;
    // The model size follows the loci that AddDiseaseLoci added, including when the loop stopped
    // early.
    SetModelSize(loci.size());
    return complete;
}

bool OstrelModel::ConfigureLocus(unsigned chromosome, unsigned locus, float beta, float freq, float heteroCode,
                                 bool firstAllele) {
    const std::string key = std::to_string(chromosome + 1ull) + ":" + std::to_string(locus + 1ull);
    // The key is inserted before the record is built so that details.size() already counts it: the
    // third locus gets index 3, the 1-based position the engine's add_interaction expects.
    if (details.find(key) == details.end()) {
        const ModelDetails empty;
        const std::pair<const std::string, ModelDetails> entry(key, empty);
        details.insert(entry);
    }
    const ModelDetails built(beta, heteroCode, freq, key, static_cast<unsigned>(details.size()), firstAllele);
    const ModelDetails stored(built);
    details[key] = stored;
    std::cout << "Adding beta values for locus(" << details.size() << "): " << key << " (" << beta
              << ") with the allele frequency of: " << freq << "\n";
    lociKeys.push_back(key);
    return true;
}

// Minor takes the first allele unless it is strictly more common, and Major takes it unless it is
// strictly rarer, so ties go to the first allele.
bool OstrelModel::RiskIsFirstAllele(RiskChoice choice, float freq1, float freq2) {
    if (choice == RiskChoice::Minor)
        return !(freq1 > freq2);
    return !(freq2 > freq1);
}

void OstrelModel::Refresh(PoolManager* pools) {
    if (pools == nullptr)
        return;
    // The reference locus is the same element that RefreshLocusFrequency updates, so the
    // frequencies read below are the refreshed ones.
    for (std::size_t j = 0; j < loci.size(); ++j) {
        const DiseaseLocus& locus = loci[j];
        // A locus the pools cannot give keeps what it has.
        if (!RefreshLocusFrequency(loci[j], *pools))
            continue;
        // A loaded table keeps the risk alleles it was built for.
        if (loaded || j >= lociKeys.size())
            continue;
        const auto at = details.find(lociKeys[j]);
        if (at == details.end() || at->second.choice == RiskChoice::Given)
            continue;
        ModelDetails& d = at->second;
        // The risk allele is chosen again from the new frequencies with the choice made at Init,
        // and the record's freq follows that choice.
        d.firstAllele = RiskIsFirstAllele(d.choice, locus.freq1, locus.freq2);
        d.freq = d.firstAllele ? locus.freq1 : locus.freq2;
    }
}

void OstrelModel::Load() {
    // Loading twice would call start_model a second time, which ends the process in the engine, so
    // a second call only prints a notice.
    if (loaded) {
        std::cout << "Cowardly refusing to reinitialize Ostrel with the configuration: " << interactionFile << "\n"
                  << std::flush;
        return;
    }
    const int n = static_cast<int>(loci.size());
    std::cout << std::flush;
    // The engine requires this order: start_model, then add_locus for each locus in lociKeys order
    // (which fixes the engine's locus numbering), then the terms, then close_model.
    engine.start_model(n, maxInteraction, static_cast<double>(prevalence));
    std::cout << "Ostrel Model Initialization Begun: \n\tLoci Count: " << n
              << "\n\tMax Interaction Size: " << maxInteraction << "\n\tPrevalence: " << prevalence << "\n";
    for (const std::string& key : lociKeys) {
        const ModelDetails& d = details.at(key);
        std::cout << std::flush;
        engine.add_locus(static_cast<double>(d.heteroCode), static_cast<double>(d.freq));
        std::cout << "\t\tAdd Locus: " << d.key << "\t" << d.heteroCode << "\t" << d.freq << "\n";
    }
    SetupInteractions();

    std::cout << std::flush;
    const int count = engine.close_model();
    // close_model returns 0 when not every locus was added; the sample is then empty and
    // DrawSeedSample draws nothing.
    std::vector<int> ids(static_cast<std::size_t>(count > 0 ? count : 0));
    GenerateSeedData(count, ids.data());
    loaded = true;

    std::cout << "\nDisease model in use: " << interactionFile << "\n";
    std::cout << std::setw(30) << "";
    for (std::size_t i = 0; i < loci.size(); ++i)
        std::cout << (i ? "x" : "") << loci[i].label;
    std::cout << "\n";
    std::cout << "          --Penetrance table: \n";
    for (std::size_t i = 0; i < loci.size(); ++i)
        std::cout << "\tFreq(" << static_cast<char>('A' + i) << "): " << loci[i].freq1 << "\n";
    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, GetModelSize());
    // The loop stops at the shorter of the label list and the penetrance list.
    for (std::size_t i = 0; i < labels.size() && i < penetrances.size(); ++i)
        std::cout << "              " << labels[i] << " : " << penetrances[i] << "\n";
    std::cout << std::flush;
}

void OstrelModel::RefuseInteraction(const std::string& term, const std::string& why) const {
    std::cout << std::flush;
    Ostrel::BailOut("Ostrel Configuration File: " + interactionFile + ": the term " + term + " " + why + ".\n");
}

void OstrelModel::SetupInteractions() {
    // Every record becomes a one-locus term whose beta is the record's beta, using the record's
    // 1-based index as its locus number.
    for (const auto& entry : details) {
        const ModelDetails& d = entry.second;
        const int position = static_cast<int>(d.index);
        std::cout << std::flush;
        engine.add_interaction(1, &position, static_cast<double>(d.beta));
        std::cout << "\t\tAdd Beta for Main Effect " << d.index << " (" << d.key << "): " << d.beta << "\n";
    }
    if (interactionFile == NoInteractions)
        return;

    const std::string path = Utility::StripQuotes(interactionFile);
    // Opening a FIFO would wait for a writer.
    const std::string kind = Utility::SpecialFileKind(path);
    if (!kind.empty()) {
        std::cout << std::flush;
        Ostrel::BailOut("Ostrel Configuration File: " + interactionFile + " is not a regular file (it is " + kind +
                        "): input files must be regular files.\n");
    }
    std::ifstream in(path.c_str());
    if (!in) {
        std::cout << std::flush;
        Ostrel::BailOut("Ostrel Configuration File: " + interactionFile + " can't be opened.\n");
    }
    // Pairs of words, line breaks meaning nothing; read line by line with a
    // bound on every line and on their number, so that a file without line
    // breaks or without end (/dev/zero) is refused at once.
    std::string line;
    std::string term;   // a term still waiting for its beta
    // Terms and betas are paired across line breaks, so "1x2" on one line and "0.5" on the next
    // still make one term.
    for (unsigned lineNo = 1;; ++lineNo) {
        const Utility::LineRead got = Utility::ReadLine(in, line, MaxInteractionLineLength);
        if (got == Utility::LineRead::End)
            break;
        // The line count is checked on the line just read, so a file with exactly
        // MaxInteractionLines lines is accepted.
        if (got == Utility::LineRead::TooLong || got == Utility::LineRead::Failed || lineNo > MaxInteractionLines) {
            std::ostringstream why;
            why << "Ostrel Configuration File: " << interactionFile << ", line " << lineNo << ": ";
            if (got == Utility::LineRead::Failed)
                why << "the file could not be read to its end.\n";
            else if (got == Utility::LineRead::TooLong)
                why << "the line is longer than " << MaxInteractionLineLength
                    << " characters; an interaction file holds pairs of a term and its beta, such as 1x2 0.5.\n";
            else
                why << "the file has more than " << MaxInteractionLines << " lines.\n";
            std::cout << std::flush;
            Ostrel::BailOut(why.str());
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (term.empty()) {
                term = word;
                continue;
            }
            AddInteraction(term, word);
            term.clear();
        }
    }
    // An odd number of words leaves a term without its beta, which ends the process.
    if (!term.empty())
        RefuseInteraction(term, "has no beta after it");
}

// A term such as "1x3" with beta word "0.25" gives positions {1, 3}; the engine itself ends the
// process for a size or locus number out of range.
void OstrelModel::AddInteraction(const std::string& term, const std::string& betaWord) {
    double beta = 0.0;
    if (!Utility::ParseDouble(betaWord, beta))
        RefuseInteraction(term, "has a beta, " + betaWord + ", that is " +
                                    (Utility::IsDecimalNumber(betaWord)
                                         ? "out of range: " + Utility::TooLarge(Utility::Precision::Double, "a beta")
                                         : std::string("not a number")));
    // The positions of the term: 1-based, joined by x.
    std::vector<int> positions;
    std::size_t start = 0;
    // Each piece up to the next x is read as a whole number, so an empty piece from "1xx2" or a
    // trailing x is refused through ParseInt.
    for (;;) {
        const std::size_t end = term.find('x', start);
        const std::string piece = term.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int position = 0;
        if (!Utility::ParseInt(piece, position))
            RefuseInteraction(term, "names a locus, '" + piece + "', that is not a whole number");
        positions.push_back(position);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::cout << "\t\tAdd Interaction: \t";
    for (int position : positions)
        std::cout << position << " ";
    std::cout << "\tBeta: " << beta << "\n" << std::flush;
    engine.add_interaction(static_cast<int>(positions.size()), positions.data(), beta);
}

void OstrelModel::GenerateSeedData(int count, int* ids) {
    DrawSeedSample(count, ids);
    FitTable(count, ids);
}

void OstrelModel::DrawSeedSample(int count, int* ids) {
    // A count below 1 leaves ids untouched.
    if (count < 1)
        return;
    if (poolManager == nullptr || poolCount == 0)
        Utility::Abort("The logistic model has no pools to draw its seed sample from.\n");

    // Per pool in draw order, the model loci it holds: the model position
    // and the allele of every chromosome of the pool at the locus, laid out
    // in one short column per locus, so that a draw reads two bytes where it
    // would otherwise chase two whole chromosomes.
    struct Column {
        unsigned position;
        std::vector<unsigned char> alleles;
    };
    struct PoolLoci {
        ChromPool* pool;
        std::vector<Column> columns;
    };
    std::vector<PoolLoci> plan;
    // Pools are taken in order and the plan stops at the first pool the manager does not return.
    for (unsigned p = 0; p < poolCount; ++p) {
        ChromPool* pool = poolManager->GetChromosome(p);
        if (pool == nullptr)
            break;
        PoolLoci entry{pool, {}};
        const std::size_t size = pool->GetDrawSize();
        for (unsigned j = 0; j < loci.size(); ++j) {
            if (loci[j].chromosome != p)
                continue;
            Column column{j, std::vector<unsigned char>(size)};
            for (std::size_t c = 0; c < size; ++c)
                column.alleles[c] = pool->DrawnAllele(c, loci[j].locus) ? 1 : 0;
            entry.columns.push_back(std::move(column));
        }
        plan.push_back(std::move(entry));
    }
    // Each locus's contribution to the identifier for each pool code.
    const unsigned n = static_cast<unsigned>(loci.size());
    // The table holds three entries per locus, one for each sum of two allele bytes (0, 1 or 2),
    // already converted to risk-allele counts and weighted by GetMultiplier.
    std::vector<int> contribution(3u * n);
    for (unsigned j = 0; j < n; ++j)
        for (int g = 0; g < 3; ++g)
            contribution[3u * j + static_cast<unsigned>(g)] =
                static_cast<int>(GetMultiplier(static_cast<unsigned>(ConvertGenotype(static_cast<int>(j), g)), j));

    for (int i = 0; i < count; ++i) {
        int id = 0;
        for (PoolLoci& entry : plan) {
            unsigned a = 0, b = 0;
            // Each pool draws one chromosome pair per sample, including pools that hold no model
            // locus.
            entry.pool->DrawUnusedPair(0, a, b);
            for (const Column& column : entry.columns)
                id += contribution[3u * column.position + column.alleles[a] + column.alleles[b]];
        }
        ids[i] = id;
    }
}

// Builds the same identifiers by drawing whole individuals and reading each model locus's genotype
// from them.
void OstrelModel::DrawSeedSampleLiteral(int count, int* ids) {
    if (count < 1)
        return;
    if (poolManager == nullptr || poolCount == 0)
        Utility::Abort("The logistic model has no pools to draw its seed sample from.\n");
    for (int i = 0; i < count; ++i) {
        Individual individual(0, 0, poolCount);
        poolManager->DrawIndividual(individual);
        unsigned id = 0;
        for (unsigned j = 0; j < loci.size(); ++j) {
            const int g = individual.GetGenotype(loci[j].chromosome, loci[j].locus);
            id += GetMultiplier(static_cast<unsigned>(ConvertGenotype(static_cast<int>(j), g)), j);
        }
        ids[i] = static_cast<int>(id);
    }
}

void OstrelModel::FitTable(int /*count*/, int* ids) {
    // find_x0 sets the engine's baseline, which is why it must come before any fx call.
    engine.find_x0(ids);
    SetModelSize(loci.size());
    const int cells = static_cast<int>(cellCount);
    // The penetrance of engine identifier g is stored under the pool-code index of the same
    // genotype.
    for (int g = 0; g < cells; ++g)
        AddPenetrance(static_cast<unsigned>(ConvertOstrelGenotype(g)), engine.fx(g));
}

// Returns the record of the j-th locus in lociKeys order, or null for a position out of range or a
// key missing from details.
const OstrelModel::ModelDetails* OstrelModel::Record(int j) const {
    if (j < 0 || static_cast<std::size_t>(j) >= lociKeys.size())
        return nullptr;
    const auto at = details.find(lociKeys[static_cast<std::size_t>(j)]);
    return at == details.end() ? nullptr : &at->second;
}

// For a first-allele locus the counts are reversed (code 0 becomes 2); otherwise the code is
// unchanged, as it also is for an unknown locus or a code outside 0 to 2.
int OstrelModel::ConvertGenotype(int locus, int genotype) {
    const ModelDetails* record = Record(locus);
    if (record == nullptr || genotype < 0 || genotype > 2)
        return genotype;
    return record->firstAllele ? conversions[3 + genotype] : conversions[genotype];
}

// With two loci and g = 5, the digits are 1 and 2; the result is 3 * 1 + 0 = 3 if the second
// locus's risk allele is its first allele, and 5 otherwise.
int OstrelModel::ConvertOstrelGenotype(int g) {
    const int n = static_cast<int>(loci.size());
    if (n < 1)
        return g;
    int rest = g;
    int result = 0;
    // Digits are taken from the most significant end with powers of 3, and the last digit is the
    // remainder.
    for (int j = 0; j < n - 1; ++j) {
        const int p = PowerOfThree(n - 1 - j);
        const int digit = rest / p;
        rest %= p;
        result += p * ConvertGenotype(j, digit);
    }
    return result + ConvertGenotype(n - 1, rest);
}

// One code per locus in model order; each is converted and weighted with GetMultiplier for its
// position.
unsigned OstrelModel::BuildConvertedGenotypeIndex(std::vector<unsigned>& codes) {
    unsigned index = 0;
    for (std::size_t j = 0; j < codes.size(); ++j)
        index += GetMultiplier(static_cast<unsigned>(ConvertGenotype(static_cast<int>(j), static_cast<int>(codes[j]))),
                               static_cast<unsigned>(j));
    return index;
}

void OstrelModel::DrawIndividual(Individual& individual) {
    if (poolManager != nullptr)
        poolManager->DrawIndividual(individual);
}

void OstrelModel::ReserveIndividual(Individual& individual) {
    if (poolManager != nullptr)
        poolManager->ReserveIndividual(individual);
}

void OstrelModel::GenerateReport(std::ostream& os, unsigned width) {
    os << std::setw(static_cast<int>(width)) << std::right << "Model Type: " << Details() << "\n";
}

std::string OstrelModel::Details() { return "Ostrel Model "; }

void OstrelModel::GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& pool) {
    os << "<H3>OSTREL Based Model:</H3>\n";
    // The report warns when the given locus list has a different length from the model's loci, and
    // prints the table anyway.
    if (loci.size() != pool.size())
        os << "<B>Invalid Locus List Specified</B>";
    ReportPenetranceTable(os);
}

std::string OstrelModel::GetModelConfiguration() {
    static const char* const alleleWords[2] = {"MIN", "MAJ"};
    std::ostringstream line;
    line << "DEFINE_MODEL OSTREL INDEX \"" << interactionFile << "\" " << prevalence << " " << maxInteraction;
    for (const auto& entry : details) {
        const ModelDetails& d = entry.second;
        std::string key = d.key;
        // The key's colon becomes a space, so "2:15" is written as chromosome 2, locus 15, the
        // INDEX form that Init reads.
        const std::size_t colon = key.find(':');
        if (colon != std::string::npos)
            key[colon] = ' ';
        std::cout << "Model Details: " << d.key << " " << (d.firstAllele ? 1 : 0) << " " << d.beta << " "
                  << d.heteroCode << "\n";
        line << "    " << key << " " << alleleWords[d.firstAllele ? 1 : 0] << " " << d.beta << " " << d.heteroCode;
    }
    std::cout << std::flush;
    return line.str();
}

} // namespace StatusModel
} // namespace Simulation
