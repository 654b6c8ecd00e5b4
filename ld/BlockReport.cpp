// What a haplotype block writes about itself: its rows and sections of the
// HTML block report, and two plain-text forms.

#include "ld/BlockList.h"

#include "foundation/FileHelpers.h"
#include "ld/HtmlText.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

namespace Simulation {

namespace {

// Openings of a summary row, by the parity of the rows a block has written.
// Shared and never changed, so pool workers may write rows at the same time.
const char* const summaryRowOpening[2] = {"\t<TR><TD>", "\t<TR class=\"invert\"><TD>"};

std::string Html(const std::string& text) { return Utility::EscapeHtml(text); }

std::string Text(const char* text) { return text ? text : ""; }

// Labels of the first and last of the loci; empty for none.
std::string FirstLabel(const std::vector<Locus>& loci) { return loci.empty() ? "" : loci.front().GetLabel(); }
std::string LastLabel(const std::vector<Locus>& loci) { return loci.empty() ? "" : loci.back().GetLabel(); }

// One plot of the detailed section: the picture shown, a click opening the
// linked file. When only one of the two names is set, it serves as both.
void WriteImage(std::ostream& os, unsigned width, const std::string& link, const std::string& image) {
    if (link.empty() && image.empty())
        return;
    const std::string l = Utility::ExtractFilename(link.empty() ? image : link);
    const std::string i = Utility::ExtractFilename(image.empty() ? link : image);
    os << "\t<IMG SRC='" << Visualization::UrlText(i) << "' border=\"0\" alt=\"Haplotype Plot\" id=\"" << Html(l)
       << "\" width=" << width << " onClick=\"window.open('" << Visualization::UrlText(l) << "')\"> </IMG>\n";
}

} // namespace

// Opens the summary division and its table. HtmlSummary adds the rows, and HtmlSummaryEnd must
// close both afterwards.
void BlockListNodeFourGammetes::HtmlSummaryBegin(std::ostream& os) {
    os << "\n<DIV id=\"HaplotypeSummaryTable\"><!Summary Table for remaining blocks>\n"
       << "<TABLE><CAPTION>Block Summary</CAPTION>\n"
       << "\t<tr><TH>Bounding SNPs</TH><th>Block Size</th><th>Avg. Min. Allele Freq.</TH><TH>Block "
          "Density</TH></STRONG></tr>\n";
}

void BlockListNodeFourGammetes::HtmlSummaryEnd(std::ostream& os) { os << "</TABLE></DIV>\n\n"; }

void BlockListNodeFourGammetes::HtmlSummary(std::ostream& os, const char* anchor) {
    // The row count is read before it is incremented, so the rows alternate starting with the
    // plain opening.
    os << summaryRowOpening[summaryRowCount % 2];
    ++summaryRowCount;
    const std::string first = Html(FirstLabel(loci)), last = Html(LastLabel(loci));
    // With an anchor, the cell links to the detailed section of that name. Without one, the cell
    // itself becomes a named target first_last.
    if (anchor)
        os << "<A HREF=#" << Visualization::UrlText(anchor) << ">" << first << "_" << last << "</A>";
    else
        os << "<A name='" << first << "_" << last << "'>" << first << "_" << last << "</A>";
    os << "</TD><TD>" << BlockCount() << "</TD><TD>" << averageMAF << "</TD><TD>" << GetBlockDensity()
       << "</TD><TR>\n";
}

// Works on a stable-sorted copy, so the block's own locus order is left untouched. It returns the
// unescaped anchor first_last, which the caller passes to HtmlSummary.
std::string BlockListNodeFourGammetes::HtmlDetailed(std::ostream& os, unsigned width, const char* dPrimeLink,
                                                    const char* rSquaredLink, const char* dPrimeImage,
                                                    const char* rSquaredImage) {
    std::vector<Locus> sorted(loci);
    std::stable_sort(sorted.begin(), sorted.end());
    const std::string firstRaw = FirstLabel(sorted), lastRaw = LastLabel(sorted);
    const std::string first = Html(firstRaw), last = Html(lastRaw);
    // Built from the raw labels; it is escaped only where it is written, by Html here and by
    // UrlText in HtmlSummary.
    const std::string anchor = firstRaw + "_" + lastRaw;
    // The width is capped at maxImageWidth; a width of 0, when no plot was drawn, stays 0.
    const unsigned w = std::min(maxImageWidth, width);

    os << "\n</DIV><DIV class='spacer'></DIV><DIV id=\"HaplotypeBlock" << first << "-" << last << "\" width=" << w
       << " class='image-frame'>\n<CENTER>";
    os << "<H2><A name=" << Html(anchor) << ">Haplotype Block " << first << " to " << last << "</A></H2>\n";
    // The overview picture links to the detail picture when both names are set.
    WriteImage(os, w, Text(dPrimeLink), Text(dPrimeImage));
    WriteImage(os, w, Text(rSquaredLink), Text(rSquaredImage));
    os << "\t<TABLE><CAPTION>Block Details</CAPTION><TR><TH>Size</TH><TH>Block Density</TH><TH>Avg. "
          "MAF</TH></TR>\n"
       << "\t<TR class='invert'><TD>" << BlockCount() << "</TD> <TD>" << GetBlockDensity() << "</TD> <TD>"
       << std::fixed << std::setprecision(4) << averageMAF << "</TD></TR>\n\t</TABLE>";
    os << "\t<DIV class='spacer'></DIV><TABLE class=\"SummaryTable\"><CAPTION>Block Constituents</CAPTION>\n"
       << "\t\t<TR><TH>Index</TH><TH>Label</th><th>Location</th><th>Freq (Al 1)</TH><TH>Freq (Al 2)</TH></tr>\n";
    os << std::right << std::setprecision(5);
    // setw covers only the next item, so it is repeated for each cell. The index k is 0-based
    // while the chromosome and locus ids are shown 1-based.
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const Locus& l = sorted[k];
        os << (k % 2 == 0 ? "<TR class=\"invert\">" : "<TR>") << "<TD>" << std::setw(12) << k << "("
           << l.GetChromID() + 1 << ":" << l.GetID() + 1 << ")"
           << "</TD><TD>" << std::setw(12) << Html(l.GetLabel()) << "</TD><TD>" << std::setw(10) << l.GetLocation()
           << "</TD><TD>" << std::setw(12) << l.Freq1() << "</TD>"
           << "</TD><TD>" << std::setw(12) << l.Freq2() << "</TD></TR>\n";
    }
    os << "\t</TABLE></DIV>\n";
    // Leaves the stream in fixed, showpoint, precision 5 for whatever is written to it next, since
    // these flags persist.
    os << std::right << std::fixed << std::showpoint << std::setprecision(5);
    return anchor;
}

