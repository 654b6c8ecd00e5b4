/*
 * Reads a configuration made of keyword lines and sends each one to a handler that parses it,
 * checks its range and stores it. Some values go into this Config's own fields; others go into
 * static settings of the pool, growth, LD, plotting, individual and search classes, which all
 * later users share. LoadSettings passes a file, with this Config, to a LineParser, and SetValues
 * looks up each keyword in a table built once. INCLUDE lines call LoadSettings again, with a stack
 * of the files being read that blocks self-inclusion and too deep nesting. A bad value ends the
 * run through Utility::Abort with a message that names the keyword, the value and the correct
 * syntax. Order matters: a chromosome line must come before ADD_BLOCK, and MIN/MAX_POOL_SIZE must
 * come before GROWTH_RATE.
 */
#include "app/Config.h"

#include "datasets/PedigreeSample.h"
#include "datasets/Sample.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "foundation/StrictNumber.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"
#include "ld/LocusSelection.h"
#include "models/OstrelRandom.h"
#include "models/PenetranceModel.h"
#include "search/GAModel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

namespace Halvex {

using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::PopulationGrowth::GrowthRate;

// K is short for the keyword holder, so the definitions below and the handler table can write
// K::Name.
typedef Config::ConfigKeywords K;

// Each string is the exact text a configuration line begins with; the handler table matches it
// with a case-sensitive std::map lookup, so "pool_size" finds no handler.
const char* const K::PoolSize = "POOL_SIZE";
const char* const K::RandomSeed = "SEED";
const char* const K::FirstDropPoint = "FIRST_DROP_POINT";
const char* const K::DropFrequency = "DROP_FREQUENCY";
const char* const K::DropCount = "DROP_COUNT";
const char* const K::DatasetCount = "DATASET_COUNT";
const char* const K::FamilyCount = "FAMILY_COUNT";
const char* const K::IndividualCount = "INDIVIDUAL_COUNT";
const char* const K::DumpGenerationZero = "DUMP_GENERATION_ZERO";
// The text written in files is not always the constant's name: this one is spelled
// CLOSE_POOLS_BETWEEN_DROPS.
const char* const K::ClosePoolsBetweenAdvancements = "CLOSE_POOLS_BETWEEN_DROPS";
const char* const K::BinaryDatasets = "BINARY_DATASETS";
const char* const K::IncludeConfiguration = "INCLUDE";
const char* const K::AddChromosome = "ADD_CHROMOSOME";
const char* const K::LoadChromosome = "LOAD_CHROMOSOME";
const char* const K::SeedChromosome = "SEED_CHROMOSOME";
const char* const K::AddBlock = "ADD_BLOCK";
const char* const K::DefaultBlock = "DEFAULT_BLOCK";
const char* const K::DefaultAlleleFreq = "DEFAULT_ALLELE_FREQ";
const char* const K::AlleleFrequency = "ALLELE_FREQUENCY";
const char* const K::AlleleFreqRange = "ALLELE_FREQ_RANGE";
const char* const K::GrowthRate = "GROWTH_RATE";
const char* const K::SetMappingFn = "SET_MAPPING_FN";
const char* const K::OffspringPerMating = "OFFSPRING_PER_MATING";
const char* const K::DefineModel = "DEFINE_MODEL";
const char* const K::Dataset = "DATASET";
const char* const K::LocSelection = "LOCUS_SELECTOR";
const char* const K::AddRegion = "ADD_REGION";
const char* const K::TargetPopSize = "TARGET_POP_SIZE";
const char* const K::MaxPoolSize = "MAX_POOL_SIZE";
const char* const K::MinPoolSize = "MIN_POOL_SIZE";
const char* const K::RandomizeAlleleFreq = "RANDOMIZE_ALLELE_FREQ";
const char* const K::SimultaneousChrom = "SIMULTANEOUS_CHROM";
const char* const K::ThreadsPerChrom = "THREADS_PER_CHROM";
const char* const K::UseOriginalCrossing = "USE_ORIGINAL_CROSSING";
const char* const K::InitialPopulationAdamEve = "INITIAL_POPULATION_ADAM_EVE";
const char* const K::InitialPopulationEden = "INITIAL_POPULATION_EDEN";
const char* const K::FounderCount = "FOUNDER_COUNT";
const char* const K::FounderDistortion = "FOUNDER_DISTORTION";
const char* const K::MaxRepeatCount = "MAX_REPEAT_COUNT";
const char* const K::ParentDistortion = "PARENT_DISTORTION";
const char* const K::ChildDistortion = "CHILD_DISTORTION";
const char* const K::UseStdPedigreeHeader = "USE_STD_PEDIGREE_HEADER";
const char* const K::MinAlleleFreqThresh = "MIN_ALLELE_FREQ_THRESH";
// Another constant whose file text differs from its name: GenerateOverviewLD is spelled
// GENERATE_LD_PLOTS, and the two below are FAST_LD_POOL_SIZE and FAST_LD_PLOT_SIZE.
const char* const K::GenerateOverviewLD = "GENERATE_LD_PLOTS";
const char* const K::NoFastLD = "NO_FAST_LD";
const char* const K::MaxLdIndividualCount = "FAST_LD_POOL_SIZE";
const char* const K::PlotScanSize = "FAST_LD_PLOT_SIZE";
const char* const K::UseAltLD = "USE_ALT_LD";
const char* const K::MaxSnpDistance = "MAX_SNP_DISTANCE";
const char* const K::MaxSnpsPerRow = "MAX_SNPS_PER_ROW";
const char* const K::BlockReportSize = "BLOCK_REPORT_SIZE";
const char* const K::BlockReportBuffer = "LD_REPORT_BUFFER_SIZE";
const char* const K::DrawDPrimePlots = "DRAW_DPRIME_PLOTS";
const char* const K::DrawRSquaredPlots = "DRAW_RSQUARED_PLOTS";
const char* const K::WriteLdReport = "WRITE_LD_REPORT";
const char* const K::MaxLociPerChromReported = "MAX_LOCI_PER_CHROM_REPORTED";
const char* const K::TrueTypeFontName = "FONT";
const char* const K::CssFilename = "CSS_FILENAME";
const char* const K::GenerateModels = "GENERATE_MODELS";
const char* const K::GaIterations = "GA_ITERATIONS";
const char* const K::GaFitnessThreshold = "GA_FITNESS_THRESHOLD";
const char* const K::PedUseOriginalCrossing = "PED_USE_ORIGINAL_CROSSING";
const char* const K::AddCC = "CC";
const char* const K::AddCont = "CONT";
const char* const K::AddContTails = "CONT_TAILS";
const char* const K::AddFamily = "PED";
const char* const K::PedContinuous = "PED_CONT";
const char* const K::AddFamilyType = "FAMTYPE";
const char* const K::AddFamilyRandom = "FLEXIPED";
const char* const K::PenTable = "PENTABLE";
const char* const K::Ostrel = "OSTREL";
const char* const K::Talvik = "TALVIK";
const char* const K::IndexBased = "INDEX";
const char* const K::LabelBased = "LABEL";
const char* const K::SetModel = "SET_MODEL";
const char* const K::PhenoCopy = "PHENOCOPY_ERROR";
const char* const K::GenotypeError = "GENOTYPE_ERROR";
const char* const K::MaxThreadCount = "MAX_THREAD_COUNT";
const char* const K::OverideRecThreadCount = "OVERRIDE_REC_THREAD_COUNT";
const char* const K::AlleleLimits = "ALLELE_LIMITS";

namespace {

// The largest std::uint32_t, 2^32 - 1, used as the default upper bound of every unsigned count.
const std::uint32_t kUnsignedMax = 4294967295u;

// What a refused number must be.
std::string WholeNumberNeeded(long long min, long long max) {
    // For example, WholeNumberNeeded(1, 4294967295) gives "A whole number from 1 to 4294967295 is
    // needed."
    return "A whole number from " + std::to_string(min) + " to " + std::to_string(max) + " is needed.";
}
const char* const kFractionNeeded = "A decimal number from 0 to 1 is needed.";
const char* const kMinorFrequencyNeeded =
    "A decimal number from 0 to 0.5 is needed: no minor-allele frequency is above 0.5.";

// "Invalid value for NAME: value." or, with no value, "Missing value for NAME."
std::string NameTheValue(const std::string& name, const std::string& value) {
    // An empty value means the keyword stood alone on its line, so it is reported as missing
    // rather than invalid.
    if (value.empty())
        return "Missing value for " + name + ".";
    return "Invalid value for " + name + ": " + value + ".";
}

// Ends the run for a value that a single-value keyword cannot take.
[[noreturn]] void RefuseValue(const char* keyword, const char* value, const std::string& needed, const char* form) {
    // A null value is turned into the empty string, so it yields the "Missing value" form; the
    // message ends with the keyword and its expected form on an indented line.
    Utility::Abort(NameTheValue(keyword, value ? value : "") + " " + needed + "\nCorrect syntax: \n\t" + keyword +
                   " " + form + "\n");
}

// The value of a keyword that takes a whole number from min to max, or the
// end of the run.
std::uint32_t Count(const char* keyword, const char* value, const char* form, std::uint32_t min = 0,
                    std::uint32_t max = kUnsignedMax) {
    // A null value is parsed as the empty string; min and max bound the accepted range, and a
    // refusal never returns.
    std::uint32_t number = 0;
    if (!Utility::ParseUnsigned(value ? value : "", number, min, max))
        RefuseValue(keyword, value, WholeNumberNeeded(min, max), form);
    return number;
}

// A count kept in an int: 0 to INT_MAX.
int IntCount(const char* keyword, const char* value, const char* form) {
    // Used for fields stored in an int, so a number above INT_MAX is refused here rather than
    // changed by conversion.
    int number = 0;
    if (!Utility::ParseInt(value ? value : "", number, 0, INT_MAX))
        RefuseValue(keyword, value, WholeNumberNeeded(0, INT_MAX), form);
    return number;
}

// A decimal number converted like atof, which must also fit a float when
// the setting is one.
double Decimal(const char* keyword, const char* value, const char* form, bool asFloat = false) {
    double number = 0.0;
    // With asFloat, a value that fits a double but not a float is refused: 1e39 parses as a double
    // but is above the largest float, so it is refused and the message speaks of single precision.
    if (!Utility::ParseDouble(value ? value : "", number) ||
        (asFloat && std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())))
        RefuseValue(keyword, value,
                    Utility::DecimalNeeded(value ? value : "",
                                           asFloat ? Utility::Precision::Single : Utility::Precision::Double),
                    form);
    // The double is returned unrounded; callers that store a float narrow it themselves.
    return number;
}

// A rate from 0 to 1 (the distortion rates: the share of alleles flipped).
double Fraction(const char* keyword, const char* value, const char* form) {
    double number = 0.0;
    // The negated form also refuses NaN, since every comparison with NaN is false; 0 and 1
    // themselves are accepted.
    if (!Utility::ParseDouble(value ? value : "", number) || !(number >= 0.0 && number <= 1.0))
        RefuseValue(keyword, value, kFractionNeeded, form);
    return number;
}

// A minor-allele frequency from 0 to 0.5. A threshold above 0.5 would leave
// every locus out of the datasets.
double MinorFrequency(const char* keyword, const char* value, const char* form) {
    double number = 0.0;
    // Same pattern as Fraction, with 0.5 as the inclusive upper end.
    if (!Utility::ParseDouble(value ? value : "", number) || !(number >= 0.0 && number <= 0.5))
        RefuseValue(keyword, value, kMinorFrequencyNeeded, form);
    return number;
}

// Thin wrapper so the table's switch handlers read uniformly.
bool ReadSwitch(const char* text) { return Utility::ConfigurationParser::GetBoolean(text); }

// Counts the words of a whole line, the keyword included; the line handlers check this before
// reading any value.
unsigned Columns(const char* line) { return Utility::ConfigurationParser::CountColumns(line); }

// A stream over the line after its keyword.
std::istringstream AfterKeyword(const char* line) {
    // A null line becomes an empty stream; the first word, the keyword, is read and dropped, so
    // the returned stream starts at the first value.
    std::istringstream in(line ? line : "");
    std::string keyword;
    in >> keyword;
    // The stream is returned by move, which std::istringstream supports, keeping its position
    // after the keyword.
    return in;
}

// A count of at least `least`, or the end of the run: smaller and negative
// numbers are refused with `why`, anything else that is not such a count
// with the general form.
unsigned CountOfAtLeast(const char* keyword, const char* value, std::uint32_t least, const char* why,
                        const char* form) {
    // Two tries: first a count in the accepted range; if that fails, the text is parsed as any
    // integer to tell "too small" apart from other faults.
    const std::string text = value ? value : "";
    std::uint32_t count = 0;
    // With least = 2, "5" is accepted at once.
    if (Utility::ParseUnsigned(text, count, least, kUnsignedMax))
        return count;
    long long number = 0;
    // With least = 2, "1" or "-3" parse as integers below 2 and get the specific reason why; "abc"
    // or "5000000000" fail here and reach the general message below.
    if (Utility::ParseInteger(text, number) && number < static_cast<long long>(least))
        Utility::Abort(std::string("Invalid value for ") + keyword + ": " + text + ". " + why +
                       "\nCorrect syntax: \n\t" + keyword + " " + form + "\n");
    // RefuseValue never returns, so control never falls off the end of this function without a
    // value.
    RefuseValue(keyword, value, WholeNumberNeeded(least, kUnsignedMax), form);
}

// A count of at least 1, or the end of the run.
unsigned PositiveCount(const char* keyword, const char* value, const char* why, const char* form) {
    // For settings where 0 makes no sense, such as a divisor or a thread count.
    return CountOfAtLeast(keyword, value, 1, why, form);
}

// A thread count of at least 1, or the end of the run.
unsigned ThreadCount(const char* keyword, const char* value) {
    // Both thread settings share this so 0 threads is refused with the same reason.
    return PositiveCount(keyword, value, "At least 1 thread is needed.", "count");
}

// The values of a line, read one word at a time after its keyword. A value
// that cannot be read ends the run with the line's own message (head), the
// value named, and its correct form (syntax).
class LineValues {
public:
    // The stream starts after the keyword, and each reader takes the next word, so callers must
    // read fields in the same order as the columns of the syntax.
    LineValues(const char* line, const char* keyword, std::string head, std::string syntax)
        : in(AfterKeyword(line)), keyword(keyword), head(std::move(head)), syntax(std::move(syntax)) {}

