#include "app/Config.h"

#include "datasets/PedigreeSample.h"
#include "datasets/Sample.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"
#include "ld/LocusSelection.h"
#include "models/PenetranceModel.h"
#include "search/GAModel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

namespace Halvex {

using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::PopulationGrowth::GrowthRate;

typedef Config::ConfigKeywords K;

const char* const K::PoolSize = "POOL_SIZE";
const char* const K::RandomSeed = "SEED";
const char* const K::FirstDropPoint = "FIRST_DROP_POINT";
const char* const K::DropFrequency = "DROP_FREQUENCY";
const char* const K::DropCount = "DROP_COUNT";
const char* const K::DatasetCount = "DATASET_COUNT";
const char* const K::FamilyCount = "FAMILY_COUNT";
const char* const K::IndividualCount = "INDIVIDUAL_COUNT";
const char* const K::DumpGenerationZero = "DUMP_GENERATION_ZERO";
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

// A number read like atoi, without its undefined overflow: values beyond the
// int range are held at its limits.
int ReadInt(const char* text) {
    if (!text)
        return 0;
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

unsigned ReadUnsigned(const char* text) { return static_cast<unsigned>(ReadInt(text)); }

double ReadDouble(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

bool ReadSwitch(const char* text) { return Utility::ConfigurationParser::GetBoolean(text); }

unsigned Columns(const char* line) { return Utility::ConfigurationParser::CountColumns(line); }

// A stream over the line after its keyword.
std::istringstream AfterKeyword(const char* line) {
    std::istringstream in(line ? line : "");
    std::string keyword;
    in >> keyword;
    return in;
}

// A thread count of at least 1, or the end of the run.
unsigned ThreadCount(const char* keyword, const char* value) {
    int count = ReadInt(value);
    if (count < 1)
        Utility::Abort(std::string("Invalid value for ") + keyword + ": " + (value ? value : "") +
                       ". At least 1 thread is needed.\nCorrect syntax: \n\t" + keyword + " count\n");
    return static_cast<unsigned>(count);
}

// The number of chromosomes that sampled LD counts: at least 1, or the end of
// the run (with none, every statistic would be undefined).
unsigned LdPoolSize(const char* keyword, const char* value) {
    int count = ReadInt(value);
    if (count < 1)
        Utility::Abort(std::string("Invalid value for ") + keyword + ": " + (value ? value : "") +
                       ". LD needs at least 1 chromosome.\nCorrect syntax: \n\t" + keyword + " count\n");
    return static_cast<unsigned>(count);
}

typedef std::function<void(Config&, const char* value, const char* line)> Handler;

const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers = {
        // The configuration's own fields.
        {K::PoolSize, [](Config& c, const char* v, const char*) { c.general.poolSize = ReadUnsigned(v); }},
        {K::RandomSeed, [](Config& c, const char* v, const char*) { c.SetRandomSeed(ReadUnsigned(v)); }},
        {K::FirstDropPoint, [](Config& c, const char* v, const char*) { c.general.firstDropPoint = ReadUnsigned(v); }},
        {K::DropFrequency, [](Config& c, const char* v, const char*) { c.general.dropFrequency = ReadUnsigned(v); }},
        {K::DropCount, [](Config& c, const char* v, const char*) { c.general.dropCount = ReadUnsigned(v); }},
        {K::DatasetCount, [](Config& c, const char* v, const char*) { c.datasetCount = ReadUnsigned(v); }},
        {K::FamilyCount, [](Config& c, const char* v, const char*) { c.familyCount = ReadUnsigned(v); }},
        {K::IndividualCount, [](Config& c, const char* v, const char*) { c.familyCount = ReadUnsigned(v); }},
        {K::DumpGenerationZero, [](Config& c, const char* v, const char*) { c.dumpGenerationZero = ReadSwitch(v); }},
        {K::ClosePoolsBetweenAdvancements,
         [](Config& c, const char* v, const char*) { c.general.closePoolsBetweenDrops = ReadSwitch(v); }},
        {K::BinaryDatasets, [](Config& c, const char* v, const char*) { c.binaryDatasets = ReadSwitch(v); }},
        {K::IncludeConfiguration,
         [](Config& c, const char* v, const char*) {
             const std::string name = v ? v : "";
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
             std::istringstream in = AfterKeyword(l);
             unsigned min = 0, max = 0;
             in >> min >> max;
             ChromPool::SetOffspringLimits(min, max);
         }},
        {K::DefineModel, [](Config& c, const char*, const char* l) { c.status.definition = l ? l : ""; }},
        {K::Dataset,
         [](Config&, const char*, const char* l) {
             std::cout << "Datasets are not built in this version of Radodorur; the line is skipped: " << l << "\n"
                       << std::flush;
         }},
        {K::LocSelection,
         [](Config&, const char*, const char* l) {
             std::cout << "Locus selections are not built in this version of Radodorur; the line is skipped: " << l
                       << "\n"
                       << std::flush;
         }},
        {K::AddRegion, [](Config& c, const char*, const char* l) { c.general.regions.push_back(l ? l : ""); }},
        // Settings of the genome and pool classes.
        {K::TargetPopSize, [](Config&, const char* v, const char*) { ChromPool::targetPop = ReadUnsigned(v); }},
        {K::MaxPoolSize,
         [](Config& c, const char* v, const char*) {
             if (c.growthDefined)
                 Utility::Abort("Attempting to set MAX_POOL_SIZE after the a model was defined (GROWTH_RATE). \n"
                                "Please make sure that the bounds are set prior to the growth rate.\n");
             GrowthRate::maxPoolSize = ReadUnsigned(v);
         }},
        {K::MinPoolSize,
         [](Config& c, const char* v, const char*) {
             if (c.growthDefined)
                 Utility::Abort("Attempting to set MIN_POOL_SIZE after the a model was defined (GROWTH_RATE). \n"
                                "Please make sure that the bounds are set prior to the growth rate.\n");
             GrowthRate::minPoolSize = ReadUnsigned(v);
         }},
        {K::RandomizeAlleleFreq, [](Config&, const char* v, const char*) { ChromPool::randomizeAlleleFreq = ReadSwitch(v); }},
        {K::SimultaneousChrom,
         [](Config&, const char* v, const char*) { PoolManager::simultaneousChrom = ThreadCount(K::SimultaneousChrom, v); }},
        {K::ThreadsPerChrom,
         [](Config&, const char* v, const char*) { PoolManager::threadsPerChrom = ThreadCount(K::ThreadsPerChrom, v); }},
        {K::UseOriginalCrossing, [](Config&, const char* v, const char*) { ChromPool::UseOriginalCrossing = ReadSwitch(v); }},
        {K::InitialPopulationAdamEve, [](Config&, const char*, const char*) { ChromPool::UseAdamEve = true; }},
        {K::InitialPopulationEden, [](Config&, const char*, const char*) { ChromPool::UseEden = true; }},
        {K::FounderCount, [](Config&, const char* v, const char*) { ChromPool::FounderCount = ReadInt(v); }},
        {K::FounderDistortion, [](Config&, const char* v, const char*) { ChromPool::FounderDistortion = ReadDouble(v); }},
        {K::MaxRepeatCount, [](Config&, const char* v, const char*) { ChromPool::MaxRepeatCount = ReadInt(v); }},
        {K::ParentDistortion, [](Config&, const char* v, const char*) { ChromPool::ParentDistortion = ReadDouble(v); }},
        {K::ChildDistortion, [](Config&, const char* v, const char*) { ChromPool::ChildDistortion = ReadDouble(v); }},
        {K::UseStdPedigreeHeader,
         [](Config&, const char* v, const char*) { Simulation::Individual::StandardPedigreeHeader = ReadSwitch(v); }},
        {K::MinAlleleFreqThresh,
         [](Config&, const char* v, const char*) {
             Simulation::Individual::minAlFreqThreshold = static_cast<float>(ReadDouble(v));
             if (Simulation::Individual::minAlFreqThreshold > 0.0f)
                 std::cout << "!!!!!!!!!!!!!!!!!!!!!\n!! This is currently not recommended when generating datasets. "
                              "Be warned\n"
                           << std::flush;
         }},
        // LD analysis, plots and reports.
        {K::GenerateOverviewLD, [](Config&, const char* v, const char*) { PoolManager::generateOverviewLD = ReadSwitch(v); }},
        {K::NoFastLD, [](Config&, const char*, const char*) { ChromPool::fastLD = false; }},
        {K::MaxLdIndividualCount,
         [](Config&, const char* v, const char*) { ChromPool::maxLDIndividuals = LdPoolSize(K::MaxLdIndividualCount, v); }},
        {K::PlotScanSize, [](Config&, const char* v, const char*) { ChromPool::plotScanSize = ReadUnsigned(v); }},
        {K::UseAltLD, [](Config&, const char* v, const char*) { ChromPool::UseAltLD = ReadSwitch(v); }},
        {K::MaxSnpDistance,
         [](Config&, const char* v, const char*) { Simulation::Visualization::LdPlotter::maxSnpDistance = ReadUnsigned(v); }},
        {K::MaxSnpsPerRow,
         [](Config&, const char* v, const char*) {
             // Rows of no loci cannot hold an image (the layout divides by it).
             const unsigned perRow = ReadUnsigned(v);
             if (perRow < 1)
                 Utility::Abort(std::string("Invalid value for ") + K::MaxSnpsPerRow + ": " + (v ? v : "") +
                                ". At least 1 locus per row is needed.\nCorrect syntax: \n\t" + K::MaxSnpsPerRow +
                                " count\n");
             Simulation::Visualization::ImageParameters::maxSnpsPerRow = perRow;
         }},
        {K::BlockReportSize, [](Config&, const char* v, const char*) { ChromPool::numberOfBlocksToReport = ReadUnsigned(v); }},
        {K::BlockReportBuffer, [](Config&, const char* v, const char*) { ChromPool::highBufferSize = ReadUnsigned(v); }},
        {K::DrawDPrimePlots, [](Config&, const char* v, const char*) { ChromPool::writeDPrimePlots = ReadSwitch(v); }},
        {K::DrawRSquaredPlots, [](Config&, const char* v, const char*) { ChromPool::writeRSquaredPlots = ReadSwitch(v); }},
        {K::WriteLdReport, [](Config&, const char* v, const char*) { ChromPool::writeLdTextReport = ReadSwitch(v); }},
        {K::MaxLociPerChromReported,
         [](Config&, const char* v, const char*) {
             Simulation::Visualization::LocusSelection::maxReportedEntries = ReadUnsigned(v);
         }},
        {K::TrueTypeFontName,
         [](Config&, const char*, const char* l) {
             std::istringstream in = AfterKeyword(l);
             Simulation::Visualization::ImageParameters::font = Utility::ParseFilename(in, "Font Filename");
         }},
        {K::CssFilename, [](Config&, const char* v, const char*) { ChromPool::cssFilename = v ? v : ""; }},
        // The disease-model search and pedigree sampling.
        {K::GenerateModels,
         [](Config&, const char* v, const char*) { Simulation::StatusModel::GAModel::doRunGA = ReadSwitch(v); }},
        {K::GaIterations,
         [](Config&, const char* v, const char*) { Simulation::StatusModel::GAModel::tries = ReadUnsigned(v); }},
        {K::GaFitnessThreshold,
         [](Config&, const char* v, const char*) {
             Simulation::StatusModel::GAModel::fitnessThreshold = static_cast<float>(ReadDouble(v));
         }},
        {K::PedUseOriginalCrossing,
         [](Config&, const char* v, const char*) { Simulation::PedigreeSample::UseOriginalCross = ReadSwitch(v); }},
    };
    return handlers;
}

} // namespace

// ------------------------------------------------------------ construction

Config::Status::~Status() { delete model; }

Config::Config() : defaultBlock(ChromPool::builtInDefaultBlock) {
    const unsigned initial = std::min<unsigned>(100000u, GrowthRate::maxPoolSize);
    growthRate = new Simulation::PopulationGrowth::LinearGrowth(static_cast<float>(initial), 0.0f, 0.0f);
}

Config::~Config() {
    delete growthRate;
    for (Simulation::Sample* sample : samples)
        delete sample;
}

// ---------------------------------------------------------------- reading

bool Config::SetValues(const char* keyword, const char* value, const char* line) {
    const std::map<std::string, Handler>& handlers = Handlers();
    std::map<std::string, Handler>::const_iterator at = handlers.find(keyword ? keyword : "");
    if (at == handlers.end()) {
        std::cout << "!! Unhandled line: " << (line ? line : "") << "\n" << std::flush;
        return false;
    }
    at->second(*this, value, line);
    return true;
}

bool Config::LoadSettings(const char* file) {
    const std::string name = file ? file : "";
    if (std::find(reading.begin(), reading.end(), name) != reading.end())
        Utility::Abort("The configuration file " + name +
                       " is already being read: INCLUDE lines must not include a file in itself. Refusing to "
                       "continue\n");
    // The run log and the reports name the file the user ran.
    if (reading.empty())
        configFile = name;
    reading.push_back(name);
    int taken = 0;
    try {
        Utility::LineParser parser('#');
        taken = parser.Parse(name.c_str(), this, false);
    } catch (...) {
        reading.pop_back();
        throw;
    }
    reading.pop_back();
    return taken > 0;
}

void Config::SetRandomSeed(unsigned seed) {
    general.randomSeed = seed;
    Simulation::StatusModel::GAModel::seed = seed;
    Utility::Random::globalGenerator.Seed(static_cast<long>(seed));
}

std::string Config::GetRemainderString(const char* line) {
    std::istringstream in = AfterKeyword(line);
    std::string word, rest;
    while (in >> word)
        rest += " " + word;
    return rest;
}

// ------------------------------------------------------------ line handlers

void Config::AddChromosome(const char* line) {
    const unsigned words = Columns(line);
    if (words < 2 || words > 4)
        Utility::Abort(std::string("Misconfigured Chromosome: \n\t") + line +
                       "\nCorrect syntax: \n\tADD_CHROMOSOME block_count [label]\n");
    std::istringstream in = AfterKeyword(line);
    unsigned blocks = 0;
    std::string label;
    in >> blocks;
    if (words == 3)
        in >> label;
    else
        label = "Chromosome-" + std::to_string(pools.GetPoolCount());
    currentChrom = pools.AddChromosome(blocks, defaultBlock, label.c_str());
}

void Config::LoadChromosome(const char* line) {
    std::istringstream in = AfterKeyword(line);
    const std::string file = Utility::ParseFilename(in, "Chromosome File");
    std::string word, label;
    while (in >> word)
        label += (label.empty() ? "" : " ") + word;
    if (file.empty())
        throw Utility::Exception::General(std::string("Misconfigured Chromosome: \n\t") + line +
                                          "\nCorrect syntax: \n\tLOAD_CHROMOSOME chromosome_file [label]\n");
    if (label.empty())
        label = Utility::ExtractBaseFilename(file);
    currentChrom = pools.AddChromosome(file.c_str(), label.c_str());
}

void Config::SeedChromosome(const char* line) {
    const unsigned words = Columns(line);
    if (words < 5 || words > 6)
        Utility::Abort(std::string("Misconfigured Chromosome: \n\t") + line +
                       "\nCorrect Syntax: \n\tSEED_CHROMOSOME PED/CC NumHeaderCols source_file loc_file [label]\n"
                       "\tExample: SEED_CHROMOSOME PED 6 chr22.ped chr22.loc Chrom-22\n");
    std::istringstream in = AfterKeyword(line);
    std::string format, seedFile, locusFile, label;
    int headerColumns = 0;
    in >> format >> headerColumns >> seedFile >> locusFile;
    if (words == 6)
        in >> label;
    else
        label = Utility::ExtractBaseFilename(seedFile);
    currentChrom = pools.SeedChromosome(seedFile.c_str(), locusFile.c_str(), label.c_str(), format.c_str(),
                                        static_cast<unsigned>(headerColumns));
}

void Config::AddBlock(const char* line) {
    if (!currentChrom)
        Utility::Abort("\nError. A Chromosome must be defined before block definitions are added to it\n");
    if (Columns(line) != 8)
        Utility::Abort(std::string("Misconfigured Block: \n\t") + line +
                       "\nCorrect syntax: \n\tADD_BLOCK min_loci_count max_loci_count block_recomb_min "
                       "block_recomb_max snp_recomb_min snp_recomb_max probability\n");
    std::istringstream in = AfterKeyword(line);
    unsigned minLoci = 0, maxLoci = 0;
    float blockMin = 0, blockMax = 0, snpMin = 0, snpMax = 0, probability = 0;
    in >> minLoci >> maxLoci >> blockMin >> blockMax >> snpMin >> snpMax >> probability;
    currentChrom->DefineBlock(minLoci, maxLoci, blockMin, blockMax, snpMin, snpMax, probability);
}

void Config::SetDefaultBlock(const char* line) {
    if (Columns(line) != 7)
        Utility::Abort(std::string("Misconfigured Block: \n\t") + line +
                       "\nCorrect syntax: \n\tDEFAULT_BLOCK min_loci_count max_loci_count block_recomb_min "
                       "block_recomb_max snp_recomb_min snp_recomb_max\n");
    std::istringstream in = AfterKeyword(line);
    ChromPool::BlockDefinition block = {0, 0, 0, 0, 0, 0, 1.0f, 0};
    in >> block.minSnps >> block.maxSnps >> block.blockRecombMin >> block.blockRecombMax >> block.snpRecombMin >>
        block.snpRecombMax;
    defaultBlock = block;
}

void Config::SetDefaultAlleleFreq(const char* line) {
    if (Columns(line) != 3)
        Utility::Abort(std::string("Misconfigured default allele frequency: \n\t") + line +
                       "\nCorrect syntax: \n\tDEFAULT_ALLELE_FREQ min_freq max_freq\n");
    std::istringstream in = AfterKeyword(line);
    in >> ChromPool::defFre1 >> ChromPool::defFre2;
}

void Config::SetAlleleFrequency(const char* line) {
    if (Columns(line) != 5)
        Utility::Abort(std::string("Unexpected format: ") + line + "\n-- Unable to set allele frequency\n" +
                       "Misconfigured default allele frequency: \n\t" + line +
                       "\nCorrect syntax: \n\tALLELE_FREQ chromosome locus freq(A) freq(a)\n");
    std::istringstream in = AfterKeyword(line);
    unsigned chromosome = 0, locus = 0;
    float freq1 = 0, freq2 = 0;
    in >> chromosome >> locus >> freq1 >> freq2;
    pools.ForceAlleleFrequency(chromosome - 1, locus - 1, freq1, freq2);
}

void Config::SetAlleleFreqRange(const char* line) {
    if (Columns(line) != 5)
        Utility::Abort(std::string("Unexpected format: ") + line + "\n-- Unable to set allele frequency range\n" +
                       "Misconfigured default allele frequency: \n\t" + line +
                       "\nCorrect syntax: \n\tALLELE_FREQ_RANGE chromosome locus al1_min_freq al2_max_freq\n");
    std::istringstream in = AfterKeyword(line);
    unsigned chromosome = 0, locus = 0;
    float min = 0, max = 0;
    in >> chromosome >> locus >> min >> max;
    if (!pools.ForceAlleleFreqRange(chromosome - 1, locus - 1, min, max))
        Utility::Abort("The requested chromosome (" + std::to_string(chromosome) +
                       ") hasn't been defined yet. Please define all chromosomes before setting allele frequencies\n");
}

void Config::SetGrowthRate(const char* line) {
    delete growthRate;
    growthRate = nullptr;
    std::istringstream in = AfterKeyword(line);
    growthRate = GrowthRate::LoadModel(in);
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
    if (name == "HALDANE")
        ChromPool::mappingFn.reset(new Simulation::HaldaneMapping());
    else if (name == "KOSAMBI")
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
    else
        std::cout << "Unknown mapping function: " << name << "\n" << std::flush;
}

} // namespace Halvex
