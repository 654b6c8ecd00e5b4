// The input files named in the configuration against the files the run
// writes: an input that the run would write over is refused at start-up.

#include "app/Config.h"

#include "foundation/Fatal.h"
#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "models/OstrelModel.h"
#include "models/PenetranceModel.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace Halvex {

using Simulation::ChromPool;
using Simulation::PoolManager;
using Simulation::StatusModel::PenetranceModel;

namespace {

typedef unsigned long long Generation;

// The last part of a path: what follows its last '/' (the whole path when
// there is none), as Utility::ResolvedFolderOf splits it.
std::string LastPart(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the number that starts at `at`, written as std::to_string writes an
// unsigned (no sign, no leading zero), and moves `at` past it; false when
// none starts there or it is larger than a generation can be.
bool ReadNumber(const std::string& text, std::string::size_type& at, Generation& value) {
    std::string::size_type end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    const std::string::size_type digits = end - at;
    if (digits == 0 || digits > 10 || (digits > 1 && text[at] == '0'))
        return false;
    value = std::stoull(text.substr(at, digits));
    if (value > UINT_MAX)
        return false;
    at = end;
    return true;
}

// True when `text` from `at` on is `word`, then moves `at` past it.
bool Take(const std::string& text, std::string::size_type& at, const std::string& word) {
    if (text.compare(at, word.size(), word) != 0)
        return false;
    at += word.size();
    return true;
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
};

// Which files the run writes, after its settings and command line: the
// generations it saves with their records, the growth chart, the run log,
// the LD reports of its drops or of the `ld` mode, and the datasets. Names
// are matched as they come, never listed: the generation is read out of a
// name and tested against the drops.
class RunOutputs {
public:
    explicit RunOutputs(const Config& cfg);

    // What the run writes at the entry `name` of the resolved folder
    // `folder`, with that output's name as the run gives it ("generation 0's
    // locus file of chromosome chr, p.cfg.0.chr.loc"); empty when the run
    // writes nothing there. `runLog` tells whether it is the run log.
    std::string Describe(const std::string& folder, const std::string& name, bool& runLog) const;

private:
    // A generation one of the drops saves (one cut short by TARGET_POP_SIZE
    // saves whichever generation the pools reached).
    bool Dropped(Generation g) const {
        return drops.Contains(g) || (cutShort && drops.count > 0 && g > current && g <= drops.Last());
    }
    bool Saved(Generation g) const { return (buildsZero && g == 0) || Dropped(g); }
    bool ArchiveSaved(Generation g) const { return (buildsZero && zeroArchives && g == 0) || Dropped(g); }
    // LD reports of generation g, their names marked as drawn from a sample
    // or not.
    bool LdReports(Generation g, bool sampled) const {
        return (ldMode && g == current && !sampled) || (dropLd && sampled == fastLd && Dropped(g));
    }
    std::string ChromosomeFile(Generation g, const std::string& tail, const std::string& out) const;
    std::string ReportFile(const std::string& rest, const std::string& out) const;

    std::string prefix;
    std::string folder;
    std::string stem;   // the last part of the prefix and "."
    std::string log;
    std::string logFolder;
    std::string logName;
    std::vector<std::string> labels;
    Generation current = 0;
    bool buildsZero = false;
    bool zeroArchives = false;
    Drops drops;
    bool cutShort = false;
    bool phasedCopies = false;
    bool ldMode = false;
    bool dropLd = false;
    bool fastLd = false;
    bool datasets = false;
    Generation samples = 0;
    Generation datasetCount = 0;
};

RunOutputs::RunOutputs(const Config& cfg)
    : prefix(cfg.general.projectName),
      folder(Utility::ResolvedFolderOf(prefix)),
      stem(LastPart(prefix) + "."),
      log(cfg.configFile + ".log"),
      logFolder(Utility::ResolvedFolderOf(log)),
      logName(LastPart(log)),
      current(cfg.general.startGeneration),
      buildsZero(cfg.BuildsGenerationZero()),
      // As PostLoad decides whether generation zero's archives are written.
      zeroArchives(cfg.dumpGenerationZero || cfg.general.closePoolsBetweenDrops || cfg.datasetsMode),
      cutShort(ChromPool::targetPop != 0),
      phasedCopies(ChromPool::WritePhasedPools),
      ldMode(cfg.general.ldMode),
      dropLd(PoolManager::generateOverviewLD),
      fastLd(ChromPool::fastLD),
      datasets(cfg.datasetsMode),
      samples(cfg.samples.size()),
      datasetCount(cfg.datasetCount) {
    for (unsigned i = 0; i < cfg.pools.GetPoolCount(); ++i)
        labels.push_back(cfg.pools.GetChromosome(i)->GetLabel());
    // The drops Halvex::Start makes: a start before FIRST_DROP_POINT first
    // drops there, then every DROP_FREQUENCY for the rest of the count; a
    // start at or past it drops every DROP_FREQUENCY from the start.
    const Config::DropPlan plan = cfg.PlanDrops(static_cast<unsigned>(current));
    const unsigned freq = cfg.general.dropFrequency;
    drops.step = freq;
    if (plan.toFirst > 0) {
        drops.first = cfg.general.firstDropPoint;
        drops.count = plan.count > 1 ? static_cast<Generation>(plan.count) : 1;
        return;
    }
    drops.first = current + freq;
    drops.count = plan.count > 1 ? static_cast<Generation>(plan.count - 1) : 0;
}

std::string RunOutputs::ChromosomeFile(Generation g, const std::string& tail, const std::string& out) const {
    const std::string head = "generation " + std::to_string(g) + "'s ";
    for (const std::string& label : labels) {
        const std::string of = " of chromosome " + label + ", " + out;
        if (tail == label + ".loc" && Saved(g))
            return head + "locus file" + of;
        if (tail == label + ".phased" && ArchiveSaved(g))
            return head + "pool archive" + of;
        if (tail == label + ".phased.ped" && phasedCopies && ArchiveSaved(g))
            return head + "phased text copy" + of;
        if (tail.compare(0, label.size() + 3, label + ".ld") == 0 && (LdReports(g, false) || LdReports(g, true)))
            return head + "LD report" + of;
    }
    if (tail == "saved" && Saved(g))
        return head + "record, " + out;
    // The datasets: "<sample>.<dataset>" and the sample's file endings.
    std::string::size_type at = 0;
    Generation sample = 0, dataset = 0;
    if (datasets && g == current && ReadNumber(tail, at, sample) && Take(tail, at, ".") &&
        ReadNumber(tail, at, dataset) && sample >= 1 && sample <= samples && dataset >= 1 &&
        dataset <= datasetCount)
        return "a file of dataset " + std::to_string(dataset) + " of sample " + std::to_string(sample) +
               " drawn from generation " + std::to_string(g) + ", " + out;
    return std::string();
}

std::string RunOutputs::ReportFile(const std::string& rest, const std::string& out) const {
    // "Index[-sampled]-<g>.ld.html", the summary report of an LD pass.
    std::string::size_type at = 0;
    Generation g = 0;
    if (Take(rest, at, "Index-")) {
        const bool sampled = Take(rest, at, "sampled-");
        if (ReadNumber(rest, at, g) && rest.substr(at) == ".ld.html" && LdReports(g, sampled))
            return "generation " + std::to_string(g) + "'s LD summary report, " + out;
        return std::string();
    }
    // "[sampled.]<g>.loc.html", its locus report page.
    const bool sampled = Take(rest, at, "sampled.");
    if (ReadNumber(rest, at, g) && rest.substr(at) == ".loc.html" && LdReports(g, sampled))
        return "generation " + std::to_string(g) + "'s locus report page, " + out;
    return std::string();
}

std::string RunOutputs::Describe(const std::string& entryFolder, const std::string& name, bool& runLog) const {
    runLog = entryFolder == logFolder && name == logName;
    if (runLog)
        return "the run log, " + log;
    if (entryFolder != folder || name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0)
        return std::string();
    const std::string rest = name.substr(stem.size());
    // The output's name as the run gives it: under the project prefix.
    const std::string out = prefix + "." + rest;
    if (rest == "growth.png")
        return "the growth chart, " + out;
    if (rest == "growth.html")
        return "the growth chart's page, " + out;
    std::string::size_type at = 0;
    Generation g = 0;
    if (ReadNumber(rest, at, g) && Take(rest, at, ".")) {
        const std::string found = ChromosomeFile(g, rest.substr(at), out);
        if (!found.empty())
            return found;
    }
    return ReportFile(rest, out);
}

// An input file named in the configuration.
struct Input {
    std::string path;
    std::string what;      // "locus file", "penetrance table", ...
    std::string keyword;   // the keyword of the line that names it
};

// The file word of the DEFINE_MODEL line ("DEFINE_MODEL KIND INDEX|LABEL
// file ..."), read as the models read it; none for a line of an unknown
// kind, an OSTREL model without interactions, or a name the model's reader
// will refuse itself.
void AddModelFile(const std::string& definition, std::vector<Input>& inputs) {
    std::istringstream in(definition);
    std::string keyword, kind, mode;
    in >> keyword >> kind >> mode;
    std::string what;
    if (kind == PenetranceModel::PenTable)
        what = "penetrance table";
    else if (kind == PenetranceModel::Continuous)
        what = "mean table";
    else if (kind == PenetranceModel::Ostrel)
        what = "interaction file";
    else if (kind == PenetranceModel::Talvik)
        what = "search preferences file";
    else
        return;
    std::string file;
    try {
        file = Utility::ParseFilename(in, "of the disease model");
    } catch (const Utility::Exception::Base&) {
        return;
    }
    if (file.empty() || (kind == PenetranceModel::Ostrel && file == Simulation::StatusModel::OstrelModel::NoInteractions))
        return;
    inputs.push_back(Input{file, what, Config::ConfigKeywords::DefineModel});
}

} // namespace

void Config::RefuseOverwrittenInputs() const {
    typedef ConfigKeywords K;
    std::vector<Input> inputs;
    for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
        const ChromPool* pool = pools.GetChromosome(i);
        if (!pool->GetSeedFile().empty()) {
            inputs.push_back(Input{pool->GetSeedFile(), "seed data file", K::SeedChromosome});
            inputs.push_back(Input{pool->GetLocusFile(), "locus file", K::SeedChromosome});
        } else if (!pool->GetLocusFile().empty()) {
            inputs.push_back(Input{pool->GetLocusFile(), "locus file", K::LoadChromosome});
        }
    }
    // The model's file is read in the dataset mode only.
    if (datasetsMode)
        AddModelFile(status.definition, inputs);

    const RunOutputs outputs(*this);
    for (const Input& input : inputs) {
        if (input.path.empty())
            continue;
        // The entry as named (an output's entry is replaced, so a link
        // there would be too), then the file it leads to, links followed.
        bool runLog = false;
        std::string via;
        std::string output = outputs.Describe(Utility::ResolvedFolderOf(input.path), LastPart(input.path), runLog);
        if (output.empty()) {
            std::error_code error;
            const std::string target = std::filesystem::canonical(input.path, error).string();
            if (error || target.empty())
                continue;
            const std::string::size_type slash = target.find_last_of('/');
            const std::string targetFolder = slash == 0 ? "/" : target.substr(0, slash);
            output = outputs.Describe(targetFolder, target.substr(slash + 1), runLog);
            via = ", which leads to " + target + ",";
        }
        if (output.empty())
            continue;
        Utility::Abort("The " + input.what + " " + input.path + " (" + input.keyword + ")" + via +
                       " is one of the files this run writes: " + output +
                       ", would replace it. Copy it to another name or folder and name that copy" +
                       (runLog ? std::string(".\n") : std::string(", or give the run another project name (-p).\n")));
    }
}

} // namespace Halvex
