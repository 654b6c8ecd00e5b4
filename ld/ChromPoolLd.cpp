// The LD run of one pool after a drop: LD and blocks through the plotter, the
// block report page, the plots, the text report, the pool's row of its
// summary file, its table of the run's summary report and its locus-report
// entries.

#include "genome/ChromPool.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"
#include "ld/HtmlText.h"
#include "ld/LdFileNames.h"
#include "ld/LdPlotter.h"
#include "ld/LocusSelection.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace Simulation {

namespace {

using Visualization::UrlText;

std::string Html(const std::string& text) { return Utility::EscapeHtml(text); }

// A file of the page's folder as a link target.
std::string Link(const std::string& path) { return UrlText(Utility::ExtractFilename(path)); }

void Progress() { std::cout << "." << std::flush; }

// Puts the whole text in place under `name`, as every other output is
// written: a FIFO or a link standing at the path is replaced, never opened.
// A failure has been named on standard output; false.
bool PutInPlace(const std::string& name, const std::string& text) {
    try {
        Utility::SafeFile file(name);
        if (file.IsOpen())
            file.Stream() << text;
        file.Commit();   // names the file and throws when anything failed
    } catch (const Utility::Exception::Base&) {
        return false;
    }
    return true;
}

} // namespace

void ChromPool::InitSummaryReport(const char* name) {
    summaryReportName = Visualization::LdSummaryFileName(name ? name : "");
    summaryReport = "Generation\tPopulation Count\tFixed Alleles\tBlock Count\tMax Block Size\n";
    summaryReportFailed = false;
    WriteSummaryReport();
}

void ChromPool::WriteSummaryReport() {
    if (summaryReportFailed)
        return;   // named once, not at every drop
    if (!PutInPlace(summaryReportName, summaryReport)) {
        summaryReportFailed = true;
        failedLdOutputs.push_back(summaryReportName);
    }
}

std::vector<std::string> ChromPool::TakeFailedLdOutputs() {
    std::vector<std::string> taken;
    taken.swap(failedLdOutputs);
    return taken;
}

