// DATASET lines: the samples of the dataset mode.

#include "app/Config.h"

#include "datasets/BasicSample.h"
#include "datasets/ContinuousSample.h"
#include "datasets/PedigreeSample.h"
#include "foundation/Fatal.h"
#include "foundation/StrictNumber.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Halvex {

namespace {

// Every refusal of a line ends with the syntax text of the line's type, after the problem found.
typedef Config::ConfigKeywords K;

const char* const kCaseControlSyntax =
    "Correct syntax: \n\tDATASET CC name [num aff] [num unaff] [genotype error] [phenocopy error] [missing data]\n";
const char* const kContinuousSyntax = "Correct syntax: \n\tDATASET CONT name [individual count] [genotype error] "
                                      "[phenocopy error] [missing data]\n";
const char* const kTailsSyntax = "Correct syntax: \n\tDATASET CONT_TAILS name [num lower tail] [num mid] [num upper "
                                 "tail] [genotype error] [phenocopy error] [missing data]\n";
const char* const kPedigreeSyntax =
    "Correct syntax: \n\tDATASET PED name [genotype error] [phenocopy error] [missing data]\n";
const char* const kPedigreeContinuousSyntax =
    "Correct syntax: \n\tDATASET PED_CONT name [genotype error] [phenocopy error] [missing data]\n";
const char* const kFlexiSyntax = "Correct Syntax: \t\nDATASET FLEXIPED affected_sibs unaffected_sibs genotype_error "
                                 "phenotype_error missing_data\n";
const char* const kFamilyTypeSyntax =
    "Correct syntax: \n\tDATASET FAMTYPE [num aff] [num unaff] [num extra] [family count]\n";
// Shown when a FAMTYPE line asks for neither affected nor unaffected children.
const char* const kInvalidFamilyTypeSyntax = "Correct Syntax: \t\nDATASET PED affected_sibs unaffected_sibs "
                                             "extra_sibs genotype_error phenotype_error missing_data\n";
// Follows the syntax when a CONT or CONT_TAILS line asks for no individual at all.
const char* const kNoIndividualHint =
    "-- Hint There must be at least 1 individidual in the dataset before drawing datasets.\n";

// The fields of a DATASET line after its type word, read one word at a time.
// A field that is not what it must be ends the run with the line's own
// message (head), the field named with its value, and the correct form.
class DatasetFields {
public:
    // Reading the keyword and the type word here lets Name, Count and Rate start at the first
    // field after the type word.
    DatasetFields(const std::string& line, std::string head, std::string syntax)
        : in(line), head(std::move(head)), syntax(std::move(syntax)) {
        in >> keyword >> type;
    }