    std::uint32_t Count(const char* field, std::uint32_t min = 0, std::uint32_t max = kUnsignedMax) {
        // When the line has no more words, Word gives an empty string, which the refusal reports
        // as a missing value.
        const std::string word = Word();
        std::uint32_t number = 0;
        if (!Utility::ParseUnsigned(word, number, min, max))
            Refuse(field, word, WholeNumberNeeded(min, max));
        return number;
    }
    // Used where the stored type is int, with the caller's bounds, such as 0 to INT_MAX for header
    // column counts.
    int Int(const char* field, int min, int max) {
        const std::string word = Word();
        int number = 0;
        if (!Utility::ParseInt(word, number, min, max))
            Refuse(field, word, WholeNumberNeeded(min, max));
        return number;
    }
    // A decimal number converted as stream extraction into a float does.
    float Float(const char* field) {
        const std::string word = Word();
        float number = 0.0f;
        // Any refusal message names precision as single, matching how the value is stored.
        if (!Utility::ParseFloat(word, number))
            Refuse(field, word, Utility::DecimalNeeded(word, Utility::Precision::Single));
        return number;
    }
    // Never fails on its own: at the end of the line it returns an empty word, which suits
    // optional labels.
    std::string Word() {
        std::string word;
        in >> word;
        return word;
    }

private:
    [[noreturn]] void Refuse(const char* field, const std::string& value, const std::string& needed) {
        // The message is built as head, then "Invalid value for KEYWORD field: value." or the
        // missing form, then the needed range, then the syntax line.
        Utility::Abort(head + NameTheValue(std::string(keyword) + " " + field, value) + " " + needed + "\n" + syntax);
    }

