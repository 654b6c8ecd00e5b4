#include "search/GAModel.h"

#include "search/Talvik.h"

#include "foundation/Fatal.h"

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Simulation {
namespace StatusModel {

GAModel::SearchRun GAModel::searchRun = &Talvik::run_talvik;

namespace {

PenetranceModel* CreateGAModel() { return new GAModel(); }

} // namespace

void GAModel::AddKind() { PenetranceModel::PlugInKind(PenetranceModel::Talvik, &CreateGAModel); }

GAModel::GAModel() {}

GAModel::~GAModel() {}

bool GAModel::Init(std::istream& definition, PoolManager* pools) {
    if (!ReadDefinition(definition, pools))
        return false;
    SetModelSize(locusCount);
    return true;
}

void GAModel::Load() {
    const std::string prefsFile = filename;
    if (!doRunGA)
        Utility::Abort("The TALVIK model " + prefsFile +
                       " has no penetrance table: the search is switched off (GENERATE_MODELS), so no "
                       "statuses can be drawn.\n");

    std::cout << "Searching for a suitable penetrance table. \n"
              << "* The best model will be selected from " << tries << " or the first to exceed "
              << fitnessThreshold << "\n"
              << std::flush;

    float lastFitness = 0.0f;
    float bestFitness = 0.0f;
    std::string bestBase = prefsFile + ".1";
    std::string bestTable;
    std::string table;
    // Seeds are 32-bit: the run after seed 4294967295 has seed 0.
    std::uint32_t currentSeed = seed;
    for (unsigned k = 1; k <= tries && fitnessThreshold > lastFitness; ++k, ++currentSeed) {
        const std::string outBase = prefsFile + "." + std::to_string(k);
        table.clear();
        lastFitness = searchRun(prefsFile.c_str(), outBase.c_str(), loci, static_cast<int>(currentSeed), true, &table);
        if (lastFitness > bestFitness) {
            bestFitness = lastFitness;
            bestBase = outBase;
            bestTable.swap(table);
        } else if (lastFitness == 0.0f) {
            // The search failed (its reason is on the error stream): the
            // next runs would read the same preferences and fail alike, and
            // without a table the model can give no statuses.
            Utility::Abort("!! There was a serious problem when trying to load your model configuration file: " +
                           prefsFile + "\n" +
                           "Please verify that the file exists and is has no errors and try again.\n");
        }
        std::ostringstream line;
        line << std::fixed << std::setprecision(6) << "\tFitness - " << lastFitness << " (" << outBase
             << ".1.tmod) -- Seed: " << currentSeed << "\n";
        std::cout << line.str() << std::flush;
    }

    // With no search to run there is no table either: the setting that
    // stops the first search is named.
    if (tries == 0)
        Utility::Abort("No penetrance-table search ran for the TALVIK model " + prefsFile +
                       ": GA_ITERATIONS is 0, so no search is run and there is no table: no statuses can be "
                       "drawn. Set GA_ITERATIONS to 1 or more.\n");
    if (!(fitnessThreshold > 0.0f)) {
        std::ostringstream threshold;
        threshold << fitnessThreshold;
        Utility::Abort("No penetrance-table search ran for the TALVIK model " + prefsFile +
                       ": GA_FITNESS_THRESHOLD is " + threshold.str() +
                       ", not above the fitness 0 that the searches start from, so none is run and there is no "
                       "table: no statuses can be drawn. Set GA_FITNESS_THRESHOLD above 0 (the default is 0.95).\n");
    }
    if (!(bestFitness > 0.0f))
        Utility::Abort("No penetrance-table search for the TALVIK model " + prefsFile +
                       " gave a table with a positive fitness: no statuses can be drawn.\n");
    if (bestFitness < 1.0f)
        std::cout << "*************** The best model had a fitness below 1.0 (it didn't meet all of the criterion "
                     "asked for)\n";
    std::cout << std::flush;
    // The table is taken as the best run wrote it: other runs of the same
    // preferences file (replicates, other seeds) write the same file names
    // and may have replaced the file since.
    const std::string tableFile = bestBase + ".1.tmod";
    if (bestTable.empty())
        Utility::Abort("The penetrance-table search for the TALVIK model " + prefsFile + " wrote no table " +
                       tableFile + ": no statuses can be drawn.\n");
    PenFileModel::LoadText(tableFile.c_str(), bestTable);
}

std::string GAModel::Details() { return "Talvik Model " + filename; }

std::string GAModel::GetModelConfiguration() {
    std::string line = "DEFINE_MODEL TALVIK LABEL \"" + filename + "\" ";
    for (const DiseaseLocus& locus : loci)
        line += locus.label + " ";
    return line;
}

void GAModel::GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& pool) {
    os << "<P><H3>TALVIK Based Model (TBD):</H3>\n";
    if (locusCount != pool.size())
        os << "<B>Invalid Locus List Specified</B>";
    ReportDiseaseLoci(os, pool);
    ReportPenetranceTable(os);
}

} // namespace StatusModel
} // namespace Simulation
