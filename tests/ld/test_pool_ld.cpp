// The LD step of one pool: its block report page, its row of the pool
// summary file, its table of the run's summary report, its file names and
// titles, sampled or not.

#include "ld_pool_fixture.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Simulation::ChromPool;
using Simulation::Visualization::LinearRange;
using Simulation::Visualization::LocusReport;
using Simulation::Visualization::LocusSelection;
using TestGenome::HandPool;

namespace {

const std::vector<unsigned> kLocations = {1000, 2000, 3000, 4000, 5000, 6000};

class PoolLd : public TestGenome::LdSettings {
protected:
    void SetUp() override {
        LdSettings::SetUp();
        ChromPool::fastLD = false;
        LocusSelection any;
        any.SetLabel("any");
        any.SetMAFRange(LinearRange<float>(0.5f, 0.0f, 0.5f));
        any.SetBlockSizeRange(LinearRange<unsigned>(3, 0, 10));
        report.AddSelection(any);
    }

    // Runs the pool's LD step under `name` in the scratch folder; returns
    // the summary-report lines.
    std::string Run(ChromPool& pool, const std::string& name) {
        std::ostringstream summary;
        TestSupport::Capture([&] { pool.WriteLdData(scratch.File(name).c_str(), summary, report, 0.0001f); });
        return summary.str();
    }
    std::string Read(const std::string& name) const { return TestSupport::ReadFile(scratch.File(name)); }
    bool Exists(const std::string& name) const { return !Read(name).empty(); }

    TestSupport::ScratchDir scratch{"poolld"};
    LocusReport report;
};

const char* const kSummaryHeader = "Generation\tPopulation Count\tFixed Alleles\tBlock Count\tMax Block Size\n";

} // namespace

// Two blocks of three SNPs: the page from its head to the locus-file link,
// then the block summary with linked rows, the detailed sections and the
// end; the summary file's row carries the largest block's size; the
// summary-report lines end with the thumbnail cell.
TEST_F(PoolLd, PageSummaryRowAndTableWithBlocks) {
    ChromPool::reportWidth = 100;
    std::unique_ptr<ChromPool> pool = HandPool("chr'1", 7, kLocations, TestGenome::TwoBlockRows(10));
    const std::string summary = Run(*pool, "run.7.chr'1.ld");
    const std::string page = Read("run.7.chr'1.ld.html");
    const std::string head =
        "<HTML><HEADER><TITLE>Block Report for Generation 7</TITLE></HEADER>\n<BODY>\n"
        "<LINK REL='stylesheet' TYPE='text/css' HREF=\"halvex.css\">\n"
        "<DIV class='image-frame'>\n\n<CENTER>\n<H1>Block Report For chr&#39;1</H1>\n"
        "\t<TABLE><CAPTION>Chromosome Details</CAPTION><TR><TH>Threshold</TH><TH>Pool Size</TH><TH>Total "
        "Number<BR>of Snps</TH><TH>Fixed Alleles</TH><TH>Block Count</TH></TR>\n"
        "\t\t<TR class='invert'> <TD>0.0001</TD> <TD>40</TD> <TD>6</TD><TD>0</TD> <TD>2</TD></TR>\n\t</TABLE>\n\n"
        "<DIV class='spacer'></DIV>\n"
        "\t<img src='run.7.chr%271.ldsum-dp.png' width=100 onClick=\"window.open('run.7.chr%271.ldsum-dp.png');\">"
        "</img>\n"
        "\t<img src='run.7.chr%271.ldsum-rs.png' width=100 onClick=\"window.open('run.7.chr%271.ldsum-rs.png');\">"
        "</img>\n"
        "\t<P><A HREF='run.7.chr%271.loc' onClick=\"window.open('run.7.chr%271.loc');\">Locus Report</A>\n"
        "\t<P>run.7.chr&#39;1.loc\n"
        "\n<DIV id=\"HaplotypeSummaryTable\">";
    EXPECT_EQ(page.substr(0, head.size()), head);
    EXPECT_NE(page.find("<A HREF=#chr%271-0_chr%271-2>chr&#39;1-0_chr&#39;1-2</A></TD><TD>3</TD>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<A HREF=#chr%271-3_chr%271-5>"), std::string::npos);
    EXPECT_NE(page.find("<H2><A name=chr&#39;1-0_chr&#39;1-2>Haplotype Block"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 31), "\t</TABLE></DIV>\n</BODY></HTML>\n");
    for (const char* plot : {"sum-dp", "sum-rs", ".1-ovr-dp", ".1-det-dp", ".1-ovr-rs", ".1-det-rs", ".2-det-rs"})
        EXPECT_TRUE(Exists(std::string("run.7.chr'1.ld") + plot + ".png")) << plot;

    EXPECT_EQ(Read("run.7.chr'1.ld-SUMMARY_REPORT.csv"), std::string(kSummaryHeader) + "7\t40\t0\t2\t3\t\n");
    EXPECT_EQ(summary, "\t\t<TR><TD>\n\t\t<TABLE><CAPTION>chr&#39;1</CAPTION>\n"
                       "\t\t\t<TR               ><TD><B>SNP Count</B></TD><TD>6</TD></TR>\n"
                       "\t\t\t<TR class='invert'><TD><B>Fixed Alleles</B></TD><TD>0</TD></TR>\n"
                       "\t\t\t<TR               ><TD><B>Block Count</B></TD><TD>2</TD></TR>\n\t\t</TABLE>\n"
                       "\t\t</TD>\n"
                       "\t\t<TD><img src='run.7.chr%271.ldsum-dp.png' width=650  onClick=\"window.open("
                       "'run.7.chr%271.ld.html');\"></img></TD></TR>\n");
    // Every locus went to the locus report, linked to this page's blocks.
    std::ostringstream loci;
    report.WriteHtmlReport(loci);
    EXPECT_NE(loci.str().find("Matching Loci (6)"), std::string::npos);
    EXPECT_NE(loci.str().find("<A HREF='run.7.chr%271.ld.html#chr%271-3_chr%271-5'>"), std::string::npos) << loci.str();
    EXPECT_TRUE(pool->TakeFailedLdOutputs().empty());
}