    std::istringstream in;
    const char* keyword;
    std::string head;
    std::string syntax;
};

// Each handler gets the Config, the single value after the keyword (may be null) and the whole
// line; single-value settings use the value, multi-column lines use the line.
typedef std::function<void(Config&, const char* value, const char* line)> Handler;

const std::map<std::string, Handler>& Handlers() {
    // A function-local static, built on the first call and reused by every later lookup; C++11
    // makes that first build run only once.
    static const std::map<std::string, Handler> handlers = {
        // The configuration's own fields.
        {K::PoolSize,
         [](Config& c, const char* v, const char*) { c.general.poolSize = Count(K::PoolSize, v, "size"); }},
        {K::RandomSeed,
         [](Config& c, const char* v, const char*) { c.SetRandomSeed(Count(K::RandomSeed, v, "number")); }},
        {K::FirstDropPoint,
         [](Config& c, const char* v, const char*) {
             c.general.firstDropPoint = Count(K::FirstDropPoint, v, "generation");
         }},
        {K::DropFrequency,
         [](Config& c, const char* v, const char*) {
             c.general.dropFrequency = Count(K::DropFrequency, v, "generations");
         }},
        {K::DropCount,
         [](Config& c, const char* v, const char*) {
             // Stored as unsigned but read through IntCount, so the accepted range is 0 to INT_MAX
             // rather than the full unsigned range.
             c.general.dropCount = static_cast<unsigned>(IntCount(K::DropCount, v, "count"));
         }},
        {K::DatasetCount,
         [](Config& c, const char* v, const char*) { c.datasetCount = Count(K::DatasetCount, v, "count"); }},
        {K::FamilyCount,
         [](Config& c, const char* v, const char*) { c.familyCount = Count(K::FamilyCount, v, "count"); }},
        {K::IndividualCount,
         [](Config& c, const char* v, const char*) { c.familyCount = Count(K::IndividualCount, v, "count"); }},
        {K::DumpGenerationZero, [](Config& c, const char* v, const char*) { c.dumpGenerationZero = ReadSwitch(v); }},
        {K::ClosePoolsBetweenAdvancements,
         [](Config& c, const char* v, const char*) { c.general.closePoolsBetweenDrops = ReadSwitch(v); }},
        {K::BinaryDatasets, [](Config& c, const char* v, const char*) { c.binaryDatasets = ReadSwitch(v); }},
        {K::IncludeConfiguration,
         [](Config& c, const char* v, const char*) {
             // A null value becomes empty, so a bare INCLUDE takes the branch below.
             const std::string name = v ? v : "";
             // A bare INCLUDE names no file: said as such, not as a file of
             // no name that cannot be found.
             if (name.empty())
                 RefuseValue(K::IncludeConfiguration, v, "The name of a configuration file to read is needed.",
                             "filename");
             // LoadSettings returns false when the parser reports no lines taken, so an included
             // file that gives nothing ends the run as well.
             if (!c.LoadSettings(name.c_str()))
                 Utility::Abort("Unable to load settings from the file: " + name + ". Refusing to continue\n");
         }},
        // Lines that go to a handler.
        {K::AddChromosome, [](Config& c, const char*, const char* l) { c.AddChromosome(l); }},
        {K::LoadChromosome, [](Config& c, const char*, const char* l) { c.LoadChromosome(l); }},
        {K::SeedChromosome, [](Config& c, const char*, const char* l) { c.SeedChromosome(l); }},
        {K::AddBlock, [](Config& c, const char*, const char* l) { c.AddBlock(l); }},
        {K::DefaultBlock, [](Config& c, const char*, const char* l) { c.SetDefaultBlock(l); }},
        {K::DefaultAlleleFreq, [](Config& c, const char*, const char* l) { c.SetDefaultAlleleFreq(l); }},
        {K::AlleleFrequency, [](Config& c, const char*, const char* l) { c.SetAlleleFrequency(l); }},
        {K::AlleleFreqRange, [](Config& c, const char*, const char* l) { c.SetAlleleFreqRange(l); }},
        {K::GrowthRate, [](Config& c, const char*, const char* l) { c.SetGrowthRate(l); }},
        {K::SetMappingFn, [](Config& c, const char* v, const char*) { c.SetMappingFn(v); }},
        {K::OffspringPerMating,
         [](Config&, const char*, const char* l) {
             // The head is empty, so a refusal starts directly with the "Invalid value" sentence.
             LineValues values(l, K::OffspringPerMating, "", "Correct syntax: \n\tOFFSPRING_PER_MATING min max\n");
             // min is read before max, matching the column order of the syntax shown above.
             const unsigned min = values.Count("min");
             const unsigned max = values.Count("max");
             // The limits are static on ChromPool, so they apply to every pool rather than to this
             // Config.
             ChromPool::SetOffspringLimits(min, max);
         }},
        {K::DefineModel, [](Config& c, const char*, const char* l) { c.status.definition = l ? l : ""; }},
        {K::Dataset, [](Config& c, const char*, const char* l) { c.AddDataset(l); }},
        {K::LocSelection,
         [](Config& c, const char*, const char* l) { c.general.AddSelector(l); }},
        {K::AddRegion, [](Config& c, const char*, const char* l) { c.general.regions.push_back(l ? l : ""); }},
        // Settings of the genome and pool classes.
        {K::TargetPopSize,
         [](Config&, const char* v, const char*) { ChromPool::targetPop = Count(K::TargetPopSize, v, "size"); }},
        {K::MaxPoolSize,
         [](Config& c, const char* v, const char*) {
             // growthDefined is set once a GROWTH_RATE line has produced a model, and from then on
             // both pool-size bounds are frozen; this is how the order rule is enforced.
             if (c.growthDefined)
                 Utility::Abort("Attempting to set MAX_POOL_SIZE after the a model was defined (GROWTH_RATE). \n"
                                "Please make sure that the bounds are set prior to the growth rate.\n");
             // GrowthRate::maxPoolSize is also read by the Config constructor, so this line does
             // not change the default model already built there.
             GrowthRate::maxPoolSize = Count(K::MaxPoolSize, v, "size");
         }},
        {K::MinPoolSize,
         [](Config& c, const char* v, const char*) {
             if (c.growthDefined)
                 Utility::Abort("Attempting to set MIN_POOL_SIZE after the a model was defined (GROWTH_RATE). \n"
                                "Please make sure that the bounds are set prior to the growth rate.\n");
             GrowthRate::minPoolSize = Count(K::MinPoolSize, v, "size");
         }},
        {K::RandomizeAlleleFreq,
         [](Config&, const char* v, const char*) { ChromPool::randomizeAlleleFreq = ReadSwitch(v); }},
        {K::SimultaneousChrom,
         [](Config&, const char* v, const char*) {
             // ThreadCount refuses 0, so at least one chromosome is always handled at a time.
             PoolManager::simultaneousChrom = ThreadCount(K::SimultaneousChrom, v);
         }},
        {K::ThreadsPerChrom,
         [](Config&, const char* v, const char*) {
             PoolManager::threadsPerChrom = ThreadCount(K::ThreadsPerChrom, v);
         }},
        {K::UseOriginalCrossing,
         [](Config&, const char* v, const char*) { ChromPool::UseOriginalCrossing = ReadSwitch(v); }},
        {K::InitialPopulationAdamEve, [](Config&, const char*, const char*) { ChromPool::UseAdamEve = true; }},
        {K::InitialPopulationEden, [](Config&, const char*, const char*) { ChromPool::UseEden = true; }},
        {K::FounderCount,
         [](Config&, const char* v, const char*) { ChromPool::FounderCount = IntCount(K::FounderCount, v, "count"); }},
        {K::FounderDistortion,
         [](Config&, const char* v, const char*) {
             // The three distortion rates share Fraction, so each is limited to 0 through 1
             // inclusive.
             ChromPool::FounderDistortion = Fraction(K::FounderDistortion, v, "rate");
         }},
        {K::MaxRepeatCount,
         [](Config&, const char* v, const char*) {
             ChromPool::MaxRepeatCount = IntCount(K::MaxRepeatCount, v, "count");
         }},
        {K::ParentDistortion,
         [](Config&, const char* v, const char*) {
             ChromPool::ParentDistortion = Fraction(K::ParentDistortion, v, "rate");
         }},
        {K::ChildDistortion,
         [](Config&, const char* v, const char*) {
             ChromPool::ChildDistortion = Fraction(K::ChildDistortion, v, "rate");
         }},
        {K::UseStdPedigreeHeader,
         [](Config&, const char* v, const char*) { Simulation::Individual::StandardPedigreeHeader = ReadSwitch(v); }},
        {K::MinAlleleFreqThresh,
         [](Config&, const char* v, const char*) {
             // The double from MinorFrequency, already in 0 to 0.5, is narrowed to the float the
             // individual class keeps.
             Simulation::Individual::minAlFreqThreshold =
                 static_cast<float>(MinorFrequency(K::MinAlleleFreqThresh, v, "frequency"));
             // Any threshold above 0 prints the warning; the value is still accepted.
             if (Simulation::Individual::minAlFreqThreshold > 0.0f)
                 std::cout << "!!!!!!!!!!!!!!!!!!!!!\n!! This is currently not recommended when generating datasets. "
                              "Be warned\n"
                           << std::flush;
         }},
        // LD analysis, plots and reports.
        {K::GenerateOverviewLD,
         [](Config&, const char* v, const char*) { PoolManager::generateOverviewLD = ReadSwitch(v); }},
        {K::NoFastLD, [](Config&, const char*, const char*) { ChromPool::fastLD = false; }},
        {K::MaxLdIndividualCount,
         [](Config&, const char* v, const char*) {
             // A single chromosome holds one allele per locus: no locus would
             // vary, and the first LD step would end the run after the whole
             // simulation. Two are the fewest that can show a variant.
             ChromPool::maxLDIndividuals = CountOfAtLeast(
                 K::MaxLdIndividualCount, v, 2,
                 "Sampled LD needs at least 2 chromosomes: in fewer no locus can vary.", "size");
         }},
        {K::PlotScanSize,
         [](Config&, const char* v, const char*) { ChromPool::plotScanSize = Count(K::PlotScanSize, v, "size"); }},
        {K::UseAltLD, [](Config&, const char* v, const char*) { ChromPool::UseAltLD = ReadSwitch(v); }},
        {K::MaxSnpDistance,
         [](Config&, const char* v, const char*) {
             // A plain unsigned count, 0 included, of base pairs.
             Simulation::Visualization::LdPlotter::maxSnpDistance = Count(K::MaxSnpDistance, v, "base_pairs");
         }},
        {K::MaxSnpsPerRow,
         [](Config&, const char* v, const char*) {
             // Rows of no loci cannot hold an image (the layout divides by it).
             Simulation::Visualization::ImageParameters::maxSnpsPerRow =
                 PositiveCount(K::MaxSnpsPerRow, v, "At least 1 locus per row is needed.", "count");
         }},
        {K::BlockReportSize,
         [](Config&, const char* v, const char*) {
             // Both block-report settings accept 0.
             ChromPool::numberOfBlocksToReport = Count(K::BlockReportSize, v, "count");
         }},
        {K::BlockReportBuffer,
         [](Config&, const char* v, const char*) {
             ChromPool::highBufferSize = Count(K::BlockReportBuffer, v, "size");
         }},
        {K::DrawDPrimePlots, [](Config&, const char* v, const char*) { ChromPool::writeDPrimePlots = ReadSwitch(v); }},
        {K::DrawRSquaredPlots,
         [](Config&, const char* v, const char*) { ChromPool::writeRSquaredPlots = ReadSwitch(v); }},
        {K::WriteLdReport, [](Config&, const char* v, const char*) { ChromPool::writeLdTextReport = ReadSwitch(v); }},
        {K::MaxLociPerChromReported,
         [](Config&, const char* v, const char*) {
             // A static limit on LocusSelection, shared by every chromosome's report.
             Simulation::Visualization::LocusSelection::maxReportedEntries =
                 Count(K::MaxLociPerChromReported, v, "count");
         }},
        {K::TrueTypeFontName,
         [](Config&, const char*, const char* l) {
             // The font name is read from the rest of the line through ParseFilename rather than
             // taken as the single value.
             std::istringstream in = AfterKeyword(l);
             Simulation::Visualization::ImageParameters::font = Utility::ParseFilename(in, "Font Filename");
         }},
        {K::CssFilename, [](Config&, const char* v, const char*) { ChromPool::cssFilename = v ? v : ""; }},
        // The disease-model search and pedigree sampling.
        {K::GenerateModels,
         [](Config&, const char* v, const char*) { Simulation::StatusModel::GAModel::doRunGA = ReadSwitch(v); }},
        {K::GaIterations,
         [](Config&, const char* v, const char*) {
             // The upper bound is GAModel::MaxTries, so the refusal message names that limit.
             Simulation::StatusModel::GAModel::tries =
                 Count(K::GaIterations, v, "count", 0, Simulation::StatusModel::GAModel::MaxTries);
         }},
        {K::GaFitnessThreshold,
         [](Config&, const char* v, const char*) {
             // asFloat is true, so a magnitude beyond the largest float is refused before the zero
             // check below.
             const double threshold = Decimal(K::GaFitnessThreshold, v, "threshold", true);
             // The search compares in single precision: a value that would
             // become 0 there (or already reads as 0 in double precision,
             // such as 1e-330) would stop every search as a threshold of 0.
             if (static_cast<float>(threshold) == 0.0f && Utility::WritesNonZero(v ? v : ""))
                 RefuseValue(K::GaFitnessThreshold, v,
                             "The search holds the threshold in single precision, where this value is 0: a "
                             "threshold other than 0 must be at least 1.401298e-45 in size, the smallest it can "
                             "hold.",
                             "threshold");
             // The value is stored narrowed, which the two checks above have made non-zero
             // whenever the text was non-zero.
             Simulation::StatusModel::GAModel::fitnessThreshold = static_cast<float>(threshold);
         }},
        {K::PedUseOriginalCrossing,
         [](Config&, const char* v, const char*) { Simulation::PedigreeSample::UseOriginalCross = ReadSwitch(v); }},
    };
    // A reference to the single static table; it lives until the program ends.
    return handlers;
}

} // namespace

