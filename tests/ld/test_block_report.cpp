// What a haplotype block writes into the HTML block report and as text:
// golden fragments of the summary table and the detailed section.

#include "ld/BlockList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using Simulation::BlockListHead;
using Simulation::BlockListNodeFourGammetes;
using Simulation::Locus;

namespace {

// A validated block over three loci of chromosome 2 (chromosome id 1).
class BlockReport : public testing::Test {
protected:
    BlockReport() : block(0.999f) {
        // The ids 4..6 and chromosome id 1 come out in the report as 0(2:5) .. 2(2:7): one is
        // added to both, and the leading number is the locus's index within the block. Minor
        // frequencies 0.3, 0.2 and 0.45 average to 0.95 / 3 = 0.31667. The positions span 9000 -
        // 5000 = 4000 bp, which over 3 loci gives the block density 1333 found in every golden
        // fragment.
        loci = {Locus(4, 1, 0.7f, 0.3f, 0, 0, "rs10", 5000), Locus(5, 1, 0.8f, 0.2f, 0, 0, "rs11", 6200),
                Locus(6, 1, 0.55f, 0.45f, 0, 0, "rs12", 9000)};
        // The bounds index into the vector handed to ValidateBlocks; a node that skips validation
        // has no loci to report, as the last test shows.
        block.SetIndexBounds(0, 2);
        block.ValidateBlocks(loci, nullptr);
    }

    // Writes the detailed section to a fresh stream and returns its text; HtmlDetailed's own
    // return value, the anchor name, is handed back only when the caller asks for it.
    std::string Detailed(unsigned width, const char* dpLink, const char* rsLink, const char* dpImage,
                         const char* rsImage, std::string* anchor = nullptr) {
        std::ostringstream os;
        const std::string a = block.HtmlDetailed(os, width, dpLink, rsLink, dpImage, rsImage);
        if (anchor)
            *anchor = a;
        return os.str();
    }

    // Expected markup of one plot: the detail file is the picture, and the overview file is both
    // the element id and the page opened on click. The width is the one the section was given
    // after capping.
    static std::string Image(const std::string& src, const std::string& link, unsigned width) {
        return "\t<IMG SRC='" + src + "' border=\"0\" alt=\"Haplotype Plot\" id=\"" + link +
               "\" width=" + std::to_string(width) + " onClick=\"window.open('" + link + "')\"> </IMG>\n";
    }

    std::vector<Locus> loci;
    BlockListNodeFourGammetes block;
};

// The section id joins the first and last labels with a hyphen, while the anchor below joins them
// with an underscore; the width value follows width= directly, with no quotes.
const char* const kHead = "\n</DIV><DIV class='spacer'></DIV><DIV id=\"HaplotypeBlockrs10-rs12\" width=";
const char* const kTitle = " class='image-frame'>\n<CENTER><H2><A name=rs10_rs12>Haplotype Block rs10 to rs12</A></H2>\n";
// The block table prints the average MAF to four decimals and the constituents table to five.
// Index and label are right-aligned in 12 characters (rs10 gets 8 spaces), location in 10, and the
// rows alternate, starting with the invert class.
const char* const kTables =
    "\t<TABLE><CAPTION>Block Details</CAPTION><TR><TH>Size</TH><TH>Block Density</TH><TH>Avg. MAF</TH></TR>\n"
    "\t<TR class='invert'><TD>3</TD> <TD>1333</TD> <TD>0.3167</TD></TR>\n\t</TABLE>"
    "\t<DIV class='spacer'></DIV><TABLE class=\"SummaryTable\"><CAPTION>Block Constituents</CAPTION>\n"
    "\t\t<TR><TH>Index</TH><TH>Label</th><th>Location</th><th>Freq (Al 1)</TH><TH>Freq (Al 2)</TH></tr>\n"
    "<TR class=\"invert\"><TD>           0(2:5)</TD><TD>        rs10</TD><TD>      5000</TD><TD>     0.70000</TD>"
    "</TD><TD>     0.30000</TD></TR>\n"
    "<TR><TD>           1(2:6)</TD><TD>        rs11</TD><TD>      6200</TD><TD>     0.80000</TD>"
    "</TD><TD>     0.20000</TD></TR>\n"
    "<TR class=\"invert\"><TD>           2(2:7)</TD><TD>        rs12</TD><TD>      9000</TD><TD>     0.55000</TD>"
    "</TD><TD>     0.45000</TD></TR>\n"
    "\t</TABLE></DIV>\n";

} // namespace