    // The sample's name. It becomes part of every dataset file name, so it
    // must keep the files in the output folder.
    std::string Name() {
        // An empty word means the line ran out before the name. The checks go in order: a path
        // separator, then "..", then any control character. For example, "x..y" is refused for
        // "..", and "a/b" is refused for its separator.
        const std::string word = Word();
        std::string problem;
        if (word.empty())
            problem = "Missing value for DATASET " + type + " name.";
        else if (word.find('/') != std::string::npos || word.find('\\') != std::string::npos)
            problem = "Invalid value for DATASET " + type + " name: " + word + ". It names the dataset files and "
                      "must not hold a path separator.";
        else if (word.find("..") != std::string::npos)
            problem = "Invalid value for DATASET " + type + " name: " + word + ". It names the dataset files and "
                      "must not hold \"..\".";
        else
            for (char ch : word)
                if (static_cast<unsigned char>(ch) < 32 || ch == 127)
                    problem = "Invalid value for DATASET " + type + " name. It names the dataset files and must "
                              "not hold a control character.";
        if (!problem.empty())
            Utility::Abort(head + problem + "\n" + syntax);
        return word;
    }
    // ParseUnsigned fills a 32-bit value. Refuse never returns, so a value comes back only when
    // the word parsed.
    unsigned Count(const char* field) {
        const std::string word = Word();
        std::uint32_t value = 0;
        if (!Utility::ParseUnsigned(word, value))
            Refuse(field, word, "A whole number from 0 to 4294967295 is needed.");
        return value;
    }
    // A rate: a fraction of the individuals.
    float Rate(const char* field) {
        const std::string word = Word();
        float value = 0.0f;
        // Written as a negated range test, so that a NaN, which fails both comparisons, is refused
        // along with values below 0 or above 1.
        if (!Utility::ParseFloat(word, value) || !(value >= 0.0f && value <= 1.0f))
            Refuse(field, word, "A decimal number from 0 to 1 is needed.");
        return value;
    }
    // The three rates that end every sample line, in their order.
    struct Rates {
        float genotypeError;
        float phenocopyError;
        float missingData;
    };
    // Separate statements fix the reading order: genotype error, then phenocopy error, then
    // missing data. This matches the syntax texts.
    Rates ErrorRates() {
        Rates rates;
        rates.genotypeError = Rate("[genotype error]");
        rates.phenocopyError = Rate("[phenocopy error]");
        rates.missingData = Rate("[missing data]");
        return rates;
    }
    const std::string& Keyword() const { return keyword; }
    const std::string& Type() const { return type; }

private:
    // At the end of the line the word stays empty, which callers take as a missing value. Words
    // after the last field read are never looked at.
    std::string Word() {
        std::string word;
        in >> word;
        return word;
    }
    // Builds, for example, "Missing value for DATASET CC [num aff]." for an empty word, or
    // "Invalid value for DATASET CC [num aff]: x." for a bad one. The line's head comes before it,
    // and the need and the syntax text come after.
    [[noreturn]] void Refuse(const char* field, const std::string& value, const char* needed) {
        const std::string named = "DATASET " + type + " " + field;
        Utility::Abort(head + (value.empty() ? "Missing value for " + named + "." : "Invalid value for " + named +
                                                                                         ": " + value + ".") +
                       " " + needed + "\n" + syntax);
    }

    std::istringstream in;
    std::string head;
    std::string syntax;
    std::string keyword;
    std::string type;
};

// A continuous-outcome sample of the given class quotas, appended to the
// samples with its line, and its rates as they are kept.
void AddContinuousSample(Config& config, const std::string& line, unsigned quota1, unsigned quota0,
                         unsigned quota2, const DatasetFields::Rates& rates, const std::string& name) {
    // The unique_ptr frees the sample if push_back throws. The pointer is released only once
    // `samples` holds it, and the key in datasetLines is that same pointer.
    std::unique_ptr<Simulation::Sample> sample(new Simulation::ContinuousSample(
        quota1, quota0, quota2, rates.genotypeError, rates.phenocopyError, rates.missingData, name.c_str()));
    config.samples.push_back(sample.get());
    config.datasetLines[sample.release()] = line;
    std::cout << "Genotype Error:\t\t" << rates.genotypeError << "\nPhenocopy Error:\t\t" << rates.phenocopyError
              << "\nMissing Data:\t\t" << rates.missingData << "\n"
              << std::flush;
}

} // namespace