// ------------------------------------------------------------ construction

Config::Status::~Status() { delete model; }

// defaultBlock starts as ChromPool's built-in block until a DEFAULT_BLOCK line replaces it.
Config::Config() : defaultBlock(ChromPool::builtInDefaultBlock) {
    // DEFINE_MODEL may name every kind: the search's kind lives above the
    // model factory and is plugged into it here.
    Simulation::StatusModel::GAModel::AddKind();
    // The default model starts at the smaller of 100000 and the current maximum pool size; with
    // maxPoolSize 50000 that is 50000.
    const unsigned initial = std::min<unsigned>(100000u, GrowthRate::maxPoolSize);
    // A linear model at that size whose other two parameters are 0; growthDefined stays false, so
    // MIN/MAX_POOL_SIZE lines are still allowed until a GROWTH_RATE line.
    growthRate = new Simulation::PopulationGrowth::LinearGrowth(static_cast<float>(initial), 0.0f, 0.0f);
}

Config::~Config() {
    // This Config owns growthRate; SetGrowthRate replaces it the same way.
    delete growthRate;
    // Every pointer in samples is deleted here, so the vector must hold only pointers this Config
    // owns.
    for (Simulation::Sample* sample : samples)
        delete sample;
}

// ---------------------------------------------------------------- reading

