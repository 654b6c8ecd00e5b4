#include "app/Halvex.h"

#include "foundation/ExecutionLog.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"
#include "foundation/StrictNumber.h"
#include "genome/GrowthRate.h"
#include "ld/LdFileNames.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <system_error>

namespace Halvex {

using Simulation::ChromPool;
using Simulation::PoolManager;

Halvex::Halvex() : exitStatus(0) {
    name = "Corvanta";
    description = "Forward time simulation for SNP data";
    major = 1;
    minor = 0;
    patch = 5;
    std::cout << "-----------------------------------Corvanta-------------------------------\n"
              << "Corvanta is a forward-time population simulation application intended to\n"
              << "provide users the ability to produce datasets rich with LD patterns similar to\n"
              << "those seen in real data.\n\n"
              << "This version of Corvanta is considered under beta. We highly recommend that you \n"
              << "check the Corvanta website to make sure that you are running the latest version: \n"
              << "\tsee the README.md that came with this program\n\n"
              << std::flush;
}

Halvex::~Halvex() {}

void Halvex::PrintHelp() {
    PrintBanner();
    std::cout << "usage: Radodorur <configuration file> [datasets] [ld] <project name> options\n"
              << "\tdatasets - Activate dataset generations\n"
              << "\tld       - Activate complete ld plot generation\n"
              << "\t-p (--project) name  : Specify part of the filenames generated\n"
              << "\t-l (--load-generation) number : Indicates a specific generation to be loaded and run from\n"
              << "\t-d (--drop-points) first freq count : Override the drop point configuration\n"
              << "\t-s (--seed) number : Override the seed value in the configuration file\n"
              << "\nWhen running Corvanta in either dataset or ld mode, no generational advancement will\n"
              << "be performed. Therefore, you should be sure to load the appropriate generation using the\n"
              << "-l flag. The line below will load generation 100 and generate detailed LD plots from it.\n"
              << "\tRadodorur config.sim ld -l 100\n"
              << std::flush;
}

namespace {
// Reads an option's number strictly; false for a value that is no whole
// number from 0 to max, reported after the option's own message, or alone
// when it is a whole number out of that range.
bool OptionNumber(const char* text, const char* name, const char* message, std::uint32_t& value,
                  std::uint32_t max = 4294967295u) {
    const std::string word = text ? text : "";
    if (Utility::ParseUnsigned(word, value, 0, max))
        return true;
    // A whole number, but too large or negative, follows the option as it
    // should: only its range is wrong.
    const std::size_t sign = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    const bool whole = word.size() > sign && word.find_first_not_of("0123456789", sign) == std::string::npos;
    if (whole)
        std::cout << "Invalid value for " << name << ": " << word << ". The value is out of range: a whole number "
                  << "from 0 to " << max << " is needed.\n";
    else
        std::cout << message << "Invalid value for " << name << ": " << word << ". A whole number from 0 to " << max
                  << " is needed.\n";
    std::cout << std::flush;
    return false;
}

bool Is(const char* argument, const char* shortForm, const char* longForm) {
    const std::string a = argument;
    return a == shortForm || (longForm && a == longForm);
}

bool IsOrUnder(const std::string& folder, const std::string& top) {
    return folder == top || folder.compare(0, top.size() + 1, top + "/") == 0;
}

// The folder of the system's devices or processes that holds the file (or
// the files named by a project prefix), its links followed (/dev/stdin lies
// in /dev, /dev/fd/0 in /proc/self/fd); empty for a folder elsewhere.
std::string SystemFolderOf(const std::string& path) {
    const std::string text = Utility::ResolvedFolderOf(path);
    return IsOrUnder(text, "/dev") || IsOrUnder(text, "/proc") ? text : std::string();
}

// True when the project prefix names a folder rather than files: its last
// part is empty ("", "out/"), "." or "..". Every output is named by adding
// to the prefix, so each would be a hidden file in that folder.
bool NamesAFolder(const std::string& prefix) {
    const std::string::size_type slash = prefix.find_last_of('/');
    const std::string last = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    return last.empty() || last == "." || last == "..";
}
} // namespace

int Halvex::ParseCmd(int index, int argc, char** argv) {
    const char* argument = argv[index];
    const bool oneValue = index + 1 < argc;
    if (Is(argument, "ld", nullptr)) {
        cfg.general.ldMode = true;
        return index + 1;
    }
    if (Is(argument, "-p", "--project")) {
        if (!oneValue) {
            std::cout << "-p (project name) must be followed by a string value\n" << std::flush;
            return -1;
        }
        cfg.general.projectName = argv[index + 1];
        return index + 2;
    }
    if (Is(argument, "-l", "--load-generation")) {
        if (!oneValue) {
            std::cout << "-l (load generation) must be followed by an integer value\n" << std::flush;
            return -1;
        }
        std::uint32_t generation = 0;
        if (!OptionNumber(argv[index + 1], "-l", "-l (load generation) must be followed by an integer value\n",
                          generation))
            return -1;
        cfg.general.startGeneration = generation;
        cfg.general.loadGeneration = true;
        return index + 2;
    }
    if (Is(argument, "datasets", nullptr)) {
        cfg.datasetsMode = true;
        return index + 1;
    }
    if (Is(argument, "-d", "--drop-points")) {
        const char* const message =
            "-d (--drop-points) must be followed by 3 values: first_drop drop_frequency drop_count\n";
        if (index + 3 >= argc) {
            std::cout << message << std::flush;
            return -1;
        }
        std::uint32_t first = 0, frequency = 0, count = 0;
        // The drop count is used as an int by the run driver.
        if (!OptionNumber(argv[index + 1], "-d first_drop", message, first) ||
            !OptionNumber(argv[index + 2], "-d drop_frequency", message, frequency) ||
            !OptionNumber(argv[index + 3], "-d drop_count", message, count, 2147483647u))
            return -1;
        cfg.general.firstDropPoint = first;
        cfg.general.dropFrequency = frequency;
        cfg.general.dropCount = count;
        return index + 4;
    }
    if (Is(argument, "-s", "--seed")) {
        if (!oneValue) {
            std::cout << "-s (seed) must be followed by an integer value\n" << std::flush;
            return -1;
        }
        std::uint32_t seed = 0;
        if (!OptionNumber(argv[index + 1], "-s", "-s (seed) must be followed by an integer value\n", seed))
            return -1;
        cfg.SetRandomSeed(seed);
        return index + 2;
    }
    if (Is(argument, "-i", "--init")) {
        if (!oneValue) {
            std::cout << "-i (init) must be followed by ADAMEVE or EDEN\n" << std::flush;
            return -1;
        }
        const std::string kind = argv[index + 1];
        if (kind == "ADAMEVE")
            ChromPool::UseAdamEve = true;
        else if (kind == "EDEN")
            ChromPool::UseEden = true;
        return index + 2;
    }
    std::cout << "Unknown argument: " << argument << "\n" << std::flush;
    return -1;
}

bool Halvex::ParseCmdLine(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp();
        return false;
    }
    cfg.general.projectName = argv[1];
    // A device or FIFO is refused for what it is, before anything else.
    Utility::RequireRegularFile(argv[1], "File");
    // The run log, and without -p every output, goes beside the
    // configuration file: never into the folders of devices or processes.
    const std::string systemFolder = SystemFolderOf(argv[1]);
    if (!systemFolder.empty()) {
        // The file is still read through an INCLUDE line, whose path
        // holds from wherever that file is run.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argv[1], error).lexically_normal();
        const std::string include = error ? std::string(argv[1]) : absolute.string();
        std::cout << "The configuration file " << argv[1]
                  << " is refused: the run log, and without -p every output, is written beside the configuration "
                     "file, here in "
                  << systemFolder
                  << ", and nothing of a run may be written under /dev or /proc. To read it, put the line \"INCLUDE "
                  << include << "\" in a configuration file of its own and run that file.\n"
                  << std::flush;
        stop = true;
        exitStatus = 1;
        return false;
    }
    if (!cfg.LoadSettings(argv[1])) {
        std::cout << "The configuration file " << argv[1] << " holds no configuration (no keyword line).\n"
                  << std::flush;
        stop = true;
        exitStatus = 1;
        return false;
    }
    int index = 2;
    while (index >= 2 && index < argc)
        index = ParseCmd(index, argc, argv);
    // Every output is named by the project prefix: one given with -p is held
    // to the same rule as the configuration's folder, before anything is
    // written.
    const std::string outputFolder = index < 0 ? std::string() : SystemFolderOf(cfg.general.projectName);
    if (!outputFolder.empty()) {
        std::cout << "The project name " << cfg.general.projectName
                  << " (-p) is refused: every output of the run is written under it, here in " << outputFolder
                  << ", and nothing of a run may be written under /dev or /proc. Give -p a name in another folder.\n"
                  << std::flush;
        stop = true;
        exitStatus = 1;
        return false;
    }
    if (index >= 0 && NamesAFolder(cfg.general.projectName)) {
        const std::string& prefix = cfg.general.projectName;
        std::cout << "The project name \"" << prefix
                  << "\" (-p) is refused: it names a folder, not files. Every output of the run is named by adding "
                     "to it (\""
                  << prefix << ".0.<chromosome>.phased\", \"" << prefix
                  << ".growth.png\", ...) and would be a hidden file. Give -p a name of files, "
                     "such as out/run.\n"
                  << std::flush;
        stop = true;
        exitStatus = 1;
        return false;
    }
    if (index < 0 || !cfg.Validate()) {
        stop = true;
    } else if (!cfg.PostLoad()) {
        std::cout << "Unable populate the pool. Are you sure that your pool data exists?\n" << std::flush;
        stop = true;
    }
    if (stop)
        exitStatus = 1;
    return !stop;
}

