// The files the run reads (the configuration, its INCLUDE files and the
// files it names) against the files the run writes: an input that the run
// would write over is refused at start-up.

#include "app/Config.h"

#include "datasets/Sample.h"
#include "drawing/FontFinder.h"
#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "genome/GenerationRecord.h"
#include "genome/GrowthRate.h"
#include "ld/ImageParameters.h"
#include "ld/LdFileNames.h"
#include "models/OstrelModel.h"
#include "models/PenetranceModel.h"
#include "search/GAModel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace Halvex {

using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::StatusModel::GAModel;
using Simulation::StatusModel::PenetranceModel;

namespace {

typedef unsigned long long Generation;

// The last generation there can be: generations are 32-bit.
const Generation kLastGeneration = UINT_MAX;

// How far past the start the check follows the growth model to find where
// the pools reach TARGET_POP_SIZE; a drop cut short further on is not
// worked out, and the generations there are taken as ones the run may save.
const Generation kGrowthScan = Generation(1) << 24;

// The last part of a path: what follows its last '/' (the whole path when
// there is none), as Utility::ResolvedFolderOf splits it.
std::string LastPart(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The numbers a file name holds: its runs of digits written as
// std::to_string writes an unsigned (no leading zero), up to the last
// generation. Every number in the name of an output (a generation, a
// sample, a dataset, a block) stands between characters that are no
// digits, so an output of that name can only have been named with these.
std::vector<unsigned> NumbersIn(const std::string& name) {
    std::vector<unsigned> numbers;
    std::string::size_type at = 0;
    while (at < name.size()) {
        if (name[at] < '0' || name[at] > '9') {
            ++at;
            continue;
        }
        std::string::size_type end = at;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9')
            ++end;
        const std::string::size_type digits = end - at;
        if (digits <= 10 && (digits == 1 || name[at] != '0')) {
            const Generation value = std::stoull(name.substr(at, digits));
            if (value <= kLastGeneration &&
                std::find(numbers.begin(), numbers.end(), static_cast<unsigned>(value)) == numbers.end())
                numbers.push_back(static_cast<unsigned>(value));
        }
        at = end;
    }
    return numbers;
}

// The drops a run plans: `count` generations from `first`, `step` apart.
struct Drops {
    Generation first = 0;
    Generation step = 0;
    Generation count = 0;

    bool Contains(Generation g) const {
        if (count == 0 || g < first)
            return false;
        if (step == 0)
            return g == first;
        return (g - first) % step == 0 && (g - first) / step < count;
    }
    Generation Last() const { return count == 0 ? first : first + (count - 1) * step; }
    // The planned drop that a drop cut short at g, within the plan, was
    // heading for: the first one past g.
    Generation After(Generation g) const {
        if (g < first || step == 0)
            return first;
        return first + ((g - first) / step + 1) * step;
    }
};

// Whether the run saves a generation: not at all, surely, or only when
// something it cannot tell at start-up comes about.
struct Saving {
    bool saved = false;
    std::vector<std::string> conditions;   // when the run may save it; none when it surely does
    std::string note;                      // why a generation off the planned drops is saved
};

const Saving kAlways{true, std::vector<std::string>(), std::string()};

// The file a DEFINE_MODEL line ("DEFINE_MODEL KIND INDEX|LABEL file ...")
// names, read as the models read it; no path for a line of an unknown kind,
// an OSTREL model without interactions, or a name the model's reader will
// refuse itself.
struct ModelFile {
    std::string path;
    std::string what;   // "penetrance table", ...
    bool search = false;   // a TALVIK search's preferences: its outputs go beside them
};

ModelFile ModelFileOf(const std::string& definition) {
    std::istringstream in(definition);
    std::string keyword, kind, mode;
    in >> keyword >> kind >> mode;
    ModelFile model;
    if (kind == PenetranceModel::PenTable)
        model.what = "penetrance table";
    else if (kind == PenetranceModel::Continuous)
        model.what = "mean table";
    else if (kind == PenetranceModel::Ostrel)
        model.what = "interaction file";
    else if (kind == PenetranceModel::Talvik)
        model.what = "search preferences file";
    else
        return ModelFile();
    try {
        model.path = Utility::ParseFilename(in, "of the disease model");
    } catch (const Utility::Exception::Base&) {
        return ModelFile();
    }
    if (kind == PenetranceModel::Ostrel && model.path == Simulation::StatusModel::OstrelModel::NoInteractions)
        return ModelFile();
    model.search = kind == PenetranceModel::Talvik;
    return model;
}

// An output of the run found under an input's name.
struct Output {
    // The output as the run names it ("generation 0's locus file of
    // chromosome chr, p.cfg.0.chr.loc"); empty when the run writes nothing
    // there.
    std::string what;
    // When the run may write it; none when it surely does.
    std::vector<std::string> conditions;
    // The run log: named after the configuration file, not the project.
    bool log = false;
    // The run log, which this run only reads (it neither rewrites it nor
    // appends to it).
    bool readOnly = false;
    // Named after the project: another project name (-p) moves it.
    bool project = true;
};

// Which files the run writes, after its settings and command line: the
// generations it saves with their records, the growth chart, the run log,
// the LD outputs of its drops or of the `ld` mode, the datasets, and the
// outputs of a TALVIK model's searches beside its preferences file. A name
// is matched only against the names the run's own writers give, made with
// the numbers the name holds.
class RunOutputs {
public:
    explicit RunOutputs(const Config& cfg);

    // What the run writes at the entry `name` of the resolved folder
    // `folder`; an Output without `what` when it writes nothing there.
    Output Describe(const std::string& folder, const std::string& name) const;
    // The run log, when `path` is the same file as the log (the run appends
    // to that file, whatever its name); else nothing. `via` then tells how:
    // the log is a symbolic link leading to the file, or the two are hard
    // links of one file, and whether `path` itself is a symbolic link.
    Output SameFileAsLog(const std::string& path, std::string& via) const;

private:
    // A generation a drop saves. Without TARGET_POP_SIZE, the planned ones.
    // With it, pools that hold the target at the start make no drop (but
    // the drops of no generations, DROP_FREQUENCY 0, at the start itself);
    // otherwise they stop growing at the first generation whose size (the
    // growth model's, which has no chance in it) reaches the target: the
    // drops before it are made, and the one that reaches it saves that
    // generation, planned or not; none after it is made.
    Saving DropSaves(Generation g) const;
    Saving Saves(Generation g) const { return buildsZero && g == 0 ? kAlways : DropSaves(g); }
    Saving ArchiveSaves(Generation g) const {
        return buildsZero && zeroArchives && g == 0 ? kAlways : DropSaves(g);
    }
    // The pools' size at the start, against TARGET_POP_SIZE: generation
    // zero's is the growth model's initial size (a seeded pool's, its seed
    // haplotypes, which are counted only as they are read); a loaded
    // generation's, the chromosome count its archives' headers give.
    void LearnStart();
    // An LD pass over generation g, drawn from a sample of the pools or not;
    // the first pass of the run names the pools' summary files.
    Saving LdPass(Generation g, bool sampled) const;
    Saving FirstLdPass(Generation g, bool sampled) const;
    // The first generation after the start, up to g, whose pools reach
    // TARGET_POP_SIZE (0 for none), and whether the growth model was
    // followed all the way to g.
    Generation Reach(Generation g, bool& complete) const;

    Output OfGeneration(unsigned g, const std::string& name, const std::vector<unsigned>& numbers) const;
    // A file of the TALVIK searches, named within the preferences' folder.
    Output OfSearch(const std::string& name) const;
    // The output `description` of the entry `name` under `how`.
    Output Found(const std::string& description, const std::string& name, const Saving& how) const;

    const Config& cfg;
    const Simulation::PoolManager& pools;
    std::string prefix;
    std::string folder;
    std::string stem;     // the last part of the prefix: the outputs' names begin with it
    std::string at;       // the prefix up to its last part, as the run names the outputs' folder
    std::string log;
    std::string logFolder;
    std::string logName;
    Generation current = 0;
    bool buildsZero = false;
    bool zeroArchives = false;
    Drops drops;
    const Simulation::PopulationGrowth::GrowthRate* growth = nullptr;
    bool target = false;
    bool phasedCopies = false;
    bool ldMode = false;
    bool dropLd = false;
    bool fastLd = false;
    bool datasets = false;
    // Pools that hold TARGET_POP_SIZE at the start; else, when some pool's
    // size there is not known, what it takes for the drops to be made.
    bool startAtTarget = false;
    std::vector<std::string> startConditions;
    // The TALVIK searches the dataset mode may run (none when it runs
    // none), each writing "<preferences>.<k>.out" and a table
    // "<preferences>.<k>.<m>.tmod" per model beside the preferences file.
    unsigned searches = 0;
    std::string searchFolder;
    std::string searchStem;
    std::string searchAt;
    // The growth model followed so far: generations after the start up to
    // `scanned`, and the first of them at TARGET_POP_SIZE (0 for none).
    mutable Generation scanned = 0;
    mutable Generation reached = 0;
};

RunOutputs::RunOutputs(const Config& config)
    : cfg(config),
      pools(config.pools),
      prefix(config.general.projectName),
      folder(Utility::ResolvedFolderOf(prefix)),
      stem(LastPart(prefix)),
      at(prefix.substr(0, prefix.size() - LastPart(prefix).size())),
      log(Utility::ExecutionLog::FileName(config.configFile)),
      logFolder(Utility::ResolvedFolderOf(log)),
      logName(LastPart(log)),
      current(config.general.startGeneration),
      buildsZero(config.BuildsGenerationZero()),
      // As PostLoad decides whether generation zero's archives are written.
      zeroArchives(config.dumpGenerationZero || config.general.closePoolsBetweenDrops || config.datasetsMode),
      growth(config.growthRate),
      target(ChromPool::targetPop != 0),
      phasedCopies(ChromPool::WritePhasedPools),
      ldMode(config.general.ldMode),
      dropLd(PoolManager::generateOverviewLD),
      fastLd(ChromPool::fastLD),
      datasets(config.datasetsMode),
      scanned(config.general.startGeneration) {
    // The drops Halvex::Start makes: a start before FIRST_DROP_POINT first
    // drops there, then every DROP_FREQUENCY for the rest of the count; a
    // start at or past it drops every DROP_FREQUENCY from the start.
    const Config::DropPlan plan = config.PlanDrops(static_cast<unsigned>(current));
    const unsigned freq = config.general.dropFrequency;
    drops.step = freq;
    if (plan.toFirst > 0) {
        drops.first = config.general.firstDropPoint;
        drops.count = plan.count > 1 ? static_cast<Generation>(plan.count) : 1;
    } else {
        drops.first = current + freq;
        drops.count = plan.count > 1 ? static_cast<Generation>(plan.count - 1) : 0;
    }
    LearnStart();
    // The dataset mode loads the model: a TALVIK model runs up to
    // GA_ITERATIONS searches (GAModel::Load), the first of them whenever
    // the search is on and GA_FITNESS_THRESHOLD is above 0.
    const ModelFile model = ModelFileOf(config.status.definition);
    if (datasets && model.search && !model.path.empty() && GAModel::doRunGA && GAModel::fitnessThreshold > 0.0f) {
        searches = GAModel::tries;
        searchFolder = Utility::ResolvedFolderOf(model.path);
        searchStem = LastPart(model.path);
        searchAt = model.path.substr(0, model.path.size() - searchStem.size());
    }
}

void RunOutputs::LearnStart() {
    // Without a target, or without a drop past the start, the start's size
    // changes nothing.
    if (!target || drops.count == 0)
        return;
    const std::string limit = "TARGET_POP_SIZE (" + std::to_string(ChromPool::targetPop) + ")";
    // Any pool at the target stops the drops: all of them with status 0,
    // some of them with status 1 (Halvex::CanAdvance).
    if (buildsZero) {
        for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
            const ChromPool* pool = pools.GetChromosome(i);
            if (pool->GetSeedFile().empty()) {
                if (growth && growth->GetInitialPopulationSize() >= ChromPool::targetPop) {
                    startAtTarget = true;
                    startConditions.clear();
                    return;
                }
            } else {
                startConditions.push_back("the seed data file " + pool->GetSeedFile() + " of chromosome " +
                                          pool->GetLabel() + " holds fewer than " + limit + " haplotypes");
            }
        }
        return;
    }
    for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
        const std::string archive = pools.GeneratePhasedFilename(static_cast<unsigned>(current), i, prefix.c_str(),
                                                                 false);
        // A FIFO would wait for a writer; the load refuses what is not a
        // regular file, and an archive of another pool or generation.
        ChromPool::ArchiveHeader header;
        bool read = false;
        if (Utility::SpecialFileKind(archive).empty()) {
            std::ifstream in(archive.c_str(), std::ios::binary);
            read = in && ChromPool::ReadArchiveHeader(in, header) && header.chromIndex == i &&
                   header.generation == current;
        }
        if (read && header.count >= ChromPool::targetPop) {
            startAtTarget = true;
            startConditions.clear();
            return;
        }
        if (!read)
            startConditions.push_back("chromosome " + pools.GetChromosome(i)->GetLabel() + "'s pool archive " +
                                      archive + ", which cannot be read now, holds fewer than " + limit +
                                      " chromosomes");
    }
}