bool Config::SetValues(const char* keyword, const char* value, const char* line) {
    const std::map<std::string, Handler>& handlers = Handlers();
    // A null keyword is looked up as the empty string, which no handler has.
    std::map<std::string, Handler>::const_iterator at = handlers.find(keyword ? keyword : "");
    if (at == handlers.end()) {
        // An unknown keyword is only reported; the run continues and the caller sees false.
        std::cout << "!! Unhandled line: " << (line ? line : "") << "\n" << std::flush;
        return false;
    }
    // The handler may end the run through Utility::Abort or throw; in either case true is not
    // returned.
    at->second(*this, value, line);
    return true;
}

bool Config::LoadSettings(const char* file) {
    const std::string name = file ? file : "";
    // Files are matched by the name as written against the stack of files now being read, so a
    // file that includes itself, directly or through others, ends the run.
    if (std::find(reading.begin(), reading.end(), name) != reading.end())
        Utility::Abort("The configuration file " + name +
                       " is already being read: INCLUDE lines must not include a file in itself. Refusing to "
                       "continue\n");
    // Every nested file holds a reader and its line buffer: bound the depth
    // rather than run out of stack.
    if (reading.size() >= maxIncludeDepth)
        Utility::Abort("The configuration file " + name + " would be read inside " + std::to_string(reading.size()) +
                       " other configuration files: INCLUDE lines may nest at most " +
                       std::to_string(maxIncludeDepth) + " files deep. Refusing to continue\n");
    // The run log and the reports name the file the user ran.
    if (reading.empty())
        configFile = name;
    else
        included.push_back(name);
    // Pushed before parsing so that INCLUDE lines inside this file see it on the stack.
    reading.push_back(name);
    int taken = 0;
    // The stack is popped on both the normal and the exception path, so it stays right for a later
    // LoadSettings after a caught exception.
    try {
        Utility::LineParser parser('#');
        taken = parser.Parse(name.c_str(), this, false);
    } catch (...) {
        reading.pop_back();
        throw;
    }
    reading.pop_back();
    // True only when Parse returned a positive count.
    return taken > 0;
}

