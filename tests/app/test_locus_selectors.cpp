// LOCUS_SELECTOR and ADD_REGION lines: what they define, the order in which
// the selections and their regions reach the pools' locus report, and the
// lines that end the run.

#include "app/Config.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using Halvex::Config;
using Simulation::ChromPool;
using Simulation::Visualization::LocusSelection;
using TestSupport::StdoutToStderr;

namespace {

// Two generated chromosomes; their loci are labelled RL0-1 ... and RL1-...
const char* const kChromosomes = "DEFAULT_BLOCK 5 6 0.0001 0.0005 0.00001 0.00005\n"
                                 "ADD_CHROMOSOME 2 chrA\n"
                                 "ADD_CHROMOSOME 2 chrB\n";

// The text with the characters that a regular expression reads specially
// escaped.
std::string Literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

class Selectors : public testing::Test {
protected:
    void TearDown() override {
        ChromPool::mappingFn.reset(new Simulation::KosambiMapping());
        Utility::Random::globalGenerator.Seed(1371);
    }

    // Reads the lines, initialises the loci and reconciles the selections.
    void Load(Config& config, const std::string& lines, bool quiet = true) {
        const std::string path = scratch.Write("s" + std::to_string(files++) + ".cfg", lines);
        auto load = [&] {
            config.LoadSettings(path.c_str());
            ASSERT_TRUE(config.pools.InitializeLoci(0, scratch.File("run").c_str(), false));
            config.general.ReconcileSelections(config.pools);
        };
        if (quiet)
            TestSupport::Capture(load);
        else
            load();
    }

    // The same in a child process, which must end with status 1 and the
    // message.
    void Refused(const std::string& lines, const std::string& message) {
        EXPECT_EXIT(StdoutToStderr([&] {
                        Config config;
                        Load(config, lines, false);
                        std::fflush(nullptr);
                        std::_Exit(0);
                    }),
                    testing::ExitedWithCode(1), Literal(message))
            << lines;
    }

    TestSupport::ScratchDir scratch{"selectors"};
    int files = 0;
};

std::string Regions(const LocusSelection& s) {
    std::string text;
    for (const auto& r : s.GetRanges())
        text += "[" + r.first.GetLabel() + "," + r.last.GetLabel() + "]";
    return text;
}

} // namespace

// A line's values, its description with the blanks before it, and the
// default description when none follows.
TEST_F(Selectors, LinesDefineSelections) {
    Config config;
    Load(config, std::string(kChromosomes) +
                     "LOCUS_SELECTOR common 0.3 0.2 0.5 8 4 20 Common SNPs\n"
                     "LOCUS_SELECTOR wide 0.25 0.1 0.45 3 0 9  two  blanks\n"
                     "LOCUS_SELECTOR bare 0.1 0.05 0.2 2 0 5\n");
    ASSERT_EQ(config.general.selectors.size(), 4u);   // with ALL_SELECTORS
    const LocusSelection& common = config.general.selectors.at("common");
    EXPECT_EQ(common.GetMAFRange().target, 0.3f);
    EXPECT_EQ(common.GetMAFRange().min, 0.2f);
    EXPECT_EQ(common.GetMAFRange().max, 0.5f);
    EXPECT_EQ(common.GetMAFRange().lowerBound, static_cast<double>(0.2f));
    EXPECT_EQ(common.GetBlockSizeRange().target, 8u);
    EXPECT_EQ(common.GetBlockSizeRange().min, 4u);
    EXPECT_EQ(common.GetBlockSizeRange().max, 20u);
    EXPECT_EQ(common.GetDescription(), " Common SNPs");
    EXPECT_EQ(config.general.selectors.at("wide").GetDescription(), "  two  blanks");
    EXPECT_EQ(config.general.selectors.at("bare").GetDescription(), "");
    const LocusSelection& all = config.general.selectors.at("ALL_SELECTORS");
    EXPECT_EQ(all.GetMAFRange().target, 0.5f);
    EXPECT_EQ(all.GetBlockSizeRange().max, 50u);
    // The report holds the user's selections, in label order.
    const std::vector<LocusSelection>& report = config.pools.GetLocusReport().GetSelections();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0].GetLabel(), "bare");
    EXPECT_EQ(report[1].GetLabel(), "common");
    EXPECT_EQ(report[2].GetLabel(), "wide");
}