void ChromPool::WriteLdData(const char* prefix, std::ostream& summary, Visualization::LocusReport& report,
                            float mafThreshold) {
    using Visualization::LdPlotter;
    const std::string base = prefix ? prefix : "";
    const std::string runName = Visualization::LdRunName(base, fastLD);
    const char* const N = runName.c_str();
    const std::string pageName = Visualization::LdPageName(runName);
    const std::string pageFile = Utility::ExtractFilename(pageName);

    // The page goes in place only once it is complete.
    Utility::SafeFile pageOut(pageName);
    if (!pageOut.IsOpen())
        pageOut.Commit();   // names the page and throws
    std::ostream& page = pageOut.Stream();
    page << "<HTML><HEADER><TITLE>Block Report for Generation " << generation << "</TITLE></HEADER>\n"
         << "<BODY>\n"
         << "<LINK REL='stylesheet' TYPE='text/css' HREF=\"" << Html(cssFilename) << "\">\n";

    const unsigned fixedAlleles = CalculateAlleleFrequencies(fastLD ? maxLDIndividuals : 0);
    std::vector<Locus> ldLoci;
    if (fastLD)
        ldLoci.assign(loci.begin(), loci.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min<std::size_t>(plotScanSize, loci.size())));
    else
        ldLoci = loci;
    std::unique_ptr<LdPlotter> plotter(new LdPlotter(mafThreshold, pool, ldLoci));
    if (summaryReportName.empty())
        InitSummaryReport(N);

    if (UseAltLD)
        plotter->CalculateLD2(N);
    else
        plotter->CalculateLD();
    if (!continueRunning) {
        plotter.reset();
        pageOut.Commit();
        return;
    }

    std::vector<BlockListNode*>* blocks = plotter->Init();
    {
        std::lock_guard<std::mutex> hold(reportLock);
        report.Init(ldLoci, blocks, pageFile.c_str(), label.c_str());
    }
    // The report sorted them by location.
    std::stable_sort(blocks->begin(), blocks->end(), BlockSizeEval());
    Progress();
    plotter->SetLabel(label.c_str());

    const std::string htmlLabel = Html(label);
    page << "<DIV class='image-frame'>\n\n<CENTER>\n<H1>Block Report For " << htmlLabel
         << (fastLD ? " - Sample Based" : "") << "</H1>\n";
    page << "\t<TABLE><CAPTION>Chromosome Details</CAPTION><TR><TH>Threshold</TH><TH>Pool Size</TH><TH>Total "
            "Number<BR>of Snps</TH><TH>Fixed Alleles</TH><TH>Block Count</TH></TR>\n"
         << "\t\t<TR class='invert'> <TD>" << mafThreshold << "</TD> <TD>" << pool.size() << "</TD> <TD>"
         << loci.size() << "</TD><TD>" << fixedAlleles << "</TD> <TD>" << blocks->size()
         << "</TD></TR>\n\t</TABLE>\n\n<DIV class='spacer'></DIV>\n";

    // This pool's table of the run's summary report.
    std::ostringstream table;
    table << "\t\t<TR><TD>\n\t\t<TABLE><CAPTION>" << htmlLabel << (fastLD ? " (Sample based LD) " : "")
          << "</CAPTION>\n"
          << "\t\t\t<TR               ><TD><B>SNP Count</B></TD><TD>" << loci.size() << "</TD></TR>\n"
          << "\t\t\t<TR class='invert'><TD><B>Fixed Alleles</B></TD><TD>" << fixedAlleles << "</TD></TR>\n"
          << "\t\t\t<TR               ><TD><B>Block Count</B></TD><TD>" << blocks->size()
          << "</TD></TR>\n\t\t</TABLE>\n"
          << "\t\t</TD>\n";

    // The whole chromosome. A plot that was not drawn (no pair, or a file
    // that could not be written) is not shown.
    auto wholeImage = [&](const std::string& plot, unsigned width) {
        page << "\t<img src='" << Link(plot) << "' width=" << std::min(width, reportWidth) << " onClick=\"window.open('"
             << Link(plot) << "');\"></img>\n";
    };
    auto thumbnail = [&](const std::string& plot) {
        table << "\t\t<TD><img src='" << Link(plot) << "' width=650  onClick=\"window.open('" << UrlText(pageFile)
              << "');\"></img></TD></TR>\n";
    };
    unsigned height = 0, width = 0;
    if (writeDPrimePlots) {
        Progress();
        const std::string plot = plotter->WriteLdDPrime(N, nullptr, height, width, 0, "sum");
        if (!plot.empty()) {
            wholeImage(plot, width);
            thumbnail(plot);
        }
    }
    if (writeRSquaredPlots) {
        Progress();
        const std::string plot = plotter->WriteLdRSquared(N, nullptr, height, width, 0, "sum");
        if (!plot.empty()) {
            wholeImage(plot, width);
            if (!writeDPrimePlots)
                thumbnail(plot);
        }
    }
    if (writeLdTextReport) {
        Progress();
        const std::string text = plotter->WriteLdReport(N, nullptr);
        if (!text.empty())
            page << "\t<P><A HREF='" << Link(text) << "' onClick=\"window.open('" << Link(text)
                 << "');\">LD Values</A>\n";
    }
    {
        std::lock_guard<std::mutex> hold(reportLock);
        summary << table.str();
    }

    // The locus file of this generation, beside the page.
    const std::string locusFile = Utility::ExtractBaseFilename(base) + ".loc";
    page << "\t<P><A HREF='" << UrlText(locusFile) << "' onClick=\"window.open('" << UrlText(locusFile)
         << "');\">Locus Report</A>\n"
         << "\t<P>" << Html(locusFile) << "\n";

    // The pool summary file: complete rows only, in place as each is added.
    std::ostringstream row;
    row << generation << "\t" << pool.size() << "\t" << fixedAlleles << "\t" << blocks->size() << "\t";
    if (!blocks->empty()) {
        row << blocks->front()->BlockCount() << "\t";
        Progress();
    }
    row << "\n";
    summaryReport += row.str();
    WriteSummaryReport();

    std::ostringstream details;
    if (!blocks->empty()) {
        BlockListNode* first = blocks->front();
        first->HtmlSummaryBegin(page);
        for (std::size_t i = 0; i < blocks->size() && continueRunning; ++i) {
            BlockListNode* block = (*blocks)[i];
            Progress();
            if (i < numberOfBlocksToReport) {
                const std::string P = Visualization::LdBlockName(runName, static_cast<unsigned>(i + 1));
                std::string dPrimeOverview, dPrimeDetail, rSquaredOverview, rSquaredDetail;
                unsigned lastWidth = 0;
                auto drawn = [&](const std::string& plot) {
                    if (!plot.empty())
                        lastWidth = width;
                    return plot;
                };
                if (writeDPrimePlots) {
                    dPrimeOverview = drawn(plotter->WriteLdDPrime(P.c_str(), block, height, width, highBufferSize, "-ovr"));
                    dPrimeDetail =
                        drawn(plotter->WriteLdDPrime(P.c_str(), block, height, width, detailsBufferSize, "-det"));
                }
                if (writeRSquaredPlots) {
                    rSquaredOverview =
                        drawn(plotter->WriteLdRSquared(P.c_str(), block, height, width, highBufferSize, "-ovr"));
                    rSquaredDetail =
                        drawn(plotter->WriteLdRSquared(P.c_str(), block, height, width, detailsBufferSize, "-det"));
                }
                const std::string anchor =
                    block->HtmlDetailed(details, lastWidth, dPrimeOverview.c_str(), rSquaredOverview.c_str(),
                                        dPrimeDetail.c_str(), rSquaredDetail.c_str());
                block->HtmlSummary(page, anchor.c_str());
            } else {
                block->HtmlSummary(page, nullptr);
            }
        }
        first->HtmlSummaryEnd(page);
    }
    page << details.str() << "</BODY></HTML>\n";
    std::cout << "\n" << std::flush;

    const std::vector<std::string>& failed = plotter->GetFailedOutputs();
    failedLdOutputs.insert(failedLdOutputs.end(), failed.begin(), failed.end());
    plotter.reset();
    pageOut.Commit();
}

} // namespace Simulation