std::string Halvex::SummaryReportName() const {
    return Simulation::Visualization::SummaryReportName(cfg.general.projectName, cfg.pools.GetGeneration(),
                                                        ChromPool::fastLD);
}

// The pool size is that of the pools the report is about, as the run log
// records it: TARGET_POP_SIZE can hold them below the growth model's size,
// and a loaded generation was made under whatever GROWTH_RATE was set then.
void Halvex::WriteSummaryHead(std::ostream& stream) {
    const unsigned gen = cfg.pools.GetGeneration();
    const std::string project = Utility::EscapeHtml(cfg.general.projectName);
    stream << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
           << "<HTML><HEADER><TITLE> Corvanta Summary Report - " << project << " Generation " << gen
           << "</TITLE></HEADER>\n"
           << "<BODY>\n"
           << "<link rel=\"stylesheet\" type=\"text/css\" href='" << Utility::EscapeHtml(ChromPool::cssFilename)
           << "'>\n<DIV class='image-frame'>\n"
           << "<CENTER>\n<H1>Corvanta Summary Report</H1>\n"
           << "\t<TABLE class='simple'><CAPTION>Execution Details</CAPTION>\n"
           << "\t\t<TR><TH>Configuration</TH><TH>Project Name</TH><TH>Pool Size</TH></TR>\n"
           << "\t\t<TR><TD>" << Utility::EscapeHtml(cfg.configFile) << "</TD><TD>" << project << "</TD><TD>"
           << cfg.pools.GetExpressionCount() << "</TD></TR>\n\t</TABLE>\n"
           << "\t<TABLE><CAPTION>Chromosomes</CAPTION>\n";
}