void BlockListNodeFourGammetes::Report(std::ostream& os) const {
    // The labels come from the loci in their stored order, unsorted.
    os << "Block: " << FirstLabel(loci) << " - " << LastLabel(loci) << "  Size: " << BlockCount()
       << " Average MAF: " << averageMAF << " BD: " << GetBlockDensity() << "\n";
}

void BlockListNodeFourGammetes::DetailedReport(std::ostream& os) const {
    os << "\tHaplotype Block, Size: " << BlockCount() << " - " << GetBlockDensity() << "\n";
    // A missing minimum or maximum MAF locus prints an empty label. This table numbers its rows
    // from 1, unlike HtmlDetailed.
    os << "\t\tBlock Constituents: " << (minMafLocus ? minMafLocus->GetLabel() : std::string()) << " - "
       << (maxMafLocus ? maxMafLocus->GetLabel() : std::string()) << " Avg MAF: " << std::fixed
       << std::setprecision(4) << averageMAF << "\n";
    os << std::right << std::setw(12) << "Index" << std::setw(12) << "Label" << std::setw(10) << "Location"
       << std::setw(12) << "Min. Al. Freq"
       << "\n";
    os << std::setprecision(5);
    for (std::size_t k = 0; k < loci.size(); ++k)
        os << std::setw(12) << k + 1 << std::setw(12) << loci[k].GetLabel() << std::setw(10)
           << loci[k].GetLocation() << std::setw(12) << loci[k].GetMinAlleleFreq() << "\n";
}

} // namespace Simulation
