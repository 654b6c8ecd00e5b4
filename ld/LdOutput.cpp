// The outputs of an LD pass: records streamed into a writer, the D' and r²
// plots of the whole chromosome or of one block, and the text report.

#include "ld/LdPlotter.h"

#include "foundation/Fatal.h"
#include "ld/ImageParameters.h"
#include "ld/LdFileNames.h"
#include "ld/LdPngWriter.h"
#include "ld/LdTextReport.h"

#include <algorithm>
#include <climits>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace Simulation {
namespace Visualization {

namespace {

// A null C string becomes "", so names and captions can be built from optional arguments.
std::string Text(const char* text) { return text ? text : ""; }

// Layout sizes are int; a count above INT_MAX is held at INT_MAX rather than wrapping to a
// negative value.
int ClampToInt(unsigned long value) { return static_cast<int>(std::min<unsigned long>(value, INT_MAX)); }

} // namespace

std::string LdPlotter::PlotCaption(const std::string& label, const BlockListNode* block, bool rSquared) {
    std::string caption = label;
    if (block)
        caption += "(" + block->GetLabel() + ")";
    // For example, label "chr1", a block labelled "B3" and r² give "chr1(B3): R^2".
    return caption + (rSquared ? ": R^2" : ": D'");
}

void LdPlotter::PlotRange(unsigned blockFirst, unsigned blockLast, unsigned buffer, std::size_t lociCount,
                          unsigned& first, unsigned& last) {
    // The block is widened by buffer loci on each side and held within 0..lociCount-1. The upper
    // sum is done in 64 bits so it cannot wrap. For example, block 10..20 with buffer 15 and 25
    // loci gives first 0 and last 24.
    first = buffer < blockFirst ? blockFirst - buffer : 0;
    const unsigned long long widened = static_cast<unsigned long long>(blockLast) + buffer;
    const unsigned long long top = lociCount > 0 ? lociCount - 1 : 0;
    last = static_cast<unsigned>(std::min(widened, top));
}

void LdPlotter::CheckOrder(unsigned long first, unsigned long last) const {
    // Empty ranges, single-locus ranges and ranges reaching past the loci are not checked.
    if (last <= first || last >= loci.size())
        return;
    // Only the first locus and the one before last are compared. If they are out of order, every
    // locus is printed with its label and location, and the run aborts.
    if (loci[first].GetLocation() <= loci[last - 1].GetLocation())
        return;
    std::ostringstream text;
    text << "We have a problem\n";
    for (std::size_t k = 0; k < loci.size(); ++k)
        text << "\t" << k << "\t" << std::setw(20) << loci[k].GetLabel() << std::setw(10) << loci[k].GetLocation()
             << "\n";
    Utility::Abort(text.str());
}

std::string LdPlotter::WriteLdData(const char* name, unsigned first, unsigned last, LdWriter* writer, unsigned) {
    if (!writer)
        return std::string();
    // The writer is opened before the records are computed, so its file name is returned even when
    // no record follows.
    const std::string result = writer->Open(name, loci, first, last);
    // The records are computed on first use by CalculateLD.
    if (!ldRecords)
        CalculateLD();
    if (loci.empty() || !ldRecords || !firstRecordOfLocus)
        return result;
    last = std::min<unsigned>(last, static_cast<unsigned>(loci.size() - 1));
    if (first > last)
        return result;
    const std::size_t start = firstRecordOfLocus[first];
    // Records past the last one written (an interrupted pass) are never read.
    const std::size_t end = std::min<std::size_t>(firstRecordOfLocus[last], recordCount);
    if (end <= start)
        return result;

    const Locus* current = nullptr;
    unsigned row = first;
    unsigned long column = 0;
    for (std::size_t k = start; k < end; ++k) {
        const LdRecord& record = ldRecords[k];
        // A record without both loci is a marker, and only a marker flagged sentinel yields a
        // header row without a locus.
        if (!record.locusA || !record.locusB) {
            if (record.sentinel)
                writer->WriteHeader(row++, nullptr);
            continue;
        }
        if (record.locusA != current) {
            // A new locusA starts a header row. Once row has been incremented, column is the index
            // of the row's first partner, one past the header's index, and each further pair adds
            // one.
            current = record.locusA;
            writer->WriteHeader(row++, record.locusA);
            column = row;
        } else {
            ++column;
        }
        // Partners beyond last are dropped, so a range that ends inside a row's window is cut at
        // its right edge.
        if (column <= last) {
            float dPrime = record.dPrime, lod = record.lod, rSquared = record.rSquared;
            writer->Write(*record.locusB, dPrime, lod, rSquared);
        }
    }
    return result;
}

std::string LdPlotter::WriteLdData(const char* name, BlockListNode* block, LdWriter* writer, unsigned extra) {
    const std::size_t n = loci.size();
    if (n == 0)
        return std::string();
    // Without a block the whole chromosome is written; a block's last index is held within the
    // loci.
    unsigned first = 0, last = static_cast<unsigned>(n - 1);
    if (block) {
        first = block->GetFirstIndex();
        last = std::min<unsigned>(block->GetLastIndex(), static_cast<unsigned>(n - 1));
    }
    unsigned long rows = 0, columns = 0;
    CountRC(first, last, rows, columns);
    // An empty range neither opens the writer nor writes anything.
    if (rows == 0 || columns == 0)
        return std::string();
    CheckOrder(first, last);
    return WriteLdData(name, first, last, writer, extra);
}

void LdPlotter::FindBlockDensities() {
    minBlockDensity = UINT_MAX;
    maxBlockDensity = 0;
    for (const BlockListNode* node : blocks.Completed()) {
        const unsigned density = node->GetBlockDensity();
        minBlockDensity = std::min(minBlockDensity, density);
        maxBlockDensity = std::max(maxBlockDensity, density);
    }
}

std::string LdPlotter::WritePlot(bool rSquared, const char* name, BlockListNode* block, unsigned& height,
                                 unsigned& width, unsigned buffer, const char* suffix) {
    height = width = 0;
    // For example, name "pop.3.chr1.ld", suffix "sum" and r² give "pop.3.chr1.ldsum-rs".
    const std::string plotName = LdPlotStem(Text(name), Text(suffix), rSquared);

    // The range: all loci, or the block widened by the buffer.
    const std::size_t n = loci.size();
    unsigned first = 0, last = 0;
    unsigned long rows = 0, columns = 0;
    if (n > 0) {
        if (block)
            PlotRange(block->GetFirstIndex(), block->GetLastIndex(), buffer, n, first, last);
        else
            last = static_cast<unsigned>(n - 1);
        if (first <= last)
            CountRC(first, last, rows, columns);
    }
    if (rows == 0 || columns == 0) {
        // Nothing to draw (no locus qualified): this plot is skipped and the
        // run goes on.
        std::cout << std::string("Unable to write an empty png!\n") << std::flush;
        return std::string();
    }
    CheckOrder(first, last);

    ImageParameters* layout = new ImageParameters();
    // The column count is passed as the locus count and the row count as the triangle depth.
    layout->Init(ClampToInt(columns), ClampToInt(rows));
    std::unique_ptr<LdPrimePngWriter> writer(
        rSquared ? new LdRSquaredPngWriter(layout, loci[first].GetLocation(), loci[last].GetLocation())
                 : new LdPrimePngWriter(layout, loci[first].GetLocation(), loci[last].GetLocation()));
    // For r² the density range is set before the records are written. For D' it is set after them,
    // and the D' plot also makes the valid blocks the ranked list that later r² plots reuse.
    if (rSquared) {
        FindBlockDensities();
        writer->SetBlockDensity(minBlockDensity, maxBlockDensity);
    }

    writer->SetLabel(PlotCaption(label, block, rSquared).c_str());
    height = static_cast<unsigned>(std::max(0, layout->height));
    width = static_cast<unsigned>(std::max(0, layout->width));

    std::string result = WriteLdData(plotName.c_str(), first, last, writer.get(), static_cast<unsigned>(layout->halfBlock));

    if (!rSquared) {
        FindBlockDensities();
        writer->SetBlockDensity(minBlockDensity, maxBlockDensity);
        rankedBlocks = &blocks.validBlocks;
    } else if (!rankedBlocks) {
        rankedBlocks = &blocks.validBlocks;   // no Init yet: the valid blocks as found
    }
    // Every ranked block is added with 1, and the plotted block, when one is given, with 3 after
    // them.
    for (BlockListNode* ranked : *rankedBlocks)
        writer->AddBlock(ranked, 1);
    if (block)
        writer->AddBlock(block, 3);

    writer->Close();
    // A plot that was not written is recorded in failedOutputs under its file name, and "" is
    // returned.
    if (!writer->Written()) {
        failedOutputs.push_back(result);
        result.clear();
    }
    return result;
}

std::string LdPlotter::WriteLdDPrime(const char* name, BlockListNode* block, unsigned& height, unsigned& width,
                                     unsigned buffer, const char* suffix) {
    return WritePlot(false, name, block, height, width, buffer, suffix);
}

std::string LdPlotter::WriteLdRSquared(const char* name, BlockListNode* block, unsigned& height, unsigned& width,
                                       unsigned buffer, const char* suffix) {
    return WritePlot(true, name, block, height, width, buffer, suffix);
}

std::string LdPlotter::WriteLdReport(const char* name, BlockListNode* block) {
    LdTextReport report;
    std::string result = WriteLdData(name, block, &report, 0);
    report.Close();
    if (!report.Good()) {
        // A report that failed is recorded under name + ".ld", and "" is returned.
        failedOutputs.push_back(Text(name) + ".ld");
        result.clear();
    }
    return result;
}

} // namespace Visualization
} // namespace Simulation
