// Locus selections: scoring by minor-allele frequency and block size,
// regions, the order of the results, the locus report's HTML with its row
// caps, and the merging of results gathered apart.

#include "ld/LocusSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Simulation::BlockListNode;
using Simulation::BlockListNodeFourGammetes;
using Simulation::Locus;
using Simulation::Visualization::LinearRange;
using Simulation::Visualization::LocusReport;
using Simulation::Visualization::LocusReportEntry;
using Simulation::Visualization::LocusSelection;

namespace {

// A locus of chromosome `chrom` (0-based) whose allele 2 has frequency maf.
Locus MafLocus(unsigned id, float maf, unsigned location = 1000, unsigned chrom = 0, const char* label = nullptr) {
    return Locus(id, chrom, 1.0f - maf, maf, 0.001f, 0.0f, label ? label : "L" + std::to_string(id), location);
}

// A validated block over `size` loci of its own, from `first` on, 100 bp apart.
std::unique_ptr<BlockListNode> Block(unsigned size, unsigned first = 5000, const std::string& stem = "B") {
    std::vector<Locus> loci;
    for (unsigned i = 0; i < size; ++i)
        loci.push_back(Locus(i, 0, 0.6f, 0.4f, 0.001f, 0.0f, stem + std::to_string(i), first + 100 * i));
    std::unique_ptr<BlockListNodeFourGammetes> block(new BlockListNodeFourGammetes(0.999f));
    block->SetIndexBounds(0, size - 1);
    block->ValidateBlocks(loci, nullptr);
    return std::unique_ptr<BlockListNode>(block.release());
}

LocusSelection Selection(const char* label, float t, float lo, float hi, unsigned bt, unsigned blo, unsigned bhi) {
    LocusSelection s;
    s.SetLabel(label);
    s.SetMAFRange(LinearRange<float>(t, lo, hi));
    s.SetBlockSizeRange(LinearRange<unsigned>(bt, blo, bhi));
    return s;
}

// Scores a locus of that frequency within blocks of those sizes; a rejected
// entry is deleted here, as its maker must.
float Score(LocusSelection& s, float maf, const std::vector<unsigned>& blockSizes) {
    LocusReportEntry* entry = new LocusReportEntry(MafLocus(0, maf), "page.html", "chr1");
    for (unsigned size : blockSizes)
        entry->associatedBlocks.push_back(Block(size));
    const float score = s.Evaluate(entry);
    if (score <= 0.0f)
        delete entry;
    return score;
}

std::string Html(const LocusSelection& s) {
    std::ostringstream os;
    s.WriteHtmlReport(os);
    return os.str();
}

class LocusSelectionHtml : public testing::Test {
protected:
    void TearDown() override { LocusSelection::maxReportedEntries = 150; }
};

} // namespace

// Target 0.3 in [0.2, 0.5], block size 8 in [4, 20]: 100 points for the
// frequency, 50 for the best block.
TEST(LocusScoring, ScoreTable) {
    struct Case {
        float maf;
        std::vector<unsigned> blocks;
        unsigned minBlock;
        float score;   // 0: rejected
    } cases[] = {
        {0.3f, {8}, 4, 150.0f},    {0.25f, {6}, 4, 75.0f},   {0.4f, {14}, 4, 75.0f},
        {0.2f, {8}, 4, 0.0f},      {0.5f, {8}, 4, 0.0f},     {0.3f, {6, 8}, 4, 150.0f},
        {0.3f, {30}, 4, 0.0f},     {0.3f, {}, 4, 0.0f},      {0.1f, {8}, 4, 0.0f},
        // With block size 0 allowed a locus outside every block is a full
        // match, but blocks of no allowed size still reject it.
        {0.3f, {}, 0, 150.0f},     {0.3f, {30}, 0, 0.0f},    {0.25f, {}, 0, 100.0f},
    };
    int kept = 0;
    LocusSelection s4 = Selection("s4", 0.3f, 0.2f, 0.5f, 8, 4, 20);
    LocusSelection s0 = Selection("s0", 0.3f, 0.2f, 0.5f, 8, 0, 20);
    for (const Case& c : cases) {
        LocusSelection& s = c.minBlock == 0 ? s0 : s4;
        const float score = Score(s, c.maf, c.blocks);
        if (c.score == 0.0f) {
            EXPECT_LE(score, 0.0f) << "maf " << c.maf << " blocks " << c.blocks.size();
        } else {
            EXPECT_NEAR(score, c.score, 0.01f) << "maf " << c.maf << " blocks " << c.blocks.size();
            ++kept;
        }
    }
    // Only the kept entries joined the results.
    EXPECT_EQ(s4.GetResults().GetCount() + s0.GetResults().GetCount(), kept);
    s4.Reset();
    EXPECT_EQ(s4.GetResults().GetCount(), 0);
}

