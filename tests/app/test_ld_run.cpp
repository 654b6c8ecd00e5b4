// Whole runs with LD: the reports of every drop, and ld mode's complete
// report of a loaded generation.

#include "ld_run_config.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using TestApp::RunProgram;

namespace {

class LdRun : public testing::Test {
protected:
    void SetUp() override { scratch.Write("sim.cfg", TestApp::LdRunConfig()); }
    std::string Read(const std::string& name) const { return TestSupport::ReadFile(scratch.File(name)); }
    static std::size_t Lines(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // The loci named in an LD text report's pairs.
    static std::size_t PairedLoci(const std::string& text) {
        std::istringstream in(text);
        std::string line, a, b;
        std::set<std::string> loci;
        std::getline(in, line);   // the header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            fields >> a >> b;
            loci.insert(a);
            loci.insert(b);
        }
        return loci.size();
    }

    TestSupport::ScratchDir scratch{"ldrun"};
};

const char* const kEnd = "\t</TABLE>\n</CENTER>\n</DIV>\n</BODY></HTML>\n";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Each drop writes its summary report (complete, linking its locus report
// page and every pool's block report), the pools' pages and plots; the pool
// summary files get a row per drop; the run log names the reports.
TEST_F(LdRun, EveryDropWritesItsReports) {
    const TestApp::Result run = RunProgram(scratch.Path(), {"sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string g : {"3", "5"}) {
        const std::string summary = Read("sim.cfg.Index-sampled-" + g + ".ld.html");
        EXPECT_TRUE(EndsWith(summary, kEnd)) << summary;
        EXPECT_NE(summary.find("<A HREF='sim.cfg.sampled." + g + ".loc.html'>Locus Selection Report</A>"),
                  std::string::npos);
        EXPECT_NE(summary.find("<A HREF=\"sim.cfg.growth.html\">Growth Chart</A>"), std::string::npos);
        for (const std::string chrom : {"chrA", "chrB"}) {
            EXPECT_NE(summary.find("window.open('sim.cfg." + g + "." + chrom + ".ld-sampled.html')"),
                      std::string::npos)
                << summary;
            EXPECT_NE(Read("sim.cfg." + g + "." + chrom + ".ld-sampled.html").find("</BODY></HTML>\n"),
                      std::string::npos);
            EXPECT_FALSE(Read("sim.cfg." + g + "." + chrom + ".ld-sampled.1-det-rs.png").empty());
        }
        const std::string locus = Read("sim.cfg.sampled." + g + ".loc.html");
        EXPECT_NE(locus.find("<H2>Locus Selection: common</H2>\n Common loci\n"), std::string::npos);
        EXPECT_NE(locus.find("<H2>Locus Selection: inBlocks</H2>"), std::string::npos);
        EXPECT_NE(locus.find("<TR><TD>RL0-1 - RL0-60</TD></TR>"), std::string::npos);
        EXPECT_NE(locus.find("Matching Loci ("), std::string::npos) << locus;
    }
    const std::string rows = Read("sim.cfg.3.chrA.ld-sampled-SUMMARY_REPORT.csv");
    EXPECT_EQ(Lines(rows), 3u) << rows;
    EXPECT_NE(rows.find("\n3\t800\t"), std::string::npos);
    EXPECT_NE(rows.find("\n5\t800\t"), std::string::npos);
    const std::string log = Read("sim.cfg.log");
    EXPECT_NE(log.find("sim.cfg.Index-sampled-3.ld.html"), std::string::npos) << log;
    EXPECT_NE(log.find("sim.cfg.sampled.5.loc.html"), std::string::npos) << log;
    EXPECT_FALSE(Read("halvex.css").empty());
    for (const std::string& name : scratch.Names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// `ld -l 5` advances nothing and writes the unsampled report of generation
// 5: every locus (not the first FAST_LD_PLOT_SIZE) and no run-log entry.
TEST_F(LdRun, LdModeWritesTheCompleteReportOfALoadedGeneration) {
    ASSERT_EQ(RunProgram(scratch.Path(), {"sim.cfg"}).status, 0);
    const std::string log = Read("sim.cfg.log");
    const TestApp::Result ld = RunProgram(scratch.Path(), {"sim.cfg", "ld", "-l", "5"});
    ASSERT_EQ(ld.status, 0) << ld.output;
    EXPECT_NE(ld.output.find("\tNumber of generational drops performed: 0\n"), std::string::npos);
    EXPECT_NE(ld.output.find("\nDone!\n"), std::string::npos);
    EXPECT_EQ(Read("sim.cfg.log"), log);
    EXPECT_TRUE(EndsWith(Read("sim.cfg.Index-5.ld.html"), kEnd));
    EXPECT_NE(Read("sim.cfg.5.loc.html").find("<TITLE>Locus Report: Generation 5</TITLE>"), std::string::npos);
    const std::string page = Read("sim.cfg.5.chrA.ld.html");
    EXPECT_NE(page.find("<H1>Block Report For chrA</H1>"), std::string::npos) << page;
    // The sampled report of the drop covered the first 40 loci; this one
    // all of them.
    EXPECT_LE(PairedLoci(Read("sim.cfg.5.chrA.ld-sampled.ld")), 40u);
    EXPECT_GT(PairedLoci(Read("sim.cfg.5.chrA.ld.ld")), 100u);
    // The loaded generation itself is unchanged.
    EXPECT_EQ(Read("sim.cfg.5.chrA.phased").size() > 0, true);
    EXPECT_EQ(Read("sim.cfg.7.chrA.phased"), "");
}

// THREADS_PER_CHROM at its largest on two pools of 20 loci and 400
// chromosomes: the haplotype counting uses what the work and the machine
// allow, and ld mode writes what one thread writes.
TEST_F(LdRun, LdModeAtTheLargestThreadCountWritesWhatOneThreadWrites) {
    const std::string lines = "SEED 9\nDEFAULT_BLOCK 5 6 0.0001 0.0005 0.00001 0.00005\n"
                              "ADD_CHROMOSOME 4 chrA\nADD_CHROMOSOME 4 chrB\nINITIAL_POPULATION_ADAM_EVE\n"
                              "FOUNDER_COUNT 3\nMIN_POOL_SIZE 400\nMAX_POOL_SIZE 400\nGROWTH_RATE LINEAR 400 0 0\n"
                              "FIRST_DROP_POINT 2\nDROP_COUNT 1\nWRITE_LD_REPORT On\nSIMULTANEOUS_CHROM 2\n"
                              "FONT /usr/share/fonts/truetype/freefont/FreeMonoBold.ttf\n";
    scratch.Write("threads.cfg", lines + "THREADS_PER_CHROM 1\n");
    ASSERT_EQ(RunProgram(scratch.Path(), {"threads.cfg"}).status, 0);
    const std::vector<std::string> outputs = {
        "threads.cfg.Index-2.ld.html", "threads.cfg.2.loc.html",          "threads.cfg.2.chrA.ld.html",
        "threads.cfg.2.chrA.ld.ld",    "threads.cfg.2.chrA.ldsum-dp.png", "threads.cfg.2.chrB.ld.ld",
        "threads.cfg.2.chrB.ld.html",  "threads.cfg.2.chrB.ldsum-rs.png"};
    std::vector<std::string> one;
    for (const std::string threads : {"1", "4294967295"}) {
        scratch.Write("threads.cfg", lines + "THREADS_PER_CHROM " + threads + "\n");
        const TestApp::Result ld = RunProgram(scratch.Path(), {"threads.cfg", "ld", "-l", "2"});
        ASSERT_EQ(ld.status, 0) << ld.output;
        EXPECT_EQ(ld.output.find("could be started"), std::string::npos) << ld.output;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const std::string made = Read(outputs[k]);
            EXPECT_FALSE(made.empty()) << outputs[k];
            if (one.size() < outputs.size())
                one.push_back(made);
            else
                EXPECT_EQ(made, one[k]) << outputs[k];
        }
    }
    EXPECT_GT(PairedLoci(one[3]), 10u);
}

// The pool summary table is written as the LD text report is: whatever
// stands at its path (a FIFO, a link to /dev/null) is replaced by the table,
// never opened; a path that cannot take a file (a folder) is named, and the
// run ends with status 1 like for any LD output that was not written. The
// table, added to at both drops, has the bytes of a run on a clean folder.
TEST(LdOutputs, SummaryTableAndTextReportReplaceWhatStandsAtTheirPath) {
    const std::string config = "SEED 9\nDEFAULT_BLOCK 5 6 0.0001 0.0005 0.00001 0.00005\nADD_CHROMOSOME 4 chrA\n"
                               "INITIAL_POPULATION_ADAM_EVE\nFOUNDER_COUNT 3\nMIN_POOL_SIZE 400\nMAX_POOL_SIZE 400\n"
                               "GROWTH_RATE LINEAR 400 0 0\nFIRST_DROP_POINT 2\nDROP_FREQUENCY 2\nDROP_COUNT 2\n"
                               "FAST_LD_PLOT_SIZE 40\nWRITE_LD_REPORT On\n";
    const std::string table = "ld.cfg.2.chrA.ld-sampled-SUMMARY_REPORT.csv";
    const std::string text = "ld.cfg.2.chrA.ld-sampled.ld";
    std::string clean[2];
    {
        TestSupport::ScratchDir scratch("ldclean");
        scratch.Write("ld.cfg", config);
        const TestApp::Result run = RunProgram(scratch.Path(), {"ld.cfg"});
        ASSERT_EQ(run.status, 0) << run.output;
        clean[0] = TestSupport::ReadFile(scratch.File(table));
        clean[1] = TestSupport::ReadFile(scratch.File(text));
        ASSERT_EQ(std::count(clean[0].begin(), clean[0].end(), '\n'), 3) << clean[0];
        ASSERT_EQ(clean[0].find("Generation\tPopulation Count\tFixed Alleles\tBlock Count\tMax Block Size\n2\t400\t"),
                  0u)
            << clean[0];
        ASSERT_NE(clean[0].find("\n4\t400\t"), std::string::npos) << clean[0];
    }
    enum Kind { kFifo, kNullLink, kFolder };
    for (const Kind kind : {kFifo, kNullLink, kFolder}) {
        for (int k = 0; k < 2; ++k) {
            const std::string& output = k == 0 ? table : text;
            SCOPED_TRACE(output + (kind == kFifo ? " as a FIFO" : kind == kNullLink ? " as a link" : " as a folder"));
            TestSupport::ScratchDir scratch("ldspecial");
            scratch.Write("ld.cfg", config);
            const std::string path = scratch.File(output);
            // The test holds the FIFO open for reading (not across the
            // program's exec): a writer's opening would not wait, and
            // whatever it wrote would be found here after the run.
            int reader = -1;
            if (kind == kFifo) {
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
            } else if (kind == kNullLink) {
                ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
            } else {
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            }
            const TestApp::Result run = RunProgram(scratch.Path(), {"ld.cfg"});
            if (reader >= 0) {
                char byte = 0;
                const ssize_t got = read(reader, &byte, 1);
                EXPECT_EQ(got, 0) << "the program wrote into the FIFO";
                close(reader);
            }
            if (kind == kFolder) {
                EXPECT_EQ(run.status, 1) << run.output;
                EXPECT_NE(run.output.find("FileIOError: " + output + "\n"), std::string::npos) << run.output;
                EXPECT_NE(run.output.find("\nDone!\n1 LD output(s) could not be written, the first: " + output + "\n"),
                          std::string::npos)
                    << run.output;
            } else {
                EXPECT_EQ(run.status, 0) << run.output;
                struct stat info;
                ASSERT_EQ(lstat(path.c_str(), &info), 0);
                // Only a regular file is read: reading a FIFO would wait.
                if (S_ISREG(info.st_mode))
                    EXPECT_EQ(TestSupport::ReadFile(path), clean[k]);
                else
                    ADD_FAILURE() << "no regular file at " << output;
            }
            for (const std::string& name : scratch.Names())
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}
