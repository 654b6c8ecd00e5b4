#ifndef CORVANTA_APP_CONFIG_H
#define CORVANTA_APP_CONFIG_H

#include "foundation/LineParser.h"
#include "genome/ChromPool.h"
#include "genome/PoolManager.h"
#include "ld/LocusSelection.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Simulation {
class Sample;
class PedigreeSample;
namespace PopulationGrowth {
class GrowthRate;
}
namespace StatusModel {
class PenetranceModel;
}
} // namespace Simulation

namespace Halvex {

// The configuration of one run: the keyword lines of the configuration file,
// then the command-line options. Owns everything the lines build: the pool
// manager and its pools, the growth model, the disease model and the samples.
class Config : public Utility::ConfigurationParser {
public:
    // The keyword texts of the configuration vocabulary.
    struct ConfigKeywords {
        static const char* const PoolSize;
        static const char* const RandomSeed;
        static const char* const FirstDropPoint;
        static const char* const DropFrequency;
        static const char* const DropCount;
        static const char* const DatasetCount;
        static const char* const FamilyCount;
        static const char* const IndividualCount;
        static const char* const DumpGenerationZero;
        static const char* const ClosePoolsBetweenAdvancements;
        static const char* const BinaryDatasets;
        static const char* const IncludeConfiguration;
        static const char* const AddChromosome;
        static const char* const LoadChromosome;
        static const char* const SeedChromosome;
        static const char* const AddBlock;
        static const char* const DefaultBlock;
        static const char* const DefaultAlleleFreq;
        static const char* const AlleleFrequency;
        static const char* const AlleleFreqRange;
        static const char* const GrowthRate;
        static const char* const SetMappingFn;
        static const char* const OffspringPerMating;
        static const char* const DefineModel;
        static const char* const Dataset;
        static const char* const LocSelection;
        static const char* const AddRegion;
        static const char* const TargetPopSize;
        static const char* const MaxPoolSize;
        static const char* const MinPoolSize;
        static const char* const RandomizeAlleleFreq;
        static const char* const SimultaneousChrom;
        static const char* const ThreadsPerChrom;
        static const char* const UseOriginalCrossing;
        static const char* const InitialPopulationAdamEve;
        static const char* const InitialPopulationEden;
        static const char* const FounderCount;
        static const char* const FounderDistortion;
        static const char* const MaxRepeatCount;
        static const char* const ParentDistortion;
        static const char* const ChildDistortion;
        static const char* const UseStdPedigreeHeader;
        static const char* const MinAlleleFreqThresh;
        static const char* const GenerateOverviewLD;
        static const char* const NoFastLD;
        static const char* const MaxLdIndividualCount;
        static const char* const PlotScanSize;
        static const char* const UseAltLD;
        static const char* const MaxSnpDistance;
        static const char* const MaxSnpsPerRow;
        static const char* const BlockReportSize;
        static const char* const BlockReportBuffer;
        static const char* const DrawDPrimePlots;
        static const char* const DrawRSquaredPlots;
        static const char* const WriteLdReport;
        static const char* const MaxLociPerChromReported;
        static const char* const TrueTypeFontName;
        static const char* const CssFilename;
        static const char* const GenerateModels;
        static const char* const GaIterations;
        static const char* const GaFitnessThreshold;
        static const char* const PedUseOriginalCrossing;
        // Sample kinds and family words of DATASET lines.
        static const char* const AddCC;
        static const char* const AddCont;
        static const char* const AddContTails;
        static const char* const AddFamily;
        static const char* const PedContinuous;
        static const char* const AddFamilyType;
        static const char* const AddFamilyRandom;
        // Known words that no reader takes: lines starting with them are
        // unhandled.
        static const char* const PenTable;
        static const char* const Ostrel;
        static const char* const Talvik;
        static const char* const IndexBased;
        static const char* const LabelBased;
        static const char* const SetModel;
        static const char* const PhenoCopy;
        static const char* const GenotypeError;
        static const char* const MaxThreadCount;
        static const char* const OverideRecThreadCount;
        static const char* const AlleleLimits;
    };

