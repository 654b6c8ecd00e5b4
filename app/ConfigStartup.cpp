#include "app/Config.h"

#include "datasets/Sample.h"
#include "drawing/FontFinder.h"
#include "foundation/ExecutionLog.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/StyleSheet.h"
#include "foundation/UsableMemory.h"
#include "genome/GrowthRate.h"
#include "ld/ImageParameters.h"
#include "models/PenetranceModel.h"

#include <algorithm>
#include <climits>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Halvex {

using Simulation::StatusModel::PenetranceModel;

// ------------------------------------------------------------ disease model

PenetranceModel* Config::Status::InitModel(Simulation::PoolManager* manager, bool required) {
    std::istringstream in(definition);
    std::string keyword;
    in >> keyword;
    if (model) {
        std::cout << "Overwriting previous model definition. (";
        model->GenerateReport(std::cout, 0);
        std::cout << ")\n" << std::flush;
        delete model;
        model = nullptr;
    }
    // A kind this build cannot make yet is refused, not taken for no model.
    std::istringstream kindReader(definition);
    std::string skipped, kind;
    kindReader >> skipped >> kind;
    bool built = false;
    if (PenetranceModel::IsModelKind(kind, built) && !built)
        Utility::Abort("The disease model kind " + kind + " (DEFINE_MODEL) is not built in this version of "
                       "Radodorur. Available kinds: " + PenetranceModel::BuiltKinds() + "\n");
    model = PenetranceModel::GetModel(in, manager);
    if (required && !model) {
        if (definition.empty())
            Utility::Abort("There was no model specified. Please set up a disease model in the configuration file\n");
        Utility::Abort("Invalid model definition: " + definition + ". Does this file really exist?\n");
    }
    return model;
}

PenetranceModel* Config::Status::LoadModel(const char* project, Simulation::PoolManager* manager) {
    manager->PrepForSampling(project, manager->GetGeneration(), model);
    if (model) {
        model->Refresh(manager);
        model->Load();
    }
    return model;
}

// ------------------------------------------------------------- start-up

bool Config::PostLoad() {
    // An input file this run would write over is refused before anything is
    // written (the growth chart and the style sheet come first below).
    RefuseOverwrittenInputs();
    RefuseUnusableRunLog();
    // A generation zero that cannot fit in memory is refused before anything
    // is laid out or written by what the settings certainly lay out; then,
    // while the loci are laid out, block by block (after the growth chart);
    // then, once every pool's loci are set up (locus files read), by them.
    const bool buildsGenerationZero = BuildsGenerationZero();
    if (buildsGenerationZero)
        RefuseOversizedGenerationZero();
    // The labels' font is found once, before anything is drawn; a missing one
    // is said on a line of its own and the charts go without text.
    const std::string& font = Simulation::Visualization::ImageParameters::font;
    if (Drawing::FontPath(font).empty())
        std::cout << "Unable to open file, '" << font << "' (FONT): it is neither in the working directory "
                  << "nor among the system's fonts. Charts will not have labels\n"
                  << std::flush;
    std::cout << "Intializing (this may take a few minutes)" << std::flush;
    // The last charted generation, computed wide: drop counts and frequencies
    // whose product passes the int range chart up to the largest generation
    // an int holds instead of wrapping round to nothing.
    const unsigned long long lastWide = static_cast<unsigned long long>(general.dropCount) * general.dropFrequency +
                                        general.firstDropPoint;
    const unsigned last = static_cast<unsigned>(std::min<unsigned long long>(lastWide, INT_MAX));
    const unsigned step = static_cast<unsigned>(static_cast<double>(last) * 0.01);
    general.growthChart = growthRate->DrawGrowthChart(general.projectName.c_str(), 1, static_cast<int>(last),
                                                      static_cast<int>(step), 800, 400, true);
    // The chart's page, like every report, links the style sheet.
    Utility::EnsureStyleSheet(general.projectName, Simulation::ChromPool::cssFilename);
    // Blocks of loci are checked against the same memory as they are drawn,
    // so a layout far beyond the least counted above is refused before its
    // loci are made. Loci laid out past the largest position are refused too.
    bool ok = pools.InitializeLoci(general.startGeneration, general.projectName.c_str(), general.loadGeneration,
                                   growthRate->GetInitialPopulationSize(), Utility::UsableMemory());
    if (ok) {
        std::cout << "." << std::flush;
        status.InitModel(&pools, datasetsMode);
        if (status.model)
            pools.InsertModel(status.model);
        general.ReconcileSelections(pools);
        if (buildsGenerationZero)
            RefuseOversizedGenerationZero();
        // The datasets are drawn from the pools' archives (reduced for the
        // draws, read whole for each dataset's genotypes): a datasets run
        // that builds generation zero writes its archives whatever
        // DUMP_GENERATION_ZERO says, or it would draw from whatever archive
        // an earlier run left under the same name, or find none.
        const bool writeGenerationZero = dumpGenerationZero || general.closePoolsBetweenDrops || datasetsMode;
        ok = pools.InitializePools(general.startGeneration, growthRate->GetInitialPopulationSize(),
                                   general.projectName.c_str(), general.loadGeneration, writeGenerationZero,
                                   general.closePoolsBetweenDrops);
        RefuseUnloadedGeneration(ok);
        std::cout << "." << std::flush;
    }
    RefuseUnloadedGeneration(ok);
    std::cout << ".Done!\n" << std::flush;
    return ok;
}

