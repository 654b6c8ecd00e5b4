#ifndef CORVANTA_SEARCH_GAMODEL_H
#define CORVANTA_SEARCH_GAMODEL_H

#include "models/PenFileModel.h"

#include <string>
#include <vector>

namespace Simulation {
namespace StatusModel {

// The status model of the kind TALVIK: a penetrance-file model whose table
// is found by the penetrance-table search when the model is loaded. Its
// definition names the search's preferences file and the disease loci.
class GAModel : public PenFileModel {
public:
    // Run the search (GENERATE_MODELS).
    static inline bool doRunGA = true;
    // Search runs per model (GA_ITERATIONS), at most MaxTries: each run
    // writes two files of its own.
    static inline unsigned tries = 5;
    static constexpr unsigned MaxTries = 1000;
    // Fitness a table must reach (GA_FITNESS_THRESHOLD).
    static inline float fitnessThreshold = 0.95f;
    // Seed of the search's own generator (SEED and -s); run k uses seed+k-1.
    static inline unsigned seed = 1347;

    GAModel();
    ~GAModel() override;

    // Plugs the kind TALVIK into the model factory
    // (PenetranceModel::PlugInKind): GetModel makes a GAModel for it.
    static void AddKind();

    // The penetrance-file definition, whose file is the search's preferences:
    // the table files the search writes are made for exactly these loci, so
    // there is no table to compare the line with yet.
    bool Init(std::istream& definition, PoolManager* pools) override;

    // Runs up to `tries` searches with the seeds seed, seed+1, ..., stopping
    // at the first whose fitness reaches the threshold, and takes the table
    // of the best run (the earliest of equals) as that run wrote it: every
    // run of the same preferences file, in this process or another, writes
    // its tables under the same names, so the file may hold another run's
    // table by now. The table keeps the file's name. A failed run (fitness
    // exactly 0: the preferences cannot be read or fail their checks, or no
    // table could be saved) ends the search at once: its two lines, no
    // further run, no table read, and the process ends with status 1, since
    // every further run would fail the same way. When no run gives a table
    // (or the search is switched off) the model cannot give statuses: the
    // process ends with a message.
    void Load() override;
    using PenFileModel::Load;

    std::string Details() override;
    std::string GetModelConfiguration() override;
    void GenerateDetailedReport(std::ostream& os, std::vector<Locus*>& loci) override;

    // One search run; the search driver by default. Tests replace it to
    // script the runs' fitness. `tableText` receives the text the run wrote
    // to outBase.1.tmod (empty when it wrote none).
    using SearchRun = float (*)(const char* prefs, const char* outBase, std::vector<DiseaseLocus>& loci, int seed,
                                bool useModelLoci, std::string* tableText);
    static SearchRun searchRun;
};

} // namespace StatusModel
} // namespace Simulation

#endif