bool Config::Validate() {
    // A configuration with no chromosome pool is refused here with its own message, before the
    // family check.
    if (pools.GetPoolCount() == 0) {
        std::cout << "The configuration defines no chromosome: add at least one ADD_CHROMOSOME, LOAD_CHROMOSOME "
                     "or SEED_CHROMOSOME line.\n"
                  << std::flush;
        return false;
    }
    // With at least one pool, the result is whatever HasFamilies decides.
    return HasFamilies();
}

void Config::SetRandomSeed(unsigned seed) {
    // The same number seeds the stored setting, the search and the global generator, so runs with
    // one seed repeat.
    general.randomSeed = seed;
    Simulation::StatusModel::GAModel::seed = seed;
    // The seed is widened to long for the global generator's Seed.
    Utility::Random::globalGenerator.Seed(static_cast<long>(seed));
    // Only the first seed of the process reaches the logistic engine's
    // library: a SEED line, else the -s option.
    Ostrel::Random::setseed(seed);
}

// Rejoins the words after the keyword, each preceded by one space: "DEFINE_MODEL a   b" gives " a
// b", and a line with no values gives "".
std::string Config::GetRemainderString(const char* line) {
    std::istringstream in = AfterKeyword(line);
    std::string word, rest;
    while (in >> word)
        rest += " " + word;
    return rest;
}