Generation RunOutputs::Reach(Generation g, bool& complete) const {
    const Generation end = std::min(g, current + kGrowthScan);
    while (reached == 0 && growth && scanned < end) {
        ++scanned;
        if (ChromPool::GenerationSize(*growth, static_cast<unsigned>(scanned)) >= ChromPool::targetPop)
            reached = scanned;
    }
    complete = reached != 0 || scanned >= g;
    return reached != 0 && reached <= g ? reached : 0;
}

Saving RunOutputs::DropSaves(Generation g) const {
    Saving saving;
    const bool planned = drops.Contains(g);
    // Without a target, or at or before the start (steps of no
    // generations), the pools never stop short.
    if (!target || g <= current) {
        saving.saved = planned;
        return saving;
    }
    // Pools at the target from the start make no drop.
    if (drops.count == 0 || g > drops.Last() || startAtTarget)
        return saving;
    // Made only when the pools are below the target at the start, where
    // their size is not known yet.
    saving.conditions = startConditions;
    bool complete = false;
    const Generation at = Reach(g, complete);
    const std::string generation = std::to_string(g);
    if (at != 0) {
        // The pools stop growing there: a later generation is not made.
        saving.saved = at == g;
        if (saving.saved && !planned)
            saving.note = "the pools reach TARGET_POP_SIZE at generation " + generation +
                          ", which is saved in place of generation " + std::to_string(drops.After(g));
        return saving;
    }
    if (complete) {
        saving.saved = planned;
        return saving;
    }
    // Past the part of the growth model followed.
    saving.saved = true;
    saving.conditions.push_back(planned ? "TARGET_POP_SIZE has not stopped the drops before generation " + generation
                                        : "a drop is cut short at generation " + generation + " by TARGET_POP_SIZE");
    return saving;
}

