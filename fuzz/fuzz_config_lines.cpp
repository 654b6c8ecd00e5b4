// Configuration lines: the input is read as a configuration file through the
// configuration's line parser and keyword handlers, without starting up the
// pools (no PostLoad).
//
// The input may hold several files, separated by lines "%%": the first is
// main.cfg, the others 1.cfg, 2.cfg, ... in the scratch folder. INCLUDE lines
// may name only those files (a bare name, taken in the scratch folder); any
// other INCLUDE line is skipped, so that no file outside the scratch folder
// is ever read.
//
// Every keyword changes static settings of other classes: they are put back
// after each input.

#include "app/Config.h"
#include "datasets/PedigreeSample.h"
#include "foundation/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "genome/ChromPool.h"
#include "genome/GrowthRate.h"
#include "genome/Individual.h"
#include "genome/PoolManager.h"
#include "ld/ImageParameters.h"
#include "ld/LdPlotter.h"
#include "ld/LocusSelection.h"
#include "search/GAModel.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Simulation::ChromPool;
using Simulation::PoolManager;

// Caps the split at eight files. Once main.cfg through 7.cfg exist, each further "%%" line stays
// as plain text in 7.cfg.
const unsigned kMaxFiles = 8;

// Index 0 names the entry file, main.cfg; index 3, for example, gives "3.cfg".
std::string FileName(unsigned index) { return index == 0 ? "main.cfg" : std::to_string(index) + ".cfg"; }

// Refuses an empty name, one over 64 characters, or one starting with a dot, so ".", ".." and
// hidden names fail. Any character outside letters, digits, '.', '_' and '-' also fails. With no
// '/' allowed, "../x" fails at its first character and "a/b" at the '/'.
bool BareName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

class FuzzConfig : public Halvex::Config {
public:
    // Rewrites only a bare INCLUDE name into its path in the scratch folder before the base
    // handler sees it. Every other keyword reaches Config::SetValues unchanged.
    bool SetValues(const char* keyword, const char* value, const char* line) override {
        if (keyword && std::strcmp(keyword, ConfigKeywords::IncludeConfiguration) == 0) {
            // Treats a null value as the empty name, which BareName refuses.
            const std::string name = value ? value : "";
            if (!BareName(name))
                return false;
            // Turns "1.cfg" into "<scratch>/1.cfg". The string lives until the end of this block,
            // so the c_str passed on stays valid for the whole call.
            const std::string path = FuzzSupport::ScratchFile(name);
            return Config::SetValues(keyword, path.c_str(), line);
        }
        return Config::SetValues(keyword, value, line);
    }
};

// The static settings that keyword lines change, as the process started.
struct SharedSettings {
    // Reads each member from its static at construction. Only the single object built by
    // StartSettings is used, so these values are the ones seen on its first call.
    float defFre1 = ChromPool::defFre1;
    float defFre2 = ChromPool::defFre2;
    bool randomizeAlleleFreq = ChromPool::randomizeAlleleFreq;
    float errRate = ChromPool::errRate;
    bool useAdamEve = ChromPool::UseAdamEve;
    bool useEden = ChromPool::UseEden;
    int founderCount = ChromPool::FounderCount;
    double founderDistortion = ChromPool::FounderDistortion;
    int maxRepeatCount = ChromPool::MaxRepeatCount;
    double parentDistortion = ChromPool::ParentDistortion;
    double childDistortion = ChromPool::ChildDistortion;
    unsigned targetPop = ChromPool::targetPop;
    bool useOriginalCrossing = ChromPool::UseOriginalCrossing;
    unsigned minOffspring = ChromPool::minOffspring;
    unsigned maxOffspring = ChromPool::maxOffspring;
    bool fastLD = ChromPool::fastLD;
    unsigned maxLDIndividuals = ChromPool::maxLDIndividuals;
    unsigned plotScanSize = ChromPool::plotScanSize;
    bool useAltLD = ChromPool::UseAltLD;
    bool writeDPrimePlots = ChromPool::writeDPrimePlots;
    bool writeRSquaredPlots = ChromPool::writeRSquaredPlots;
    bool writeLdTextReport = ChromPool::writeLdTextReport;
    unsigned numberOfBlocksToReport = ChromPool::numberOfBlocksToReport;
    unsigned highBufferSize = ChromPool::highBufferSize;
    std::string cssFilename = ChromPool::cssFilename;
    std::uint32_t minPoolSize = Simulation::PopulationGrowth::GrowthRate::minPoolSize;
    std::uint32_t maxPoolSize = Simulation::PopulationGrowth::GrowthRate::maxPoolSize;
    bool generateOverviewLD = PoolManager::generateOverviewLD;
    unsigned threadsPerChrom = PoolManager::threadsPerChrom;
    unsigned simultaneousChrom = PoolManager::simultaneousChrom;
    float minAlFreqThreshold = Simulation::Individual::minAlFreqThreshold;
    bool standardPedigreeHeader = Simulation::Individual::StandardPedigreeHeader;
    unsigned maxSnpsPerRow = Simulation::Visualization::ImageParameters::maxSnpsPerRow;
    std::string font = Simulation::Visualization::ImageParameters::font;
    unsigned maxSnpDistance = Simulation::Visualization::LdPlotter::maxSnpDistance;
    unsigned maxReportedEntries = Simulation::Visualization::LocusSelection::maxReportedEntries;
    bool doRunGA = Simulation::StatusModel::GAModel::doRunGA;
    unsigned gaTries = Simulation::StatusModel::GAModel::tries;
    float fitnessThreshold = Simulation::StatusModel::GAModel::fitnessThreshold;
    unsigned gaSeed = Simulation::StatusModel::GAModel::seed;
    bool pedUseOriginalCross = Simulation::PedigreeSample::UseOriginalCross;