// A null text is read as an empty line, so the type is empty and the line ends up as an unknown
// type. Columns count the whole line, keyword and type included. For example, "DATASET CC n 10 10
// 0 0 0" has 8.
void Config::AddDataset(const char* text) {
    const std::string line = text ? text : "";
    const unsigned columns = CountColumns(line.c_str());
    std::string type;
    {
        // The type word is read on its own first, so the branch and its syntax text can be chosen
        // before any field is parsed.
        std::istringstream words(line);
        std::string keyword;
        words >> keyword >> type;
    }
    // PED, PED_CONT, FAMTYPE and FLEXIPED refusals start with `unexpected`. CC, CONT and
    // CONT_TAILS refusals also add the case/control note.
    const std::string unexpected = "Unexpected format: " + line + "\n";
    const std::string caseControl = unexpected + "-- Unable to configure case/control\n";

    // Pedigree lines have no column check: a missing field is refused by DatasetFields, and extra
    // words are ignored.
    if (type == K::AddFamily || type == K::PedContinuous) {
        const bool continuous = type == K::PedContinuous;
        DatasetFields fields(line, unexpected, continuous ? kPedigreeContinuousSyntax : kPedigreeSyntax);
        const std::string name = fields.Name();
        const DatasetFields::Rates rates = fields.ErrorRates();
        std::unique_ptr<Simulation::PedigreeSample> sample;
        if (continuous)
            sample.reset(new Simulation::PedigreeContinuousSample(rates.genotypeError, rates.phenocopyError,
                                                                  rates.missingData, name.c_str()));
        else
            sample.reset(new Simulation::PedigreeSample(rates.genotypeError, rates.phenocopyError,
                                                        rates.missingData, name.c_str()));
        samples.push_back(sample.get());
        datasetLines[sample.get()] = line;
        // Later FAMTYPE lines attach to this sample until another PED or PED_CONT line. Other
        // sample lines do not reset it, so a FAMTYPE after a CC line still goes to the earlier
        // pedigree.
        lastPedigree = sample.release();
        return;
    }
    if (type == K::AddFamilyType) {
        DatasetFields fields(line, unexpected, kFamilyTypeSyntax);
        // All four counts are parsed before the pedigree check, so a malformed count is reported
        // ahead of a missing PED line.
        const unsigned affected = fields.Count("[num aff]");
        const unsigned unaffected = fields.Count("[num unaff]");
        const unsigned extra = fields.Count("[num extra]");
        const unsigned count = fields.Count("[family count]");
        if (!lastPedigree)
            Utility::Abort("Error: " + fields.Keyword() + " " + type + " was used before a family was defined\n");
        // Families are held whole in memory, and every attempt at one breeds
        // all its children: both are capped.
        const std::string invalid = "Invalid Family Type Definition:\n\t" + line + "\n";
        // Summed in 64 bits so three 32-bit counts cannot wrap. For example, 4294967295 + 1 + 0
        // gives 4294967296, which is refused rather than read as 0.
        const unsigned long long children = static_cast<unsigned long long>(affected) + unaffected + extra;
        if (children > Simulation::PedigreeSample::maxChildrenPerFamily)
            Utility::Abort(invalid + "A family may have at most " +
                           std::to_string(Simulation::PedigreeSample::maxChildrenPerFamily) +
                           " children: [num aff] + [num unaff] + [num extra] is " + std::to_string(children) +
                           " here.\n" + kFamilyTypeSyntax);
        if (count > Simulation::PedigreeSample::maxFamiliesPerMakeup)
            Utility::Abort(invalid + "A family type may ask for at most " +
                           std::to_string(Simulation::PedigreeSample::maxFamiliesPerMakeup) +
                           " families per dataset: [family count] is " + std::to_string(count) + " here.\n" +
                           kFamilyTypeSyntax);
        // The limit covers the families of all of this sample's types together. For example,
        // 4294967000 already asked for plus a count of 400 is refused.
        if (static_cast<unsigned long long>(lastPedigree->GetFamilyCount()) + count > 4294967295ull)
            Utility::Abort(invalid + "The family types of the sample " + lastPedigree->GetLabel() +
                           " would ask for more than 4294967295 families per dataset.\n");
        // The family count is the line's last number, the extra children its
        // third.
        lastPedigree->AddFamilyType(affected, unaffected, count, extra);
        // Each FAMTYPE line is joined to its sample's lines with a line end and a tab, the form
        // DatasetLines returns.
        datasetLines[lastPedigree] += "\n\t" + line;
        // A type of only extra children is refused. For example, "DATASET FAMTYPE 0 0 2 5" ends
        // the run.
        if (static_cast<unsigned long long>(affected) + unaffected == 0)
            Utility::Abort("Invalid Family Type Definition:\n\t" + line + "\n" + kInvalidFamilyTypeSyntax);
        return;
    }
    // The fields are checked so a malformed line gets its own message, but a well-formed FLEXIPED
    // line still ends the run below. The name is read only to reach the later fields.
    if (type == K::AddFamilyRandom) {
        DatasetFields fields(line, unexpected, kFlexiSyntax);
        fields.Name();
        const unsigned maxChildren = fields.Count("[max children]");
        fields.ErrorRates();
        if (maxChildren == 0)
            Utility::Abort("No upper limit to children count specified on FLEXIPED. \n\t" + line + "\n" +
                           kFlexiSyntax);
        // The line gives no family count and no makeup, and there is no rule
        // to build such families by.
        Utility::Abort("DATASET FLEXIPED: pedigree samples of mixed families have no family build and are not "
                       "supported: " +
                       line + "\n");
    }
    if (type == K::AddCC) {
        // CC needs exactly name, two counts and three rates.
        if (columns != 8)
            Utility::Abort(caseControl + kCaseControlSyntax);
        DatasetFields fields(line, caseControl, kCaseControlSyntax);
        const std::string name = fields.Name();
        const unsigned affected = fields.Count("[num aff]");
        const unsigned unaffected = fields.Count("[num unaff]");
        const DatasetFields::Rates rates = fields.ErrorRates();
        // No affected individuals is allowed; it only prints a notice that no status column will
        // be written.
        if (affected == 0)
            std::cout << "!! Due to the absence of affecteds present, no status column will be written\n"
                      << std::flush;
        // The third quota is 0: a case/control sample has only the affected and unaffected
        // classes.
        std::unique_ptr<Simulation::Sample> sample(new Simulation::BasicSample(
            affected, unaffected, 0, rates.genotypeError, rates.phenocopyError, rates.missingData, name.c_str()));
        samples.push_back(sample.get());
        datasetLines[sample.release()] = line;
        return;
    }
    if (type == K::AddCont) {
        if (columns != 7)
            Utility::Abort(caseControl + kContinuousSyntax);
        DatasetFields fields(line, caseControl, kContinuousSyntax);
        const std::string name = fields.Name();
        const unsigned count = fields.Count("[individual count]");
        const DatasetFields::Rates rates = fields.ErrorRates();
        // A CONT sample of zero individuals is refused, with the line shown after the syntax and
        // hint.
        if (count == 0)
            Utility::Abort(std::string(kContinuousSyntax) + kNoIndividualHint + line + "\n");
        // The whole sample is class 1: a model without thresholds gives every
        // outcome that class.
        AddContinuousSample(*this, line, count, 0, 0, rates, name);
        return;
    }
    if (type == K::AddContTails) {
        if (columns != 9)
            Utility::Abort(caseControl + kTailsSyntax);
        DatasetFields fields(line, caseControl, kTailsSyntax);
        const std::string name = fields.Name();
        const unsigned lower = fields.Count("[num lower tail]");
        const unsigned middle = fields.Count("[num mid]");
        const unsigned upper = fields.Count("[num upper tail]");
        const DatasetFields::Rates rates = fields.ErrorRates();
        // CONT_TAILS is refused only when all three counts are 0; any single non-zero tail or
        // middle is enough.
        if (lower == 0 && middle == 0 && upper == 0)
            Utility::Abort(std::string(kTailsSyntax) + kNoIndividualHint + line + "\n");
        // The lower tail is class 1, the upper tail class 0, the middle
        // class 2.
        AddContinuousSample(*this, line, lower, upper, middle, rates, name);
        return;
    }
    // An unknown type is only reported. The method returns, no sample is added and reading goes
    // on.
    std::cout << "Unknown dataset type: " << type << ". Possible types include: " << K::AddFamily << " and "
              << K::AddCC << "\n"
              << std::flush;
}