// No block: four values in the summary row, no block tables; the run's
// next drop appends to the same summary file without a second header.
TEST_F(PoolLd, RunWithoutBlocksAndASecondDrop) {
    std::unique_ptr<ChromPool> pool = HandPool("c2", 3, kLocations, TestGenome::NoBlockRows());
    Run(*pool, "run.3.c2.ld");
    const std::string page = Read("run.3.c2.ld.html");
    EXPECT_EQ(page.find("Block Summary"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 60),
              "c2.loc');\">Locus Report</A>\n\t<P>run.3.c2.loc\n</BODY></HTML>\n");
    EXPECT_EQ(Read("run.3.c2.ld-SUMMARY_REPORT.csv"), std::string(kSummaryHeader) + "3\t64\t0\t0\t\n");

    pool->SetGeneration(5);
    TestGenome::FillPool(*pool, TestGenome::TwoBlockRows(4));
    Run(*pool, "run.5.c2.ld");
    EXPECT_EQ(Read("run.3.c2.ld-SUMMARY_REPORT.csv"),
              std::string(kSummaryHeader) + "3\t64\t0\t0\t\n5\t16\t0\t2\t3\t\n");
    EXPECT_FALSE(Exists("run.5.c2.ld-SUMMARY_REPORT.csv"));
    EXPECT_TRUE(Exists("run.5.c2.ld.html"));
}

// Sampled LD: "-sampled" in every name, the first FAST_LD_PLOT_SIZE loci
// only, frequencies from the first FAST_LD_POOL_SIZE chromosomes, the
// sampled heading and caption. Without plots: no image and no thumbnail.
TEST_F(PoolLd, SampledNamesTitlesAndPlotsOff) {
    struct Case {
        bool fast, plots;
        const char* page;
        const char* heading;
        const char* caption;
    } cases[] = {
        {true, true, "s.ld-sampled.html", "<H1>Block Report For c - Sample Based</H1>",
         "<CAPTION>c (Sample based LD) </CAPTION>"},
        {false, false, "p.ld.html", "<H1>Block Report For c</H1>", "<CAPTION>c</CAPTION>"},
    };
    for (const Case& c : cases) {
        ChromPool::fastLD = c.fast;
        ChromPool::plotScanSize = 3;
        ChromPool::maxLDIndividuals = 20;
        ChromPool::writeDPrimePlots = ChromPool::writeRSquaredPlots = c.plots;
        report.Reset();
        // The first 20 chromosomes hold the four patterns alike; 20 more
        // carry allele 2 everywhere.
        std::vector<std::string> rows;
        for (unsigned k = 0; k < 5; ++k)
            for (const char* row : {"000000", "000111", "111000", "111111"})
                rows.push_back(row);
        rows.insert(rows.end(), 20, "111111");
        std::unique_ptr<ChromPool> pool = HandPool("c", 2, kLocations, rows);
        const std::string base = c.fast ? "s" : "p";
        const std::string summary = Run(*pool, base + ".ld");
        const std::string page = Read(c.page);
        EXPECT_NE(page.find(c.heading), std::string::npos) << page;
        EXPECT_NE(summary.find(c.caption), std::string::npos) << summary;
        EXPECT_EQ(summary.find("<img") != std::string::npos, c.plots) << summary;
        EXPECT_EQ(page.find("<img") != std::string::npos, c.plots);
        EXPECT_EQ(Exists(std::string(c.page, c.page + std::string(c.page).size() - 5) + "sum-dp.png"), c.plots);
        // The SNP count is the pool's; the locus report saw the LD loci only.
        EXPECT_NE(summary.find("<TD><B>SNP Count</B></TD><TD>6</TD>"), std::string::npos);
        std::ostringstream loci;
        report.WriteHtmlReport(loci);
        EXPECT_NE(loci.str().find(c.fast ? "Matching Loci (3)" : "Matching Loci (6)"), std::string::npos)
            << loci.str();
        // Sampled frequencies come from the first 20 chromosomes.
        EXPECT_EQ(pool->GetLoci()[0].Freq2(), c.fast ? 0.5f : 0.75f);
    }
}

// A page that cannot be written ends the step with FileNotWritable; no
// page is left under its name.
TEST_F(PoolLd, UnwritablePageIsReported) {
    std::unique_ptr<ChromPool> pool = HandPool("c", 1, kLocations, TestGenome::TwoBlockRows(2));
    std::ostringstream summary;
    const std::string missing = scratch.File("no-such-folder/run.1.c.ld");
    TestSupport::Capture([&] {
        EXPECT_THROW(pool->WriteLdData(missing.c_str(), summary, report, 0.0001f),
                     Utility::Exception::FileNotWritable);
    });
    EXPECT_TRUE(summary.str().empty());
}