void Halvex::FinishSummaryReport(std::ostream& os) { os << "\t</TABLE>\n</CENTER>\n</DIV>\n</BODY></HTML>\n"; }

std::string Halvex::WriteOverviewLD(std::string& summaryName, bool reload) {
    const std::string name = SummaryReportName();
    Utility::SafeFile page(name);
    if (!page.IsOpen())
        page.Commit();   // names the report and throws
    WriteSummaryHead(page.Stream());
    const std::string locusReport = cfg.pools.ProduceOverviewLD(cfg.general.projectName.c_str(), false, reload,
                                                                page.Stream(), cfg.general.growthChart.c_str());
    FinishSummaryReport(page.Stream());
    page.Commit();
    summaryName = name;
    return locusReport;
}

namespace {

// "the drop at generation 9 was not made", "the drops at generations 7 and
// 9 were not made", "the drops at generations 5, 7 and 9 ...", a long run
// of them as "generations 7, 9, ..., 2005"; drops of no generations
// (DROP_FREQUENCY 0) as "the 3 drops at generation 7". Generations are
// 32-bit: drops planned past the last one are counted, never named.
std::string DropsNotMade(unsigned long long first, unsigned long long step, unsigned long long count) {
    const unsigned long long last = UINT32_MAX;
    const unsigned long long possible =
        first > last ? 0 : step == 0 ? count : std::min(count, (last - first) / step + 1);
    std::ostringstream text;
    if (possible == 1) {
        text << "the drop at generation " << first << " was not made";
    } else if (possible > 1 && step == 0) {
        text << "the " << possible << " drops at generation " << first << " were not made";
    } else if (possible > 5) {
        text << "the drops at generations " << first << ", " << first + step << ", ..., "
             << first + (possible - 1) * step << " were not made";
    } else if (possible > 1) {
        text << "the drops at generations ";
        for (unsigned long long k = 0; k < possible; ++k)
            text << (k == 0 ? "" : k + 1 == possible ? " and " : ", ") << first + k * step;
        text << " were not made";
    }
    const unsigned long long beyond = count - possible;
    if (beyond > 0)
        text << (possible > 0 ? ", nor " : "")
             << (beyond == 1 ? "the drop" : "the " + std::to_string(beyond) + " drops") << " that DROP_COUNT asks for past generation " << last << ", the last there can be"
             << (possible > 0 ? "" : beyond == 1 ? ", was not made" : ", were not made");
    return text.str();
}

} // namespace