// A region holds the loci of its own chromosome between its loci's
// locations; the same locations on another chromosome are not in it.
TEST(LocusScoring, RegionsHoldLociOfTheirChromosomeOnly) {
    LocusSelection s = Selection("s", 0.3f, 0.2f, 0.5f, 8, 0, 20);
    EXPECT_TRUE(s.EvaluateRange(MafLocus(0, 0.3f, 99, 3)));   // no region: everything
    s.AddRange(MafLocus(1, 0.3f, 2000, 1), MafLocus(2, 0.3f, 3000, 1));
    EXPECT_TRUE(s.EvaluateRange(MafLocus(3, 0.3f, 2000, 1)));
    EXPECT_TRUE(s.EvaluateRange(MafLocus(3, 0.3f, 3000, 1)));
    EXPECT_FALSE(s.EvaluateRange(MafLocus(3, 0.3f, 3001, 1)));
    EXPECT_FALSE(s.EvaluateRange(MafLocus(3, 0.3f, 2500, 0)));
    EXPECT_FALSE(s.EvaluateRange(MafLocus(3, 0.3f, 2500, 2)));
    // A region whose first locus lies after its last holds nothing.
    LocusSelection reversed = Selection("r", 0.3f, 0.2f, 0.5f, 8, 0, 20);
    reversed.AddRange(MafLocus(1, 0.3f, 3000, 1), MafLocus(2, 0.3f, 2000, 1));
    EXPECT_FALSE(reversed.EvaluateRange(MafLocus(3, 0.3f, 2500, 1)));

    // Copies carry the regions but never the results.
    Score(s, 0.3f, {});
    LocusSelection copy(s);
    EXPECT_EQ(copy.GetRanges().size(), 1u);
    EXPECT_EQ(copy.GetResults().GetCount(), 0);
    copy = s;
    EXPECT_EQ(copy.GetResults().GetCount(), 0);
    copy.ExtractRanges(copy);
    EXPECT_EQ(copy.GetRanges().size(), 2u);
}