Saving RunOutputs::LdPass(Generation g, bool sampled) const {
    // The `ld` mode's report is drawn from every chromosome (Halvex::Start).
    if (ldMode && g == current && !sampled)
        return kAlways;
    return dropLd && sampled == fastLd ? DropSaves(g) : Saving();
}

Saving RunOutputs::FirstLdPass(Generation g, bool sampled) const {
    if (ldMode && g == current && !sampled)
        return kAlways;
    // The first drop's generation: the one planned, or an earlier one where
    // it is cut short.
    return dropLd && sampled == fastLd && g <= drops.first ? DropSaves(g) : Saving();
}

Output RunOutputs::Found(const std::string& description, const std::string& name, const Saving& how) const {
    Output output;
    output.what = description + ", " + at + name + (how.note.empty() ? std::string() : " (" + how.note + ")");
    output.conditions = how.conditions;
    return output;
}

Output RunOutputs::OfSearch(const std::string& name) const {
    for (const unsigned k : NumbersIn(name)) {
        if (k < 1 || k > searches)
            continue;
        const std::string base = searchStem + "." + std::to_string(k);
        const bool report = name == base + ".out";
        // A search writes the table of each model the preferences ask for:
        // "<preferences>.<k>.<m>.tmod", m from 1.
        unsigned model = 0;
        for (const unsigned m : NumbersIn(name))
            if (m >= 1 && name == base + "." + std::to_string(m) + ".tmod")
                model = m;
        if (!report && model == 0)
            continue;
        Output output;
        output.project = false;
        output.what = (report ? "the score report" : "the penetrance table of model " + std::to_string(model)) +
                      std::string(" of search ") + std::to_string(k) + " of the TALVIK model, " + searchAt + name;
        if (model > 1)
            output.conditions.push_back("its preferences ask for " + std::to_string(model) + " models or more");
        // Each search runs only while those before it fall short.
        if (k > 1) {
            std::ostringstream threshold;
            threshold << GAModel::fitnessThreshold;
            const std::string before = k == 2   ? std::string("search 1 does")
                                       : k == 3 ? std::string("searches 1 and 2 do")
                                                : "searches 1 to " + std::to_string(k - 1) + " do";
            output.conditions.push_back(before + " not reach GA_FITNESS_THRESHOLD (" + threshold.str() + ")");
        }
        return output;
    }
    return Output();
}