bool Halvex::CanAdvance(const std::string& notMade) {
    const PoolManager& pools = cfg.pools;
    std::string atTarget;
    unsigned reached = 0;
    for (unsigned i = 0; i < pools.GetPoolCount(); ++i) {
        const ChromPool* pool = pools.GetChromosome(i);
        if (!pool->AtTarget())
            continue;
        ++reached;
        atTarget += (atTarget.empty() ? "" : ", ") + pool->GetLabel() + " (" +
                    std::to_string(pool->GetDrawSize()) + " chromosomes)";
    }
    if (reached == 0)
        return true;
    std::cout << "Advancing stopped at generation " << pools.GetGeneration() << ": ";
    if (reached == pools.GetPoolCount()) {
        std::cout << "the pools already hold at least TARGET_POP_SIZE (" << ChromPool::targetPop
                  << " chromosomes) and grow no further; " << notMade << ".\n";
    } else {
        // Pools at different generations make no sound drop: none is made.
        std::cout << "TARGET_POP_SIZE (" << ChromPool::targetPop << " chromosomes) is reached by " << atTarget
                  << " but not by the other pools, which would grow on: the pools would part at different "
                     "generations, so no drop can be made; "
                  << notMade << ".\n";
        exitStatus = 1;
    }
    std::cout << std::flush;
    return false;
}