// The criteria table, then "none found"; with matches the caption counts all
// of them while the rows stop at the cap, best first, a later entry of equal
// score before an earlier one.
TEST_F(LocusSelectionHtml, HtmlSectionWithRowCapsAndOpenings) {
    LocusSelection s = Selection("a<b", 0.3f, 0.2f, 0.5f, 8, 0, 20);
    s.SetDescription("  two & more");
    s.AddRange(MafLocus(1, 0.3f, 10, 0, "rsA"), MafLocus(2, 0.3f, 20000, 0, "rsB"));
    const std::string head =
        "<H2>Locus Selection: a&lt;b</H2>\n  two &amp; more\n<P>"
        "\n\t<P><TABLE><CAPTION>Locus Search Results</CAPTION>"
        "<TR><TH colspan='3'>Minor Allele<P>Frequency</TH><TH colspan='3'>Block Size</TH><TH>Region </TH></TR>\n"
        "<TR><TH>Target</TH><TH>Min</TH><TH>Max</TH><TH>Target</TH><TH>Min</TH><TH>Max</TH><TH>Constraints</TH>"
        "</TR>\n"
        "<TR name='Locus Search Results'><TD>0.3</TD><TD>0.2</TD><TD>0.5</TD><TD>8</TD><TD>0</TD><TD>20</TD>\n"
        "<TD><TABLE><TR><TD>rsA - rsB</TD></TR></TABLE></TD>\n</TABLE>\n<DIV class='spacer'></DIV>\n";
    EXPECT_EQ(Html(s), head + "---- none found\n<DIV class='spacer'></DIV><DIV class='spacer'></DIV>\n");

    // Five matches: 0.3 (150) twice, 0.4 (100 + 50), 0.25 (50 + 50), 0.45.
    const struct {
        float maf;
        const char* label;
    } offered[] = {{0.3f, "first"}, {0.45f, "low"}, {0.3f, "second"}, {0.25f, "mid"}, {0.4f, "third"}};
    unsigned id = 0;
    for (const auto& o : offered) {
        LocusReportEntry* e = new LocusReportEntry(MafLocus(id++, o.maf, 1000, 0, o.label), "p.html", "chr1");
        ASSERT_GT(s.Evaluate(e), 0.0f);
    }
    LocusSelection::maxReportedEntries = 2;
    const std::string header = "\t<TR><TH>Locus</TH><TH>Score</TH><TH>Freq (Allele 1)</TH><TH>Freq (Allele 2)</TH>"
                               "<TH>Chromosome</TH><TH>Associated Blocks</TH></TR>\n";
    const std::string capped = Html(s);
    EXPECT_EQ(capped, head + "<TABLE name='a&lt;b'><CAPTION>Matching Loci (5)</CAPTION>\n" + header +
                          "\t<TR               ><TD>second (1:3)</TD><TD>150</TD><TD>0.7</TD><TD>0.3</TD>"
                          "<TD>chr1</TD><TD><TABLE><TR>\t</TR></TABLE>\n"
                          "\t<TR               ><TD>first (1:1)</TD><TD>150</TD><TD>0.7</TD><TD>0.3</TD>"
                          "<TD>chr1</TD><TD><TABLE><TR>\t</TR></TABLE>\n"
                          "</TABLE>\n<DIV class='spacer'></DIV><DIV class='spacer'></DIV>\n");
    LocusSelection::maxReportedEntries = 0;
    EXPECT_EQ(Html(s), head + "<TABLE name='a&lt;b'><CAPTION>Matching Loci (5)</CAPTION>\n"
                              "</TABLE>\n<DIV class='spacer'></DIV><DIV class='spacer'></DIV>\n");

    // Row openings: allele 2 the more frequent, equal frequencies.
    std::ostringstream rows;
    LocusReportEntry invert(Locus(0, 0, 0.3f, 0.7f, 0, 0, "x", 1), "p.html", "c");
    LocusReportEntry equal(Locus(0, 0, 0.5f, 0.5f, 0, 0, "y", 1), "p.html", "c");
    invert.WriteHtmlReport(rows, false);
    equal.WriteHtmlReport(rows, true);
    EXPECT_EQ(rows.str().substr(0, 20), "\t<TR class='invert'>");
    EXPECT_NE(rows.str().find("\n\t<TR               ><TD>y (1:1)"), std::string::npos) << rows.str();
}