Output RunOutputs::OfGeneration(unsigned g, const std::string& name, const std::vector<unsigned>& numbers) const {
    namespace V = Simulation::Visualization;
    const std::string head = "generation " + std::to_string(g) + "'s ";
    const char* const file = stem.c_str();
    const auto of = [&](unsigned i) { return " of chromosome " + pools.GetChromosome(i)->GetLabel(); };
    const Saving saved = Saves(g);
    if (saved.saved) {
        if (name == Simulation::GenerationRecord::FileName(stem, g))
            return Found(head + "record", name, saved);
        for (unsigned i = 0; i < pools.GetPoolCount(); ++i)
            if (name == pools.GenerateLocusFilename(g, i, file))
                return Found(head + "locus file" + of(i), name, saved);
    }
    const Saving archived = ArchiveSaves(g);
    if (archived.saved) {
        for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
            const std::string archive = pools.GeneratePhasedFilename(g, i, file, false);
            if (name == archive)
                return Found(head + "pool archive" + of(i), name, archived);
            if (phasedCopies && name == ChromPool::PhasedCopyName(archive))
                return Found(head + "phased text copy" + of(i), name, archived);
        }
    }
    for (const bool sampled : {false, true}) {
        const Saving ld = LdPass(g, sampled);
        if (!ld.saved)
            continue;
        if (name == V::SummaryReportName(stem, g, sampled))
            return Found(head + "LD summary report", name, ld);
        if (name == V::LocusReportPageName(stem, g, sampled))
            return Found(head + "locus report page", name, ld);
        const Saving first = FirstLdPass(g, sampled);
        for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
            const std::string label = pools.GetChromosome(i)->GetLabel();
            const std::string run = V::LdRunName(V::LdStem(stem, g, label), sampled);
            if (name == V::LdPageName(run))
                return Found(head + "LD block report page" + of(i), name, ld);
            if (first.saved && name == V::LdSummaryFileName(run))
                return Found(head + "LD summary file" + of(i), name, first);
            if (ChromPool::writeDPrimePlots && name == V::ImageFileName(V::LdPlotStem(run, "sum", false)))
                return Found(head + "D' plot" + of(i), name, ld);
            if (ChromPool::writeRSquaredPlots && name == V::ImageFileName(V::LdPlotStem(run, "sum", true)))
                return Found(head + "r-squared plot" + of(i), name, ld);
            if (ChromPool::writeLdTextReport && name == V::LdTextReportName(run))
                return Found(head + "LD text report" + of(i), name, ld);
            if (ChromPool::writeLdTextReport && name == V::LdFrequencyReportName(run))
                return Found(head + "allele frequencies of the LD text report" + of(i), name, ld);
            // The plots of the first blocks, as many as the LD finds.
            for (const unsigned b : numbers) {
                if (b < 1 || b > ChromPool::numberOfBlocksToReport)
                    continue;
                const std::string block = V::LdBlockName(run, b);
                for (const bool rSquared : {false, true}) {
                    if (!(rSquared ? ChromPool::writeRSquaredPlots : ChromPool::writeDPrimePlots))
                        continue;
                    for (const char* suffix : {"-ovr", "-det"}) {
                        if (name != V::ImageFileName(V::LdPlotStem(block, suffix, rSquared)))
                            continue;
                        Output output = Found(head + (rSquared ? "r-squared " : "D' ") +
                                                  (suffix[1] == 'o' ? "overview" : "detail") + " plot of LD block " +
                                                  std::to_string(b) + of(i),
                                              name, ld);
                        output.conditions.push_back("the LD finds " + std::to_string(b) +
                                                    " blocks or more on chromosome " + label);
                        return output;
                    }
                }
            }
        }
    }
    // The datasets, drawn from the generation the run starts from.
    if (datasets && g == current) {
        for (const unsigned s : numbers) {
            if (s < 1 || s > cfg.samples.size())
                continue;
            Simulation::Sample& sample = *cfg.samples[s - 1];
            for (const unsigned d : numbers) {
                if (d < 1 || d > cfg.datasetCount)
                    continue;
                const std::string base = Config::DatasetName(stem, g, s, d, sample);
                for (const std::string& dataset : Config::DatasetFiles(base, sample, cfg.binaryDatasets))
                    if (name == dataset)
                        return Found("a file of dataset " + std::to_string(d) + " of sample " + std::to_string(s) +
                                         " drawn from generation " + std::to_string(g),
                                     name, kAlways);
            }
        }
    }
    return Output();
}