    struct General {
        // The run settings' defaults; the selections hold only the shared
        // "ALL_SELECTORS", whose regions apply to every selection.
        General();

        // A LOCUS_SELECTOR line (keyword included): "LOCUS_SELECTOR label
        // targetMAF minMAF maxMAF targetBlockSize minBlockSize maxBlockSize
        // description". A missing or unreadable value, or a label already in
        // use, ends the run with the line and the correct form.
        void AddSelector(const char* line);
        // Turns every ADD_REGION line into a region of its selection (the
        // regions of "ALL_SELECTORS" are added to every other selection) and
        // hands copies of the user's selections to the pools' locus report.
        // An unknown locus or selector, a region across two chromosomes or a
        // line missing a value ends the run.
        void ReconcileSelections(Simulation::PoolManager& pools);

        std::string projectName;
        unsigned randomSeed = 1371;
        unsigned poolSize = 75000;
        unsigned startGeneration = 0;
        unsigned firstDropPoint = 1000;
        unsigned dropFrequency = 250;
        unsigned dropCount = 4;
        bool ldMode = false;
        bool loadGeneration = false;
        bool closePoolsBetweenDrops = false;
        std::string growthChart;
        std::map<std::string, Simulation::Visualization::LocusSelection> selectors;
        std::vector<std::string> regions;
    };

    class Status {
    public:
        Status() = default;
        ~Status();
        Status(const Status&) = delete;
        Status& operator=(const Status&) = delete;

        // Builds the model from the stored definition; with `required`, a
        // missing or unusable model ends the run.
        Simulation::StatusModel::PenetranceModel* InitModel(Simulation::PoolManager* pools, bool required);
        // Prepares the pools for sampling and loads the model's table.
        Simulation::StatusModel::PenetranceModel* LoadModel(const char* project, Simulation::PoolManager* pools);

        Simulation::StatusModel::PenetranceModel* model = nullptr;
        std::string definition;
    };

    Config();
    ~Config() override;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // ---- ConfigurationParser
    void GenerateReport(std::ostream& os) override;
    bool SetValues(const char* keyword, const char* value, const char* line) override;
    // True when the configuration can be run: it defines at least one
    // chromosome, and every pedigree sample asks for at least one family.
    // Otherwise says what is missing and returns false.
    bool Validate() override;