    // Writes every captured value back, in member order. The mapping function is not captured;
    // each call installs a fresh KosambiMapping instead.
    void Restore() const {
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        ChromPool::defFre1 = defFre1;
        ChromPool::defFre2 = defFre2;
        ChromPool::randomizeAlleleFreq = randomizeAlleleFreq;
        ChromPool::errRate = errRate;
        ChromPool::UseAdamEve = useAdamEve;
        ChromPool::UseEden = useEden;
        ChromPool::FounderCount = founderCount;
        ChromPool::FounderDistortion = founderDistortion;
        ChromPool::MaxRepeatCount = maxRepeatCount;
        ChromPool::ParentDistortion = parentDistortion;
        ChromPool::ChildDistortion = childDistortion;
        ChromPool::targetPop = targetPop;
        ChromPool::UseOriginalCrossing = useOriginalCrossing;
        ChromPool::minOffspring = minOffspring;
        ChromPool::maxOffspring = maxOffspring;
        ChromPool::fastLD = fastLD;
        ChromPool::maxLDIndividuals = maxLDIndividuals;
        ChromPool::plotScanSize = plotScanSize;
        ChromPool::UseAltLD = useAltLD;
        ChromPool::writeDPrimePlots = writeDPrimePlots;
        ChromPool::writeRSquaredPlots = writeRSquaredPlots;
        ChromPool::writeLdTextReport = writeLdTextReport;
        ChromPool::numberOfBlocksToReport = numberOfBlocksToReport;
        ChromPool::highBufferSize = highBufferSize;
        ChromPool::cssFilename = cssFilename;
        Simulation::PopulationGrowth::GrowthRate::minPoolSize = minPoolSize;
        Simulation::PopulationGrowth::GrowthRate::maxPoolSize = maxPoolSize;
        PoolManager::generateOverviewLD = generateOverviewLD;
        PoolManager::threadsPerChrom = threadsPerChrom;
        PoolManager::simultaneousChrom = simultaneousChrom;
        Simulation::Individual::minAlFreqThreshold = minAlFreqThreshold;
        Simulation::Individual::StandardPedigreeHeader = standardPedigreeHeader;
        Simulation::Visualization::ImageParameters::maxSnpsPerRow = maxSnpsPerRow;
        Simulation::Visualization::ImageParameters::font = font;
        Simulation::Visualization::LdPlotter::maxSnpDistance = maxSnpDistance;
        Simulation::Visualization::LocusSelection::maxReportedEntries = maxReportedEntries;
        Simulation::StatusModel::GAModel::doRunGA = doRunGA;
        Simulation::StatusModel::GAModel::tries = gaTries;
        Simulation::StatusModel::GAModel::fitnessThreshold = fitnessThreshold;
        Simulation::StatusModel::GAModel::seed = gaSeed;
        Simulation::PedigreeSample::UseOriginalCross = pedUseOriginalCross;
    }
};

// Builds the function-local static on the first call only. Later calls return the same snapshot,
// even after keywords have changed the statics.
const SharedSettings& StartSettings() {
    static const SharedSettings settings;
    return settings;
}

// Splits the input at lines "%%" into at most kMaxFiles files.
std::vector<std::string> SplitFiles(const std::string& text) {
    // Starts with one empty file, so input with no "%%" line becomes main.cfg alone, and empty
    // input becomes an empty main.cfg.
    std::vector<std::string> files(1);
    std::size_t at = 0;
    // Uses <= so that a last line with no newline is still read. For "a\n%%\nb", file 0 gets "a\n"
    // and file 1 gets "b", which has no newline.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, stop - at);
        // Needs an exact match: "%%\r" or " %%" is kept as text. The newline that ended each line
        // is put back, except after the input's last line.
        if (line == "%%" && files.size() < kMaxFiles)
            files.emplace_back();
        else
            files.back() += line + (end == std::string::npos ? "" : "\n");
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return files;
}

} // namespace

// Takes the snapshot of the shared settings and of the generator before any input runs. Later
// calls would otherwise capture values an earlier input had already changed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartSettings();
    FuzzSupport::ResetRandom();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> files = SplitFiles(text);
    // Writes every file of this input and removes any numbered file this input lacks. An INCLUDE
    // can then never reach a file left over from an earlier, longer input.
    for (unsigned i = 0; i < kMaxFiles; ++i) {
        if (i < files.size())
            FuzzSupport::WriteScratch(FileName(i), files[i].data(), files[i].size());
        else
            std::remove(FuzzSupport::ScratchFile(FileName(i)).c_str());
    }

    // Puts the generator back after the files are written, so each configuration meets the same
    // draws.
    FuzzSupport::ResetRandom();
    {
        // Keeps config inside the block, so it is destroyed before Restore puts the statics back.
        FuzzConfig config;
        try {
            // Loads the entry file; INCLUDE lines inside it reach the other files only through
            // FuzzSupport's SetValues override.
            config.LoadSettings(FuzzSupport::ScratchFile(FileName(0)).c_str());
            std::ostringstream report;
            // Runs the report over whatever settings were loaded, and then throws its text away.
            config.GenerateReport(report);
        } catch (const Utility::Exception::Base&) {
            // A refused configuration: what the program reports and ends on.
        }
    }
    // Restores the settings whether the load finished or was refused, since the catch above lets
    // refusals fall through to here.
    StartSettings().Restore();
    return 0;
}