Output RunOutputs::Describe(const std::string& entryFolder, const std::string& name) const {
    if (entryFolder == logFolder && name == logName) {
        // Read at start-up; a run that starts the project afresh writes it
        // anew without the project's earlier records (ExecutionLog).
        // The ld and datasets modes append no record: they only read the
        // log, or rewrite it when they build generation zero.
        const bool appends = cfg.AppendsToRunLog();
        Output output;
        output.what = "the run log, " + log;
        if (buildsZero && appends)
            output.what += ", which the run rewrites as it starts the project afresh, then appends its records to";
        else if (buildsZero)
            output.what += ", which the run rewrites as it starts the project afresh (it appends no record in this "
                           "mode)";
        else if (appends)
            output.what += ", to which the run appends its records";
        else
            output.readOnly = true;
        output.log = true;
        return output;
    }
    if (searches > 0 && entryFolder == searchFolder) {
        Output output = OfSearch(name);
        if (!output.what.empty())
            return output;
    }
    if (entryFolder != folder)
        return Output();
    if (name == Simulation::PopulationGrowth::GrowthRate::ChartImageName(stem))
        return Found("the growth chart", name, kAlways);
    if (name == Simulation::PopulationGrowth::GrowthRate::ChartPageName(stem))
        return Found("the growth chart's page", name, kAlways);
    const std::vector<unsigned> numbers = NumbersIn(name);
    for (const unsigned g : numbers) {
        Output output = OfGeneration(g, name, numbers);
        if (!output.what.empty())
            return output;
    }
    return Output();
}