// A sample made from DATASET lines returns those lines. Any other sample returns its GetDetails
// text with trailing line ends removed and a tab after each inner line end.
std::string Config::DatasetLines(Simulation::Sample* sample) const {
    const auto at = datasetLines.find(sample);
    if (at != datasetLines.end())
        return at->second;
    std::string details = sample ? sample->GetDetails() : std::string();
    while (!details.empty() && details.back() == '\n')
        details.pop_back();
    // Each search resumes at at + 2 to step past the tab just inserted. For example, "a\nb\nc\n"
    // is trimmed to "a\nb\nc" and becomes "a\n\tb\n\tc".
    for (std::size_t at = details.find('\n'); at != std::string::npos; at = details.find('\n', at + 2))
        details.insert(at + 1, "\t");
    return details;
}

// Samples that are not pedigree samples are skipped. Only the first pedigree sample with no
// families is reported, by its 1-based position, before false is returned.
bool Config::HasFamilies() const {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto* pedigree = dynamic_cast<const Simulation::PedigreeSample*>(samples[i]);
        if (!pedigree || pedigree->GetFamilyCount() > 0)
            continue;
        std::cout << "Sample " << i + 1 << " (" << samples[i]->Details() << ") asks for no family:\n\t"
                  << DatasetLines(samples[i])
                  << "\nA pedigree sample draws the families of the DATASET FAMTYPE lines that follow its line; add at "
                     "least one that asks for families.\n"
                  << kFamilyTypeSyntax << std::flush;
        return false;
    }
    return true;
}

} // namespace Halvex
