#include "app/Halvex.h"

#include "model_table.h"
#include "run_program.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

TEST(SummaryReport, HeadNamesTheRunWithEscapedTexts) {
    TestSupport::ScratchDir scratch("summary");
    std::string name;
    std::string text;
    TestSupport::Capture([&] {
        Halvex::Halvex application;
        application.cfg.general.projectName = scratch.File("p<1>");
        application.cfg.configFile = "a&b.cfg";
        std::ostringstream stream;
        name = application.SummaryReportName();
        application.WriteSummaryHead(stream);
        text = stream.str();
    });
    EXPECT_EQ(name, scratch.File("p<1>") + ".Index-sampled-0.ld.html");
    EXPECT_EQ(text.substr(0, 50), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" ");
    EXPECT_NE(text.find("<TITLE> Corvanta Summary Report - " + scratch.Path() + "/p&lt;1&gt; Generation 0</TITLE>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<TR><TD>a&amp;b.cfg</TD>"), std::string::npos);
    EXPECT_NE(text.find("href='halvex.css'"), std::string::npos);
    // No pools, no chromosomes.
    EXPECT_NE(text.find("<TD>0</TD></TR>\n\t</TABLE>\n\t<TABLE><CAPTION>Chromosomes</CAPTION>\n"),
              std::string::npos)
        << text;
}

namespace {

// The "Pool Size" cell of a summary report; empty when there is none.
std::string ReportedPoolSize(const std::string& page) {
    const std::string head = "<TH>Pool Size</TH></TR>\n";
    const std::string::size_type row = page.find(head);
    if (row == std::string::npos)
        return "";
    const std::string::size_type end = page.find("</TD></TR>", row);
    const std::string::size_type cell = page.rfind("<TD>", end);
    if (end == std::string::npos || cell == std::string::npos || cell < row)
        return "";
    return page.substr(cell + 4, end - cell - 4);
}

// The chromosome count of the run log's record of a generation.
std::string LoggedCount(const std::string& log, unsigned generation) {
    for (const std::string& line : TestSupport::Lines(log)) {
        std::istringstream words(line);
        unsigned start = 0, run = 0;
        std::string seed, began, ended, elapsed, count;
        words >> start >> run >> seed >> began >> ended >> elapsed >> count;
        if (run == generation)
            return count;
    }
    return "";
}

} // namespace

// The report's pool size is that of the pools it is about, the count the run
// log records for the generation: TARGET_POP_SIZE holds generation 2 at 1,800
// where the growth model says 2,000 (closed pools alike), and `ld -l 2`, also
// after `datasets`, reports the generation loaded, not what a GROWTH_RATE
// changed since would make of it.
TEST(SummaryReport, PoolSizeIsThatOfThePoolsReported) {
    struct Case {
        const char* name;
        std::string growth;
        std::string lines;                   // further configuration lines
        std::string laterGrowth;             // GROWTH_RATE of a second run, if any
        std::vector<std::string> laterRun;   // its arguments
        std::string report;
        std::string size;
    };
    const std::string model = "ALLELE_FREQUENCY 1 5 0.7 0.3\n"
                              "DEFINE_MODEL PENTABLE INDEX model.tmod 1 5\n"
                              "DATASET_COUNT 1\n"
                              "DATASET CC cc 30 20 0 0 0\n";
    const Case cases[] = {
        {"TARGET_POP_SIZE", "LINEAR 1000 0 500", "TARGET_POP_SIZE 1800\n", "", {}, "p.cfg.Index-sampled-2.ld.html",
         "1800"},
        {"closed pools", "LINEAR 1000 0 500", "TARGET_POP_SIZE 1800\nCLOSE_POOLS_BETWEEN_DROPS On\n", "", {},
         "p.cfg.Index-sampled-2.ld.html", "1800"},
        {"ld under a changed GROWTH_RATE", "LINEAR 1000 0 0", "", "LINEAR 1000 0 1000", {"p.cfg", "ld", "-l", "2"},
         "p.cfg.Index-2.ld.html", "1000"},
        {"ld after datasets", "LINEAR 35000 0 1", model, "LINEAR 35000 0 1000",
         {"p.cfg", "datasets", "ld", "-l", "2"}, "p.cfg.Index-2.ld.html", "35002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchDir scratch("poolsize");
        scratch.Write("model.tmod", kModel);
        const auto configuration = [&](const std::string& growth) {
            return "SEED 42\n"
                   "DEFAULT_BLOCK 10 11 0.001 0.002 0.0005 0.001\n"
                   "ADD_CHROMOSOME 1 chrA\n"
                   "ADD_CHROMOSOME 1 chrB\n"
                   "GROWTH_RATE " + growth + "\n"
                   "FIRST_DROP_POINT 2\n"
                   "DROP_FREQUENCY 1\n"
                   "DROP_COUNT 1\n"
                   "GENERATE_LD_PLOTS On\n" + c.lines;
        };
        scratch.Write("p.cfg", configuration(c.growth));
        TestApp::Result run = TestApp::RunProgram(scratch.Path(), {"p.cfg"});
        ASSERT_EQ(run.status, 0) << run.output;
        if (!c.laterRun.empty()) {
            scratch.Write("p.cfg", configuration(c.laterGrowth));
            run = TestApp::RunProgram(scratch.Path(), c.laterRun);
            ASSERT_EQ(run.status, 0) << run.output;
        }
        EXPECT_EQ(ReportedPoolSize(TestSupport::ReadFile(scratch.File(c.report))), c.size);
        EXPECT_EQ(LoggedCount(TestSupport::ReadFile(scratch.File("p.cfg.log")), 2), c.size);
    }
}
