#ifndef CORVANTA_APP_HALVEX_H
#define CORVANTA_APP_HALVEX_H

#include "app/Config.h"
#include "foundation/Application.h"

#include <fstream>
#include <string>

namespace Halvex {

// The program: reads the command line and the configuration, initialises the
// pools and runs the simulation through its drop points.
class Halvex : public Utility::Application {
public:
    Halvex();
    ~Halvex() override;

    bool ParseCmdLine(int argc, char** argv) override;
    void PrintHelp() override;
    void Start() override;

    // Applies the argument at `index` (with the values after it); returns the
    // index of the next unread argument, or -1 when the argument is refused.
    int ParseCmd(int index, int argc, char** argv);
    static bool GetBoolean(const char* text) { return Utility::ConfigurationParser::GetBoolean(text); }
    // "<project>.Index[-sampled]-<generation>.ld.html"
    std::string SummaryReportName() const;
    void WriteSummaryHead(std::ostream& os);
    // Closes the chromosome table and the page that the head opened.
    static void FinishSummaryReport(std::ostream& os);
    // The LD of the current generation: the summary report, every pool's LD
    // outputs and the locus report page. The summary report goes in place
    // once it is complete; its name is stored in summaryName. With reload,
    // each pool is read from its archive before its LD step and closed
    // after it. Returns the locus report page's name.
    std::string WriteOverviewLD(std::string& summaryName, bool reload);
    // The dataset mode: every configured sample's datasets, drawn from the
    // loaded generation. A pool below 35,000 individuals, a sample that does
    // not fit the model or an archive that cannot be read for a dataset ends
    // the run; a dataset file that cannot be written is reported, makes the
    // exit status 1, and the next dataset is drawn.
    void WriteDatasets();
    // Before anything is drawn: ends the run, naming the sample and its
    // lines, when the samples ask the pools for more individuals than they
    // can give over the run (a pool of N chromosomes has N x N pairs, and no
    // pair serves two individuals), or for more than the process's memory
    // can hold (the individuals of a dataset and the reserved pairs, at the
    // least they take).
    void CheckSampleDemands();
    // The fewest individuals a pool must hold to draw datasets from, and the
    // size from which no warning is given.
    static const unsigned minDatasetPool = 35000;
    static const unsigned recommendedDatasetPool = 65000;

    // The status the process should end with: 0 when the run was carried out
    // (or only the help was asked for), 1 when it could not be or when the
    // run log could not be written.
    int ExitStatus() const { return exitStatus; }

    Config cfg;

private:
    // Before a step that advances the pools: true when every pool can grow.
    // Otherwise says why not (the pools hold TARGET_POP_SIZE already, or
    // some do and the others would grow on, which sets the exit status to
    // 1), ending with `notMade`, the drops that are therefore not made, and
    // returns false.
    bool CanAdvance(const std::string& notMade);

    int exitStatus;
};

} // namespace Halvex

#endif