// A locus inside two overlapping blocks lists both, by first location,
// each linked to its section of the pool's block report page; every
// selection keeps copies of its own.
TEST(LocusReportTest, InitLinksEveryBlockThatHoldsTheLocus) {
    LocusReport report;
    report.AddSelection(Selection("one", 0.3f, 0.2f, 0.5f, 4, 0, 20));
    report.AddSelection(Selection("two", 0.3f, 0.2f, 0.5f, 4, 0, 20));
    std::unique_ptr<BlockListNode> late = Block(4, 1500, "late"), early = Block(8, 1000, "early"),
                                   away = Block(2, 9000, "away");
    std::vector<BlockListNode*> blocks = {late.get(), away.get(), early.get()};
    std::vector<Locus> loci = {MafLocus(0, 0.3f, 1600, 0, "in2"), MafLocus(1, 0.3f, 5000, 0, "none"),
                               MafLocus(2, 0.05f, 1600, 0, "rare")};
    report.Init(loci, &blocks, "run.5.c1.ld-sampled.html", "c1");
    EXPECT_EQ(blocks.front(), early.get());   // sorted in place by first location
    for (const LocusSelection& s : report.GetSelections())
        EXPECT_EQ(s.GetResults().GetCount(), 2);
    std::ostringstream os;
    report.WriteHtmlReport(os);
    const std::string html = os.str();
    const std::string opening = "<LINK REL='stylesheet' TYPE='text/css' HREF=\"halvex.css\">\n<DIV class='image-frame'>\n";
    EXPECT_EQ(html.substr(0, opening.size()), opening);
    const std::string row = "<TD>in2 (1:1)</TD><TD>150</TD><TD>0.7</TD><TD>0.3</TD><TD>c1</TD><TD><TABLE><TR>"
                            "<TR><TD><A HREF='run.5.c1.ld-sampled.html#early0_early7'>early0_early7 (8)</A></TD></TR>\n"
                            "<TR><TD><A HREF='run.5.c1.ld-sampled.html#late0_late3'>late0_late3 (4)</A></TD></TR>\n"
                            "\t</TR></TABLE>\n";
    EXPECT_NE(html.find(row), std::string::npos) << html;
    EXPECT_NE(html.find("<TD>none (1:2)</TD><TD>150</TD><TD>0.7</TD><TD>0.3</TD><TD>c1</TD><TD><TABLE><TR>\t</TR>"),
              std::string::npos);
    EXPECT_EQ(html.find("rare"), std::string::npos);
    report.Reset();
    for (const LocusSelection& s : report.GetSelections())
        EXPECT_EQ(s.GetResults().GetCount(), 0);
}

// Results gathered in copies of the report, one per pool, and taken over in
// pool order equal those of one report fed pool after pool: equal scores
// keep the order in which they were offered.
TEST(LocusReportTest, ResultsTakenOverInPoolOrderMatchOneReport) {
    LocusReport shared;
    shared.AddSelection(Selection("s", 0.3f, 0.2f, 0.5f, 3, 0, 20));
    std::vector<std::vector<Locus> > pools(3);
    for (unsigned p = 0; p < 3; ++p)
        for (unsigned i = 0; i < 6; ++i)
            pools[p].push_back(MafLocus(i, i % 2 ? 0.3f : 0.4f, 1000 + i, p, ("p" + std::to_string(p) + "-" +
                                                                            std::to_string(i)).c_str()));
    std::vector<BlockListNode*> none;
    for (unsigned p = 0; p < 3; ++p)
        shared.Init(pools[p], &none, "page.html", "c");

    LocusReport merged(shared);
    EXPECT_EQ(merged.GetSelections()[0].GetResults().GetCount(), 0);   // copies start empty
    std::vector<LocusReport> parts(3, LocusReport(merged));
    for (unsigned p : {2u, 0u, 1u})   // gathered in any order
        parts[p].Init(pools[p], &none, "page.html", "c");
    for (unsigned p = 0; p < 3; ++p)
        merged.TakeResults(parts[p]);
    std::ostringstream a, b;
    shared.WriteHtmlReport(a);
    merged.WriteHtmlReport(b);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(merged.GetSelections()[0].GetResults().GetCount(), 18);
    EXPECT_EQ(parts[1].GetSelections()[0].GetResults().GetCount(), 0);
}