// Whether the entry `path` names is itself a symbolic link (its folders
// aside).
bool IsSymbolicLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

Output RunOutputs::SameFileAsLog(const std::string& path, std::string& via) const {
    if (!Utility::FileIdentity::OfPath(log).SameFile(Utility::FileIdentity::OfPath(path)))
        return Output();
    // The entries the two names end at, links followed: one entry when a
    // symbolic link leads from one name to the other's file, two entries of
    // one file when they are hard links.
    std::error_code logError, inputError;
    const std::string logEntry = std::filesystem::canonical(log, logError).string();
    const std::string inputEntry = std::filesystem::canonical(path, inputError).string();
    const bool oneEntry = !logError && !inputError && logEntry == inputEntry;
    const bool logLinked = IsSymbolicLink(log);
    via = IsSymbolicLink(path) ? ", which leads to " + inputEntry + ", " : ", which is ";
    if (oneEntry && logLinked)
        via += "the file the run log " + log + " leads to (a symbolic link),";
    else if (oneEntry)
        via = ", which leads to " + inputEntry + ",";   // the log's own entry, through linked folders
    else if (logLinked)
        via += "a hard link to the file the run log " + log + " leads to (a symbolic link),";
    else
        via += "the same file as the run log (a hard link to it),";
    return Describe(logFolder, logName);
}