// Each HtmlSummary call on the same block flips the row style, beginning with a plain row. A null
// link writes the block's own named anchor, and a given link writes an HREF to it. The MAF here
// uses default stream formatting, hence 0.316667.
TEST_F(BlockReport, SummaryTableAndRowsOfAlternatingStyle) {
    std::ostringstream os;
    block.HtmlSummaryBegin(os);
    block.HtmlSummary(os, nullptr);
    block.HtmlSummary(os, "rs10_rs12");
    block.HtmlSummary(os, nullptr);
    block.HtmlSummaryEnd(os);
    EXPECT_EQ(os.str(),
              "\n<DIV id=\"HaplotypeSummaryTable\"><!Summary Table for remaining blocks>\n"
              "<TABLE><CAPTION>Block Summary</CAPTION>\n"
              "\t<tr><TH>Bounding SNPs</TH><th>Block Size</th><th>Avg. Min. Allele Freq.</TH><TH>Block "
              "Density</TH></STRONG></tr>\n"
              "\t<TR><TD><A name='rs10_rs12'>rs10_rs12</A></TD><TD>3</TD><TD>0.316667</TD><TD>1333</TD><TR>\n"
              "\t<TR class=\"invert\"><TD><A HREF=#rs10_rs12>rs10_rs12</A></TD><TD>3</TD><TD>0.316667</TD>"
              "<TD>1333</TD><TR>\n"
              "\t<TR><TD><A name='rs10_rs12'>rs10_rs12</A></TD><TD>3</TD><TD>0.316667</TD><TD>1333</TD><TR>\n"
              "</TABLE></DIV>\n\n");
    // One row is counted per HtmlSummary call above.
    EXPECT_EQ(block.GetSummaryRowCount(), 3u);
    // Each block counts its own rows.
    BlockListNodeFourGammetes other(0.999f);
    other.SetIndexBounds(1, 2);
    other.ValidateBlocks(loci, nullptr);
    std::ostringstream second;
    other.HtmlSummary(second, nullptr);
    // Only the first nine characters are compared: the plain-row prefix that an inverted row would
    // not have. So the other block's first row is plain even though this block has already written
    // three.
    EXPECT_EQ(second.str().compare(0, 9, "\t<TR><TD>"), 0) << second.str();
}

// Widths up to 1024 are written as given, and larger ones are capped at 1024 in the DIV and in
// each IMG.
TEST_F(BlockReport, DetailedSectionWithBothPlotsAndItsWidthCap) {
    struct Case { unsigned width, written; };
    for (const Case& c : std::vector<Case>{{650, 650}, {1024, 1024}, {1500, 1024}}) {
        std::string anchor;
        // Links and images are written by their file names alone.
        const std::string html = Detailed(c.width, "out/pool.ld.1-ovr-dp.png", "out\\pool.ld.1-ovr-rs.png",
                                          "/tmp/out/pool.ld.1-det-dp.png", "pool.ld.1-det-rs.png", &anchor);
        // The width expected after the cap, e.g. 1500 becomes 1024.
        const std::string w = std::to_string(c.written);
        // Both slash kinds and the absolute /tmp path are stripped, down to the file name; the dp
        // image comes before the rs image.
        EXPECT_EQ(html, kHead + w + kTitle + Image("pool.ld.1-det-dp.png", "pool.ld.1-ovr-dp.png", c.written) +
                            Image("pool.ld.1-det-rs.png", "pool.ld.1-ovr-rs.png", c.written) + kTables);
        EXPECT_EQ(anchor, "rs10_rs12");
    }
}

// Empty and null names are treated alike. When the detail name is empty but the overview link is
// given, the link serves as the image source as well.
TEST_F(BlockReport, DetailedSectionWithOneOrNoPlot) {
    // Only the r² plots were drawn: exactly one image, the r² one.
    EXPECT_EQ(Detailed(800, "", "pool.ld.1-ovr-rs.png", "", "pool.ld.1-det-rs.png"),
              kHead + std::string("800") + kTitle + Image("pool.ld.1-det-rs.png", "pool.ld.1-ovr-rs.png", 800) +
                  kTables);
    // No plot at all (plots switched off, or none could be written).
    EXPECT_EQ(Detailed(800, "", "", "", ""), kHead + std::string("800") + kTitle + kTables);
    EXPECT_EQ(Detailed(800, nullptr, nullptr, nullptr, nullptr), kHead + std::string("800") + kTitle + kTables);
    // A detail plot that could not be written is not shown: its overview is.
    EXPECT_EQ(Detailed(800, "pool.ld.1-ovr-dp.png", "", "", ""),
              kHead + std::string("800") + kTitle + Image("pool.ld.1-ovr-dp.png", "pool.ld.1-ovr-dp.png", 800) +
                  kTables);
}

// HtmlDetailed orders the block's loci by position before writing. It leaves the stream fixed,
// showpoint and right-aligned with precision 5, and later writes inherit that setting.
TEST_F(BlockReport, DetailedSectionSortsItsLociAndLeavesTheStreamFixed) {
    // Stored out of position order: the section runs from the lowest
    // position to the highest.
    std::vector<Locus> shuffled = {loci[1], loci[0], loci[2]};
    BlockListNodeFourGammetes out(0.999f);
    out.SetIndexBounds(0, 2);
    out.ValidateBlocks(shuffled, nullptr);
    std::ostringstream os;
    EXPECT_EQ(out.HtmlDetailed(os, 650, "", "", "", ""), "rs10_rs12");
    EXPECT_NE(os.str().find("<TD>           0(2:5)</TD><TD>        rs10</TD>"), std::string::npos) << os.str();
    // A summary row written on the same stream afterwards shows the average
    // MAF with five decimals.
    out.HtmlSummary(os, nullptr);
    // 0.316667 becomes 0.31667 under the inherited fixed precision 5.
    EXPECT_NE(os.str().find("<TD>0.31667</TD>"), std::string::npos) << os.str();
    EXPECT_TRUE(os.flags() & std::ios::fixed);
    EXPECT_TRUE(os.flags() & std::ios::showpoint);
    EXPECT_TRUE(os.flags() & std::ios::right);
    EXPECT_EQ(os.precision(), 5);
}