    // Reads a configuration file into this configuration; true when it held
    // at least one keyword line. An INCLUDE cycle is refused, and so is
    // INCLUDE nesting deeper than maxIncludeDepth files.
    bool LoadSettings(const char* file);
    static constexpr unsigned maxIncludeDepth = 64;
    void SetRandomSeed(unsigned seed);
    bool PostLoad();
    // Ends the run when a file the run reads (the configuration file and
    // its INCLUDE files, the locus and seed data files of LOAD_CHROMOSOME
    // and SEED_CHROMOSOME, the FONT and the DEFINE_MODEL file, in every
    // mode) is one of the files this run writes, its entry or the file it
    // leads to: the run would replace the user's file with its own. The
    // message names the input, its keyword and the output, and says what to
    // do. PostLoad calls it before anything is written.
    void RefuseOverwrittenInputs() const;
    // Ends the process when the run log is no file this run can use: not a
    // regular file (or none yet, or a link to either), one a run that makes
    // drops cannot append to, or one a run that starts the project afresh
    // cannot read and replace. The message names the log and why; PostLoad
    // calls it before anything is written, so the log stays as it was.
    void RefuseUnusableRunLog() const;
    // True when this run builds generation zero (start generation 0 and no
    // generation loaded with -l), whatever the mode: only such a run starts
    // the project afresh.
    bool BuildsGenerationZero() const { return !general.loadGeneration && general.startGeneration == 0; }
    // True when this run may append records to the run log: the ld and
    // datasets modes work on one generation and make no drop.
    bool AppendsToRunLog() const { return !general.ldMode && !datasetsMode; }
    // Ends the run with PoolManager::GenerationZeroShortfall's message when
    // generation zero cannot fit in the memory the process can use.
    void RefuseOversizedGenerationZero() const;
    // When a saved generation was not `loaded` because one of its files
    // could not be opened, throws Utility::Exception::General with the
    // reason, which names the file.
    void RefuseUnloadedGeneration(bool loaded) const;
    static std::string GetRemainderString(const char* line);
    // The drops a run from generation `current` makes (Halvex::Start):
    // `toFirst` generations to FIRST_DROP_POINT, with a drop there when it
    // is positive, then drops DROP_FREQUENCY apart up to `count` in all (a
    // start past FIRST_DROP_POINT lowers the count by the drops it has
    // passed). The modes that work on the loaded generation make none.
    struct DropPlan {
        long long toFirst = 0;
        int count = 0;
    };
    DropPlan PlanDrops(unsigned current) const;
    // The name of dataset `dataset` (from 1) of sample `sample` (from 1)
    // drawn from a generation: "<project>.<generation>.<sample>.<dataset>"
    // and the sample's descriptor.
    static std::string DatasetName(const std::string& project, unsigned generation, unsigned sample,
                                   unsigned dataset, Simulation::Sample& kind);
    // The files a dataset of that name is written to: the text dataset
    // itself and its locus files (Sample::SnpDetailFiles), or with binary
    // datasets "<name>.bin" and, for a kind that uses one, "<name>.meta".
    static std::vector<std::string> DatasetFiles(const std::string& name, Simulation::Sample& kind, bool binary);

    Simulation::PoolManager& GetPoolManager() { return pools; }
    Simulation::PopulationGrowth::GrowthRate* GetGrowthRate() { return growthRate; }

    // ---- line handlers
    void AddChromosome(const char* line);
    void LoadChromosome(const char* line);
    void SeedChromosome(const char* line);
    void AddBlock(const char* line);
    void SetDefaultBlock(const char* line);
    void SetDefaultAlleleFreq(const char* line);
    void SetAlleleFrequency(const char* line);
    void SetAlleleFreqRange(const char* line);
    void SetGrowthRate(const char* line);
    void SetMappingFn(const char* word);
    // A DATASET line: makes the sample it describes and appends it to
    // `samples`, or ends the run with what was wrong and the line's correct
    // form. An unknown type word is reported and the line skipped.
    void AddDataset(const char* line);

    General general;
    Status status;
    std::vector<Simulation::Sample*> samples;
    // The sample of the most recent PED or PED_CONT line, which FAMTYPE lines
    // add their family types to; none before such a line.
    Simulation::PedigreeSample* lastPedigree = nullptr;
    // The DATASET lines each sample was made from (a pedigree sample's PED
    // line and its FAMTYPE lines), joined by a line end and a tab, for the
    // messages that name them; GetDetails() for a sample made otherwise.
    std::string DatasetLines(Simulation::Sample* sample) const;
    std::map<const Simulation::Sample*, std::string> datasetLines;
    // False, after saying which, when a pedigree sample asks for no family
    // (no FAMTYPE line, or only lines whose family count is 0).
    bool HasFamilies() const;
    unsigned datasetCount = 100;
    unsigned familyCount = 100;
    bool datasetsMode = false;
    bool binaryDatasets = false;
    Simulation::PoolManager pools;
    Simulation::ChromPool::BlockDefinition defaultBlock;
    Simulation::ChromPool* currentChrom = nullptr;
    bool dumpGenerationZero = true;
    Simulation::PopulationGrowth::GrowthRate* growthRate = nullptr;
    bool growthDefined = false;
    std::string configFile;

    // The files INCLUDE lines named, as named, in the order they were read.
    std::vector<std::string> included;

private:
    // Files being read, outermost first (INCLUDE nests).
    std::vector<std::string> reading;
};

} // namespace Halvex

#endif