// ------------------------------------------------------------ line handlers

void Config::AddChromosome(const char* line) {
    // Columns counts the keyword, so "ADD_CHROMOSOME 10 chr1" has 3 words; fewer than 2 or more
    // than 4 ends the run.
    const unsigned words = Columns(line);
    const std::string head = std::string("Misconfigured Chromosome: \n\t") + line + "\n";
    const std::string syntax = "Correct syntax: \n\tADD_CHROMOSOME block_count [label]\n";
    if (words < 2 || words > 4)
        Utility::Abort(head + syntax);
    LineValues values(line, K::AddChromosome, head, syntax);
    // The first value is the block count, read as any unsigned number.
    const unsigned blocks = values.Count("block_count");
    std::string label;
    // With 3 words the third is the label: "ADD_CHROMOSOME 10 chr1" gives 10 blocks named chr1.
    if (words == 3)
        label = values.Word();
    else
        label = "Chromosome-" + std::to_string(pools.GetPoolCount());
    // currentChrom now points at this chromosome, so the ADD_BLOCK lines after it add to it; the
    // default block used is the one in force at this line.
    currentChrom = pools.AddChromosome(blocks, defaultBlock, label.c_str());
}

void Config::LoadChromosome(const char* line) {
    std::istringstream in = AfterKeyword(line);
    // The filename is read through ParseFilename; every word after it is joined with single spaces
    // into the label.
    const std::string file = Utility::ParseFilename(in, "Chromosome File");
    std::string word, label;
    while (in >> word)
        label += (label.empty() ? "" : " ") + word;
    // A missing filename throws an exception here instead of calling Abort, so a caller may catch
    // it.
    if (file.empty())
        throw Utility::Exception::General(std::string("Misconfigured Chromosome: \n\t") + line +
                                          "\nCorrect syntax: \n\tLOAD_CHROMOSOME chromosome_file [label]\n");
    if (label.empty())
        label = Utility::ExtractBaseFilename(file);
    currentChrom = pools.AddChromosome(file.c_str(), label.c_str());
}

void Config::SeedChromosome(const char* line) {
    // With the example "SEED_CHROMOSOME PED 6 chr22.ped chr22.loc Chrom-22" there are 6 words:
    // format PED, 6 header columns, the two files and the label Chrom-22.
    const unsigned words = Columns(line);
    const std::string head = std::string("Misconfigured Chromosome: \n\t") + line + "\n";
    const std::string syntax = "Correct Syntax: \n\tSEED_CHROMOSOME PED/CC NumHeaderCols source_file loc_file [label]\n"
                               "\tExample: SEED_CHROMOSOME PED 6 chr22.ped chr22.loc Chrom-22\n";
    if (words < 5 || words > 6)
        Utility::Abort(head + syntax);
    LineValues values(line, K::SeedChromosome, head, syntax);
    const std::string format = values.Word();
    // Read as an int from 0 to INT_MAX, then passed on as unsigned.
    const int headerColumns = values.Int("NumHeaderCols", 0, INT_MAX);
    const std::string seedFile = values.Word();
    const std::string locusFile = values.Word();
    std::string label;
    // With only 5 words the label is the base name of the seed file.
    if (words == 6)
        label = values.Word();
    else
        label = Utility::ExtractBaseFilename(seedFile);
    // Like the other chromosome lines, this one makes the new pool the target of later ADD_BLOCK
    // lines.
    currentChrom = pools.SeedChromosome(seedFile.c_str(), locusFile.c_str(), label.c_str(), format.c_str(),
                                        static_cast<unsigned>(headerColumns));
}

void Config::AddBlock(const char* line) {
    // currentChrom is set only by the three chromosome lines, so a block line before any of them
    // ends the run.
    if (!currentChrom)
        Utility::Abort("\nError. A Chromosome must be defined before block definitions are added to it\n");
    const std::string head = std::string("Misconfigured Block: \n\t") + line + "\n";
    const std::string syntax = "Correct syntax: \n\tADD_BLOCK min_loci_count max_loci_count block_recomb_min "
                               "block_recomb_max snp_recomb_min snp_recomb_max probability\n";
    // Exactly 8 words, the keyword and seven values, read in the order of the syntax.
    if (Columns(line) != 8)
        Utility::Abort(head + syntax);
    LineValues values(line, K::AddBlock, head, syntax);
    // Both loci counts are unsigned; the five recombination and probability values are floats.
    const unsigned minLoci = values.Count("min_loci_count");
    const unsigned maxLoci = values.Count("max_loci_count");
    const float blockMin = values.Float("block_recomb_min");
    const float blockMax = values.Float("block_recomb_max");
    const float snpMin = values.Float("snp_recomb_min");
    const float snpMax = values.Float("snp_recomb_max");
    const float probability = values.Float("probability");
    // The block is added to the chromosome defined most recently.
    currentChrom->DefineBlock(minLoci, maxLoci, blockMin, blockMax, snpMin, snpMax, probability);
}