// Text inside the markup is HTML-escaped (< > & ' and double quote become entities). Names used as
// URLs (the IMG source, the onClick target and the HREF) are percent-encoded, and the returned
// anchor stays raw.
TEST_F(BlockReport, LabelsAndFileNamesAreEscaped) {
    std::vector<Locus> odd = {Locus(0, 0, 0.5f, 0.5f, 0, 0, "a<b>", 100), Locus(1, 0, 0.5f, 0.5f, 0, 0, "c&'d\"", 200)};
    BlockListNodeFourGammetes named(0.999f);
    named.SetIndexBounds(0, 1);
    named.ValidateBlocks(odd, nullptr);
    std::ostringstream os;
    const std::string anchor = named.HtmlDetailed(os, 500, "it's a \"plot\".png", "", "", "");
    EXPECT_EQ(anchor, "a<b>_c&'d\"");
    const std::string html = os.str();
    EXPECT_NE(html.find("id=\"HaplotypeBlocka&lt;b&gt;-c&amp;&#39;d&quot;\""), std::string::npos) << html;
    EXPECT_NE(html.find("<A name=a&lt;b&gt;_c&amp;&#39;d&quot;>Haplotype Block a&lt;b&gt; to c&amp;&#39;d&quot;</A>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("\t<IMG SRC='it%27s%20a%20%22plot%22.png' border=\"0\" alt=\"Haplotype Plot\" "
                        "id=\"it&#39;s a &quot;plot&quot;.png\" width=500 "
                        "onClick=\"window.open('it%27s%20a%20%22plot%22.png')\"> </IMG>\n"),
              std::string::npos)
        << html;
    // Padding is applied after escaping: a&lt;b&gt; is 10 characters, so the 12-wide label field
    // adds only 2 spaces.
    EXPECT_NE(html.find("<TD>  a&lt;b&gt;</TD>"), std::string::npos) << html;
    std::ostringstream row;
    named.HtmlSummary(row, anchor.c_str());
    // Two loci 100 bp apart give density 100 / 2 = 50 and average MAF 0.5; this is the block's
    // first summary row, so it is plain.
    EXPECT_EQ(row.str(), "\t<TR><TD><A HREF=#a%3Cb%3E_c%26%27d%22>a&lt;b&gt;_c&amp;&#39;d&quot;</A></TD><TD>2</TD>"
                         "<TD>0.5</TD><TD>50</TD><TR>\n");
}

// On the head, HtmlDetailed returns the literal "error" and, like the summary calls, writes
// nothing to the stream.
TEST(BlockReportHead, TheHeadOfTheListReportsNothing) {
    // A pool without blocks has only the head, which writes no section.
    BlockListHead<BlockListNodeFourGammetes> head(0.999f);
    std::ostringstream os;
    head.HtmlSummaryBegin(os);
    head.HtmlSummary(os, nullptr);
    head.HtmlSummary(os, "x");
    head.HtmlSummaryEnd(os);
    EXPECT_EQ(head.HtmlDetailed(os, 650, "a.png", "b.png", "c.png", "d.png"), "error");
    EXPECT_EQ(os.str(), "");
}

// Report prints the average MAF with default formatting. DetailedReport numbers constituents from
// 1 and gives each locus's minor allele frequency with five decimals.
TEST_F(BlockReport, PlainTextForms) {
    std::ostringstream line;
    block.Report(line);
    EXPECT_EQ(line.str(), "Block: rs10 - rs12  Size: 3 Average MAF: 0.316667 BD: 1333\n");
    std::ostringstream table;
    block.DetailedReport(table);
    EXPECT_EQ(table.str(), "\tHaplotype Block, Size: 3 - 1333\n"
                           "\t\tBlock Constituents: rs11 - rs12 Avg MAF: 0.3167\n"
                           "       Index       Label  LocationMin. Al. Freq\n"
                           "           1        rs10      5000     0.30000\n"
                           "           2        rs11      6200     0.20000\n"
                           "           3        rs12      9000     0.45000\n");
    // A node that never completed has no loci to name.
    BlockListNodeFourGammetes empty(0.999f);
    std::ostringstream none;
    empty.Report(none);
    empty.DetailedReport(none);
    empty.HtmlSummary(none, nullptr);
    // Only the first 33 characters are checked, so the average MAF of zero loci is left unpinned;
    // all three calls must still return on the empty node.
    EXPECT_EQ(none.str().substr(0, 33), "Block:  -   Size: 0 Average MAF: ");
}