// A file the run reads.
struct Input {
    std::string path;
    std::string what;      // "locus file", "penetrance table", ...
    std::string keyword;   // the keyword of the line that names it
};

} // namespace

void Config::RefuseOverwrittenInputs() const {
    typedef ConfigKeywords K;
    std::vector<Input> inputs;
    inputs.push_back(Input{configFile, "configuration file", "command line"});
    for (const std::string& file : included)
        inputs.push_back(Input{file, "configuration file", K::IncludeConfiguration});
    for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
        const ChromPool* pool = pools.GetChromosome(i);
        if (!pool->GetSeedFile().empty()) {
            inputs.push_back(Input{pool->GetSeedFile(), "seed data file", K::SeedChromosome});
            inputs.push_back(Input{pool->GetLocusFile(), "locus file", K::SeedChromosome});
        } else if (!pool->GetLocusFile().empty()) {
            inputs.push_back(Input{pool->GetLocusFile(), "locus file", K::LoadChromosome});
        }
    }
    // The font as named, and the system's font it stands for when it is
    // not in the working directory.
    const std::string& font = Simulation::Visualization::ImageParameters::font;
    inputs.push_back(Input{font, "font file", K::TrueTypeFontName});
    const std::string fontFile = Drawing::FontPath(font);
    if (fontFile != font)
        inputs.push_back(Input{fontFile, "font file", K::TrueTypeFontName});
    // In every mode: a table is opened with the line, and every model file
    // is the user's, whichever mode reads it.
    const ModelFile model = ModelFileOf(status.definition);
    if (!model.path.empty())
        inputs.push_back(Input{model.path, model.what, K::DefineModel});

    const RunOutputs outputs(*this);
    for (const Input& input : inputs) {
        if (input.path.empty())
            continue;
        // The entry as named (an output's entry is replaced, so a link
        // there would be too), then the file it leads to, links followed.
        std::string via;
        Output output = outputs.Describe(Utility::ResolvedFolderOf(input.path), LastPart(input.path));
        if (output.what.empty()) {
            std::error_code error;
            const std::string target = std::filesystem::canonical(input.path, error).string();
            if (error || target.empty())
                continue;
            const std::string::size_type slash = target.find_last_of('/');
            const std::string targetFolder = slash == 0 ? "/" : target.substr(0, slash);
            output = outputs.Describe(targetFolder, target.substr(slash + 1));
            via = ", which leads to " + target + ",";
        }
        if (output.what.empty()) {
            // Other outputs replace their files by rename, which leaves a
            // hard link to the old file as it was; the run log is appended
            // to, through whatever link leads to it.
            output = outputs.SameFileAsLog(input.path, via);
        }
        if (output.what.empty())
            continue;
        if (output.readOnly)
            Utility::Abort("The " + input.what + " " + input.path + " (" + input.keyword + ")" + via + " is " +
                           output.what + ", which this run reads for the records of earlier runs: in the ld or "
                           "datasets mode, from a saved generation, a run appends no record, but the log must hold "
                           "records only. Copy it to another name or folder and name that copy.\n");
        std::string message = "The " + input.what + " " + input.path + " (" + input.keyword + ")" + via +
                              " is one of the files this run " +
                              (output.conditions.empty() ? "writes: " : "may write: ") + output.what;
        // The run log is named after the configuration file, whatever the
        // project name.
        if (output.log)
            Utility::Abort(message + ". Copy it to another name or folder and name that copy.\n");
        for (std::size_t i = 0; i < output.conditions.size(); ++i)
            message += (i == 0 ? ", if " : ", and ") + output.conditions[i];
        message += output.conditions.empty() ? ", would replace it." : ", and would then replace it.";
        Utility::Abort(message + " Copy it to another name or folder and name that copy" +
                       (output.project ? ", or give the run another project name (-p)" : "") + ".\n");
    }
}

} // namespace Halvex