// A region may come before its selection; a selection's own regions come
// before the shared ones, which every selection gets; labels are ordered
// by byte value.
TEST_F(Selectors, RegionsAndTheirOrder) {
    Config config;
    Load(config, std::string(kChromosomes) +
                     "ADD_REGION s1 RL0-2 RL0-4\n"
                     "ADD_REGION ALL_SELECTORS RL0-1 RL0-3\n"
                     "ADD_REGION s1 RL1-19 RL1-20 ignored words\n"
                     "LOCUS_SELECTOR s1 0.3 0.2 0.5 8 4 20 first\n"
                     "LOCUS_SELECTOR a 0.3 0.2 0.5 8 4 20 second\n"
                     "LOCUS_SELECTOR B 0.3 0.2 0.5 8 4 20 third\n");
    const std::vector<LocusSelection>& report = config.pools.GetLocusReport().GetSelections();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0].GetLabel(), "B");
    EXPECT_EQ(report[1].GetLabel(), "a");
    EXPECT_EQ(report[2].GetLabel(), "s1");
    EXPECT_EQ(Regions(report[0]), "[RL0-1,RL0-3]");
    EXPECT_EQ(Regions(report[1]), "[RL0-1,RL0-3]");
    EXPECT_EQ(Regions(report[2]), "[RL0-2,RL0-4][RL1-19,RL1-20][RL0-1,RL0-3]");
    // Each region keeps its loci's chromosome: the second region of s1 lies
    // on chrB.
    EXPECT_EQ(report[2].GetRanges()[1].first.GetChromID(), 1u);
}

// Lines that end the run with status 1, what was wrong and the correct form.
TEST_F(Selectors, MalformedLinesEndTheRun) {
    const std::string form = "Correct syntax: \n\tLOCUS_SELECTOR label targetMAF minMAF maxMAF targetBlockSize "
                             "minBlockSize maxBlockSize description\n";
    const std::string regionForm = "Correct syntax: \n\tADD_REGION selector_label first_locus_label last_locus_label\n";
    const struct {
        const char* lines;
        std::string message;
    } cases[] = {
        {"LOCUS_SELECTOR short 0.2\n", "Misconfigured locus selector: \n\tLOCUS_SELECTOR short 0.2\n"
                                       "Missing value for LOCUS_SELECTOR minMAF.\n" + form},
        {"LOCUS_SELECTOR\n", "Missing value for LOCUS_SELECTOR label.\n" + form},
        {"LOCUS_SELECTOR bad 0.3 x 0.5 8 4 20 d\n", "Invalid value for LOCUS_SELECTOR minMAF: x. A decimal number is "
                                                   "needed.\n" + form},
        {"LOCUS_SELECTOR neg 0.3 0.2 0.5 -8 4 20 d\n", "Invalid value for LOCUS_SELECTOR targetBlockSize: -8."},
        {"LOCUS_SELECTOR dup 0.3 0.2 0.5 8 4 20\nLOCUS_SELECTOR dup 0.1 0.0 0.2 2 0 4\n",
         "Locus Selector label, dup must be unique."},
        {"LOCUS_SELECTOR ALL_SELECTORS 0.3 0.2 0.5 8 4 20\n", "Locus Selector label, ALL_SELECTORS must be unique."},
        {"LOCUS_SELECTOR s 0.3 0.2 0.5 8 4 20\nADD_REGION s RL0-1 RL0-999\n",
         "No locus was found to match, RL0-999. Please correct this and run again. \nADD_REGION s RL0-1 RL0-999\n"},
        {"ADD_REGION nobody RL0-1 RL0-2\n",
         "No matching selector was found, nobody. Please correct this and run again. \nADD_REGION nobody RL0-1 RL0-2\n"},
        {"ADD_REGION nobody RL9-1 RL0-2\n", "No locus was found to match, RL9-1."},
        {"LOCUS_SELECTOR s 0.3 0.2 0.5 8 4 20\nADD_REGION s RL0-1\n",
         "Misconfigured region: \n\tADD_REGION s RL0-1\nMissing value for ADD_REGION last_locus_label.\n" +
             regionForm},
        {"LOCUS_SELECTOR s 0.3 0.2 0.5 8 4 20\nADD_REGION s RL0-1 RL1-20\n",
         "The loci of a region must lie on one chromosome: RL0-1 is on chromosome 1, RL1-20 on chromosome 2."},
    };
    for (const auto& c : cases)
        Refused(std::string(kChromosomes) + c.lines, c.message);
}