void Config::RefuseUnusableRunLog() const {
    // Every run reads the log; a run that makes drops appends their
    // records; one that builds generation zero first rewrites it without the
    // project's earlier records.
    const std::string log = Utility::ExecutionLog::FileName(configFile);
    const bool rewrites = BuildsGenerationZero();
    const bool appends = AppendsToRunLog();
    const std::string why = Utility::ExecutionLog::WhyUnusable(log, appends, rewrites);
    const std::string refused = " The run is refused before writing anything, and the log is left as it was.";
    if (!why.empty()) {
        const std::string use = rewrites && appends ? "read, replace and append to"
                                : rewrites          ? "read and replace"
                                : appends           ? "append to"
                                                    : "read";
        Utility::Abort("The run log, " + log + ", " + why + "." + refused + " Make it a file this run may " + use +
                       ", or move it away, then run again.\n");
    }
    // Every run loads the log's records: a line that is no record (a note
    // typed into it, another file) would fail the run after its work.
    const std::string unreadable = Utility::ExecutionLog::WhyRecordsUnreadable(log);
    if (!unreadable.empty())
        Utility::Abort(unreadable + (unreadable.back() == '.' ? "" : ".") + refused +
                       " The log holds only the records the runs write: move the line out of it, or move the log "
                       "away, then run again.\n");
}

Config::DropPlan Config::PlanDrops(unsigned current) const {
    DropPlan plan;
    if (general.ldMode || datasetsMode)
        return plan;
    plan.toFirst = static_cast<long long>(general.firstDropPoint) - static_cast<long long>(current);
    plan.count = static_cast<int>(general.dropCount);
    const unsigned freq = general.dropFrequency;
    if (plan.toFirst < 0 && freq != 0)
        plan.count += static_cast<int>(static_cast<float>(plan.toFirst) / static_cast<float>(freq));
    return plan;
}

void Config::RefuseUnloadedGeneration(bool loaded) const {
    // A locus file or archive of the saved generation that could not be
    // opened: the reason, naming it, is the run's last word.
    if (!loaded && !pools.GetLoadFailure().empty())
        throw Utility::Exception::General(pools.GetLoadFailure());
}

void Config::RefuseOversizedGenerationZero() const {
    const std::string problem =
        pools.GenerationZeroShortfall(growthRate->GetInitialPopulationSize(), Utility::UsableMemory());
    if (!problem.empty())
        Utility::Abort("\n" + problem + "\n");
}

// --------------------------------------------------------------- report

void Config::GenerateReport(std::ostream& os) {
    const int w = 45;
    auto label = [&](const char* text) -> std::ostream& {
        os << std::right << std::setw(w) << text;
        return os;
    };
    os << "\n\n-----------------------------------General Settings--------------------------\n";
    label("Random Seed: ") << general.randomSeed << std::endl;
    label("Starting Generation: ") << general.startGeneration << std::endl;
    if (general.startGeneration < general.firstDropPoint)
        label("First Drop Point: ") << general.firstDropPoint << std::endl;
    label("Drop Frequency: ") << general.dropFrequency << std::endl;
    label("Drop Count: ") << general.dropCount << std::endl;
    label("Growth Report: ") << general.growthChart << "\n\n";
    os << "\n\n-----------------------------------Graphical Reports--------------------------\n";
    label("Production of LD maps: ");
    if (Simulation::PoolManager::generateOverviewLD) {
        os << "On\n";
        Simulation::ChromPool::GenerateReport(os, 50);
    } else {
        os << "Off\n";
    }
    os << "\n\n------------------------------------Threading--------------------------------\n";
    label("Simultaneous Chromosomes: ") << Simulation::PoolManager::simultaneousChrom << "\n";
    label("Threads Per Chromosome: ") << Simulation::PoolManager::threadsPerChrom << "\n\n";
    os << "\n\n-----------------------------------Pool Details------------------------------\n";
    pools.GenerateReport(os, 45);
    os << "\n\n-----------------------------Status Determination Settings-------------------\n";
    if (status.model)
        status.model->GenerateReport(os, 45);
    else
        label("No model selected\n");
    os << "\n\n------------------------------Dataset Generation Settings--------------------\n";
    label("Datasets per Sample Type: ") << datasetCount << std::endl;
    os << std::right << std::setw(55) << "Dataset Samples" << std::endl;
    for (Simulation::Sample* sample : samples)
        sample->GenerateReport(os, 45);
}

} // namespace Halvex