void Halvex::Start() {
    Config::General& general = cfg.general;
    PoolManager& pools = cfg.pools;
    Utility::ExecutionLog log(cfg.configFile.c_str());
    const unsigned current = pools.GetGeneration();
    // Only a run that builds generation zero starts the project's records
    // afresh; one that loads generation 0 continues them.
    log.InitProject(general.randomSeed, current, general.projectName.c_str(), cfg.BuildsGenerationZero());
    cfg.GenerateReport(std::cout);

    // The modes that work on the loaded generation advance nothing.
    const Config::DropPlan plan = cfg.PlanDrops(current);
    const long long gens = plan.toFirst;
    int count = plan.count;
    const unsigned freq = general.dropFrequency;

    std::cout << "Chromosome Pools initialized. \n\t" << std::right << std::setw(35) << "Current Generation: "
              << current << "\n"
              << std::flush;

    const std::string suffix = ChromPool::fastLD ? "(Sampled)" : "";
    // One report key for every drop of the run.
    const std::string key = "Index" + suffix;

    // The pools stop growing at TARGET_POP_SIZE, which can cut the drops
    // short. Step 0 is the first drop (made when gens > 0), step i the i-th
    // drop after it; step i was planned to reach base + i x freq.
    const unsigned long long base = gens > 0 ? general.firstDropPoint : current;
    int made = 0;
    bool stopped = false;
    // "the drops at generations ... were not made" for step `step` and
    // those after it; empty when none is left.
    const auto notMadeFrom = [&](long long step) {
        const long long left = step == 0 ? 1 + std::max(count - 1, 0) : count - step;
        if (left <= 0)
            return std::string();
        return DropsNotMade(base + static_cast<unsigned long long>(step) * freq, freq,
                            static_cast<unsigned long long>(left));
    };
    // After step `step` has been saved and recorded: when the pools stopped
    // short of the generation planned, says where and why; its files and
    // record are those of the generation made.
    const auto stopShort = [&](long long step, unsigned planned) {
        const unsigned reached = pools.GetGeneration();
        const std::string rest = notMadeFrom(step + 1);
        std::cout << "Advancing stopped: the pools reached TARGET_POP_SIZE (" << ChromPool::targetPop
                  << " chromosomes) at generation " << reached << " and grow no further; generation " << reached
                  << " was saved in place of generation " << planned << (rest.empty() ? "" : ", and ") << rest
                  << ".\n"
                  << std::flush;
        stopped = true;
    };

    // One drop: advances the pools by `generations` towards `planned`, writes
    // the overview LD when it is on and records the drop in the run log under
    // the generation made. True when the pools stopped short of `planned`.
    const auto drop = [&](unsigned planned, unsigned generations, const char* noSummary, const char* noLocusReport,
                          const char* locusKey) {
        log.StartRun(planned);
        pools.AdvanceGenerations(generations, cfg.growthRate, general.closePoolsBetweenDrops);
        const bool cut = pools.GetGeneration() < planned;
        if (cut)
            log.SetRun(pools.GetGeneration());
        std::string summaryName = noSummary;
        std::string locusReport = noLocusReport;
        if (PoolManager::generateOverviewLD) {
            std::cout << "Writing Overview LD\n" << std::flush;
            locusReport = WriteOverviewLD(summaryName, general.closePoolsBetweenDrops);
        }
        log.AppendReport(locusKey, locusReport.c_str());
        // Logged only while the generation saved is still this run's whole.
        pools.ConfirmRecordedGeneration();
        log.EndRun(pools.GetExpressionCount(), summaryName.c_str(), key.c_str());
        ++made;
        return cut;
    };

    if (gens > 0) {
        if (!CanAdvance(notMadeFrom(0))) {
            stopped = true;
        } else {
            std::cout << "Chromosome Pools initialized and ready to go. \n"
                      << "Running from generation " << current << " to generation " << general.firstDropPoint
                      << "\n"
                      << std::flush;
            const unsigned planned = static_cast<unsigned>(current + gens);
            const bool cut = drop(planned, static_cast<unsigned>(gens), "No_Report_Created", "No_Report_Created",
                                  "Locus_Search");
            if (cut)
                stopShort(0, planned);
        }
    }
    for (int i = 1; i < count && !stopped; ++i) {
        // A step of no generations (DROP_FREQUENCY 0) advances nothing at
        // all, whatever the pools' size.
        if (freq != 0 && !CanAdvance(notMadeFrom(i))) {
            stopped = true;
            break;
        }
        // The generation this step really reaches, also on a resumed run.
        const unsigned planned = pools.GetGeneration() + freq;
        const bool cut = drop(planned, freq, "No_Report_Found", "No_Report_found", "Locus_Report_Filename");
        std::cout << pools.GetPoolCount() << " chromosomes written to file for generation: " << pools.GetGeneration()
                  << "\n"
                  << std::flush;
        if (cut)
            stopShort(i, planned);
    }
    // A stop counts the drops made; otherwise the count stands as planned.
    if (stopped)
        count = made;
    std::cout << "Generation advancement completed. \n"
              << "\tNumber of generational drops performed: " << count << "\n"
              << "\tCurrent Generation:                     " << pools.GetGeneration() << "\n"
              << std::flush;

    if (cfg.datasetsMode) {
        std::cout << "Generating datasets\n"
                  << "Writing " << cfg.samples.size() << " samples (of " << cfg.datasetCount << " files each)\n"
                  << std::flush;
        WriteDatasets();
    }

    if (general.ldMode) {
        // The complete report: every locus and every chromosome. Datasets
        // leave the pools closed to their model loci, so after them each
        // pool is read from its archive again before its LD step.
        const bool reload = general.closePoolsBetweenDrops || cfg.datasetsMode;
        ChromPool::fastLD = false;
        std::string summaryName;
        WriteOverviewLD(summaryName, reload);
    }
    std::cout << "\nDone!\n" << std::flush;

    // Plots or tables that could not be written were named as they failed;
    // the run has not fully succeeded.
    const std::vector<std::string>& failed = pools.GetFailedLdOutputs();
    if (!failed.empty()) {
        std::cout << failed.size() << " LD output(s) could not be written, the first: " << failed.front() << "\n"
                  << std::flush;
        exitStatus = 1;
    }
    // The pools are saved, but the run log is missing records, or still
    // holds records of files this run replaced: the run has not fully
    // succeeded.
    const std::string logFailure = log.FailureReport();
    if (!logFailure.empty()) {
        std::cout << logFailure << std::flush;
        exitStatus = 1;
    }
}

} // namespace Halvex