void Config::SetDefaultBlock(const char* line) {
    const std::string head = std::string("Misconfigured Block: \n\t") + line + "\n";
    const std::string syntax = "Correct syntax: \n\tDEFAULT_BLOCK min_loci_count max_loci_count block_recomb_min "
                               "block_recomb_max snp_recomb_min snp_recomb_max\n";
    // Exactly 7 words: like ADD_BLOCK but without the probability column.
    if (Columns(line) != 7)
        Utility::Abort(head + syntax);
    LineValues values(line, K::DefaultBlock, head, syntax);
    // Fields not read from the line keep the initializer's values: 1.0f for the seventh and 0 for
    // the others.
    ChromPool::BlockDefinition block = {0, 0, 0, 0, 0, 0, 1.0f, 0};
    block.minSnps = values.Count("min_loci_count");
    block.maxSnps = values.Count("max_loci_count");
    block.blockRecombMin = values.Float("block_recomb_min");
    block.blockRecombMax = values.Float("block_recomb_max");
    block.snpRecombMin = values.Float("snp_recomb_min");
    block.snpRecombMax = values.Float("snp_recomb_max");
    // The new default is used by ADD_CHROMOSOME lines read after this one.
    defaultBlock = block;
}

void Config::SetDefaultAlleleFreq(const char* line) {
    const std::string head = std::string("Misconfigured default allele frequency: \n\t") + line + "\n";
    const std::string syntax = "Correct syntax: \n\tDEFAULT_ALLELE_FREQ min_freq max_freq\n";
    if (Columns(line) != 3)
        Utility::Abort(head + syntax);
    LineValues values(line, K::DefaultAlleleFreq, head, syntax);
    const float min = values.Float("min_freq");
    const float max = values.Float("max_freq");
    // Static defaults on ChromPool, shared by every pool.
    ChromPool::defFre1 = min;
    ChromPool::defFre2 = max;
}

void Config::SetAlleleFrequency(const char* line) {
    const std::string head = std::string("Unexpected format: ") + line + "\n-- Unable to set allele frequency\n" +
                             "Misconfigured default allele frequency: \n\t" + line + "\n";
    const std::string syntax = "Correct syntax: \n\tALLELE_FREQ chromosome locus freq(A) freq(a)\n";
    // Exactly 5 words: keyword, chromosome, locus and the two frequencies.
    if (Columns(line) != 5)
        Utility::Abort(head + syntax);
    LineValues values(line, K::AlleleFrequency, head, syntax);
    const unsigned chromosome = values.Count("chromosome");
    const unsigned locus = values.Count("locus");
    const float freq1 = values.Float("freq(A)");
    const float freq2 = values.Float("freq(a)");
    // Chromosome and locus are 1-based in the file and passed on 0-based: "ALLELE_FREQUENCY 1 1
    // 0.3 0.7" sets the first locus of the first chromosome.
    pools.ForceAlleleFrequency(chromosome - 1, locus - 1, freq1, freq2);
}

void Config::SetAlleleFreqRange(const char* line) {
    const std::string head = std::string("Unexpected format: ") + line +
                             "\n-- Unable to set allele frequency range\n" +
                             "Misconfigured default allele frequency: \n\t" + line + "\n";
    const std::string syntax = "Correct syntax: \n\tALLELE_FREQ_RANGE chromosome locus al1_min_freq al2_max_freq\n";
    // Same layout as ALLELE_FREQUENCY: keyword, chromosome, locus and two float bounds.
    if (Columns(line) != 5)
        Utility::Abort(head + syntax);
    LineValues values(line, K::AlleleFreqRange, head, syntax);
    const unsigned chromosome = values.Count("chromosome");
    const unsigned locus = values.Count("locus");
    const float min = values.Float("al1_min_freq");
    const float max = values.Float("al2_max_freq");
    // The pool manager refuses only a range whose ends are the wrong way
    // round; the message says so after the traditional one.
    if (!pools.ForceAlleleFreqRange(chromosome - 1, locus - 1, min, max)) {
        // The message puts the reason for the refusal after the older text about undefined
        // chromosomes.
        std::ostringstream reason;
        reason << "The requested chromosome (" << chromosome
               << ") hasn't been defined yet. Please define all chromosomes before setting allele frequencies\n"
               << "The range of " << line << " is refused: al1_min_freq (" << min << ") is above al2_max_freq ("
               << max << ").\n"
               << syntax;
        Utility::Abort(reason.str());
    }
}

void Config::SetGrowthRate(const char* line) {
    // The old model is deleted and the pointer cleared before loading, so a failed load leaves
    // null and growthDefined false when the run ends.
    delete growthRate;
    growthRate = nullptr;
    std::istringstream in = AfterKeyword(line);
    // The model reads its kind and parameters from the stream after the keyword.
    growthRate = GrowthRate::LoadModel(in);
    // Set only on success; this flag freezes MIN/MAX_POOL_SIZE from here on.
    growthDefined = growthRate != nullptr;
    if (!growthRate)
        Utility::Abort(std::string("Misconfigured growth rate: \n\t") + line +
                       "\nCorrect syntax (one of): \n"
                       "\tGROWTH_RATE LINEAR initial_size variation slope\n"
                       "\tGROWTH_RATE EXPONENTIAL initial_size variation growth_rate\n"
                       "\tGROWTH_RATE LOGISTIC initial_size variation growth_rate carrying_capacity\n"
                       "\tGROWTH_RATE RICHARDS initial_size variation growth_rate carrying_capacity "
                       "max_growth_time polarity\n");
}

void Config::SetMappingFn(const char* word) {
    const std::string name = word ? word : "";
    // Names are matched exactly and in upper case; reset frees the previous mapping function as it
    // installs the new one.
    if (name == "HALDANE")
        ChromPool::mappingFn.reset(new Simulation::HaldaneMapping());
    else if (name == "KOSAMBI")
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
    else
        std::cout << "Unknown mapping function: " << name << "\n" << std::flush;
}

} // namespace Halvex
