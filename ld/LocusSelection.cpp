// Locus selections: their criteria and regions, the scoring of the loci an
// LD pass offers them, and the locus report that writes their best loci.

#include "ld/LocusSelection.h"

#include "foundation/FileHelpers.h"
#include "genome/ChromPool.h"
#include "ld/HtmlText.h"

#include <algorithm>
#include <sstream>

namespace Simulation {
namespace Visualization {

namespace {

std::string Html(const std::string& text) { return Utility::EscapeHtml(text); }

} // namespace

// ------------------------------------------------------------- entries

void LocusReportEntry::WriteHtmlHeader(std::ostream& os) {
    os << "\t<TR><TH>Locus</TH><TH>Score</TH><TH>Freq (Allele 1)</TH><TH>Freq (Allele 2)</TH><TH>Chromosome</TH>"
          "<TH>Associated Blocks</TH></TR>\n";
}

// The row, its cell of blocks and that cell's table are opened here; the closing written at the
// end closes the inner row and table only.
void LocusReportEntry::WriteHtmlReport(std::ostream& os, bool) const {
    const float f1 = locus.Freq1(), f2 = locus.Freq2();
    // Both openings are 19 characters long; the class 'invert' marks rows whose allele 2 is more
    // frequent than allele 1.
    os << (f2 > f1 ? "\t<TR class='invert'>" : "\t<TR               >");
    // Chromosome and locus IDs are shown 1-based, so chromosome ID 0 and locus ID 4 print as
    // (1:5).
    os << "<TD>" << Html(locus.GetLabel()) << " (" << locus.GetChromID() + 1 << ":" << locus.GetID() + 1
       << ")</TD><TD>" << score << "</TD>";
    os << "<TD>" << f1 << "</TD>"
       << "<TD>" << f2 << "</TD>"
       << "<TD>" << Html(chromLabel) << "</TD>";
    os << "<TD><TABLE><TR>";
    // Each block gets one linked row: the block's anchor in the pool's block report page, with the
    // block's size.
    for (const std::unique_ptr<BlockListNode>& block : associatedBlocks) {
        const std::string name = block->GetLabel();
        os << "<TR><TD><A HREF='" << UrlText(blockReportName) << "#" << UrlText(name) << "'>" << Html(name) << " ("
           << block->GetBlockSize() << ")</A></TD></TR>\n";
    }
    os << "\t</TR></TABLE>\n";
}

void LocusReportEntry::WriteToText(std::ostream& os) const {
    // Space-separated fields: the label, the score, the label again, the minor-allele frequency
    // and the pool label, then one item per block.
    os << locus.GetLabel() << " " << score << " " << locus.GetLabel() << " " << locus.GetMinAlleleFreq() << " "
       << chromLabel << " ";
    for (const std::unique_ptr<BlockListNode>& block : associatedBlocks)
        os << blockReportName << " (" << block->GetLabel() << ", " << block->GetBlockSize() << ") ";
    os << "\n";
}

// ---------------------------------------------------------- selections

LocusSelection::LocusSelection() : mafRange(0.2f, 0.15f, 0.25f), blockSizeRange(3, 2, 5) {}

// The copy's results start empty, because two selections sharing the entry pointers would both
// delete them in Reset.
LocusSelection::LocusSelection(const LocusSelection& other)
    : mafRange(other.mafRange), blockSizeRange(other.blockSizeRange), ranges(other.ranges), label(other.label),
      description(other.description) {}

LocusSelection& LocusSelection::operator=(const LocusSelection& other) {
    if (this != &other) {
        // This selection's own entries are deleted first, because the other's results are not
        // taken over.
        Reset();
        mafRange = other.mafRange;
        blockSizeRange = other.blockSizeRange;
        ranges = other.ranges;
        label = other.label;
        description = other.description;
    }
    return *this;
}

LocusSelection::~LocusSelection() { Reset(); }

bool LocusSelection::AddRange(const Locus& first, const Locus& last) {
    ranges.emplace_back(first, last);
    return true;
}

bool LocusSelection::SetRange(int index, const Locus& first, const Locus& last) {
    if (index < 0 || static_cast<std::size_t>(index) >= ranges.size())
        return false;
    ranges[static_cast<std::size_t>(index)] = SimpleRange<Locus>(first, last);
    return true;
}

bool LocusSelection::RemoveRange(unsigned long index) {
    if (index < ranges.size())
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void LocusSelection::ExtractRanges(const LocusSelection& other) {
    // Inserting a vector's own elements into itself could read through iterators that its growth
    // invalidates, so a copy is taken first.
    const std::vector<SimpleRange<Locus> > copies(other.ranges);   // other may be this selection
    ranges.insert(ranges.end(), copies.begin(), copies.end());
}

bool LocusSelection::EvaluateRange(const Locus& locus) const {
    if (ranges.empty())
        return true;
    const unsigned location = locus.GetLocation();
    for (const SimpleRange<Locus>& range : ranges) {
        // Locations of different chromosomes are not comparable: a region
        // holds loci of its own chromosome only.
        if (locus.GetChromID() != range.first.GetChromID() || locus.GetChromID() != range.last.GetChromID())
            continue;
        // Both ends are inclusive. With a region from location 100 to 500 on chromosome 0, loci
        // there at 100, 300 and 500 match, but one at 300 on chromosome 1 does not. A region whose
        // first location exceeds its last holds nothing.
        if (location >= range.first.GetLocation() && location <= range.last.GetLocation())
            return true;
    }
    return false;
}

float LocusSelection::ScoreFrequency(const Locus& locus) const {
    // With the default MAF range 0.2 in [0.15, 0.25], a MAF of 0.175 scores (0.175 - 0.15) / (0.2
    // - 0.15) = 0.5, which times 100 gives 50. A MAF of 0.3 scores 0.
    return mafRange.Closeness(locus.GetMinAlleleFreq()) * mafWeight;
}

float LocusSelection::Evaluate(LocusReportEntry* entry) {
    entry->score = ScoreFrequency(entry->locus);
    // A locus that fails on frequency is not inserted, so the caller keeps ownership of the entry.
    if (entry->score <= 0.0f)
        return entry->score;
    float best = 0.0f;
    // Only the best block counts. With the default size range 3 in [2, 5], blocks of sizes 2 and 4
    // give 0 and 0.5 * 50 = 25, so best is 25, and a MAF score of 50 makes 75.
    for (const std::unique_ptr<BlockListNode>& block : entry->associatedBlocks)
        best = std::max(best, blockSizeRange.Closeness(block->GetBlockSize()) * blockSizeWeight);
    if (best > 0.0f) {
        // With a maximum block size of 0, a positive block score is not added and the frequency
        // score stands alone.
        if (blockSizeRange.max > 0)
            entry->score += best;
    } else if (blockSizeRange.min == 0 && entry->associatedBlocks.empty()) {
        // A locus outside every block matches fully when size 0 is allowed.
        entry->score += blockSizeWeight;
    } else {
        // The locus is rejected whatever its frequency when every block scores 0, or when it has
        // no blocks and size 0 is not allowed.
        entry->score = 0.0f;
    }
    if (entry->score <= 0.0f)
        return entry->score;
    results.Insert(entry->score, entry);
    return entry->score;
}

void LocusSelection::Reset() {
    // The entries are owned here, so each is deleted while its node still points at it, and then
    // the tree is emptied.
    for (Results::Node* n = results.GetFirst(); n; n = n->GetNext())
        delete n->GetValue();
    results.Clear();
}

void LocusSelection::TakeResults(LocusSelection& other) {
    // Taking its own results would insert each node into the tree being walked and then clear that
    // tree.
    if (&other == this)
        return;
    for (Results::Node* n = other.results.GetFirst(); n; n = n->GetNext())
        results.Insert(n->GetKey(), n->GetValue());
    // The tree is cleared without deleting, because the entries are reachable from this tree now
    // and deleting them would leave it dangling.
    other.results.Clear();   // the entries belong to this selection now
}

std::string LocusSelection::GetConfiguration(const char* separator) const {
    // A null separator joins with nothing. With "," and the defaults, label S gives
    // S,0.2,0.15,0.25,3,2,5, followed by the description.
    const std::string s = separator ? separator : "";
    std::ostringstream text;
    text << label << s << mafRange.target << s << mafRange.min << s << mafRange.max << s << blockSizeRange.target << s
         << blockSizeRange.min << s << blockSizeRange.max << s << description;
    return text.str();
}

std::string LocusSelection::GetDescMAF() const {
    std::ostringstream text;
    text << mafRange.target << " : " << mafRange.min << " - " << mafRange.max;
    return text.str();
}

std::string LocusSelection::GetDescBlockSize() const {
    std::ostringstream text;
    text << blockSizeRange.target << " : " << blockSizeRange.min << " - " << blockSizeRange.max;
    return text.str();
}

std::string LocusSelection::GetDescRanges() const {
    if (ranges.empty())
        return "no constraints";
    std::string text;
    for (const SimpleRange<Locus>& range : ranges)
        text += range.first.GetLabel() + ".." + range.last.GetLabel() + " ";
    return text;
}

void LocusSelection::WriteHtmlReport(std::ostream& os) const {
    os << "<H2>Locus Selection: " << Html(label) << "</H2>\n" << Html(description) << "\n<P>";
    os << "\n\t<P><TABLE><CAPTION>Locus Search Results</CAPTION>";
    os << "<TR><TH colspan='3'>Minor Allele<P>Frequency</TH><TH colspan='3'>Block Size</TH><TH>Region </TH></TR>\n";
    os << "<TR><TH>Target</TH><TH>Min</TH><TH>Max</TH><TH>Target</TH><TH>Min</TH><TH>Max</TH><TH>Constraints</TH>"
          "</TR>\n";
    os << "<TR name='Locus Search Results'><TD>" << mafRange.target << "</TD><TD>" << mafRange.min << "</TD><TD>"
       << mafRange.max << "</TD>";
    os << "<TD>" << blockSizeRange.target << "</TD><TD>" << blockSizeRange.min << "</TD><TD>" << blockSizeRange.max
       << "</TD>\n";
    os << "<TD><TABLE>";
    if (ranges.empty())
        os << "<TR><TD>no constraints</TD></TR>\n";
    for (const SimpleRange<Locus>& range : ranges)
        os << "<TR><TD>" << Html(range.first.GetLabel()) << " - " << Html(range.last.GetLabel()) << "</TD></TR>";
    os << "</TABLE></TD>\n</TABLE>\n<DIV class='spacer'></DIV>\n";
    // Without results, the matching-loci table and its header are left out.
    if (results.Empty()) {
        os << "---- none found\n"
           << "<DIV class='spacer'></DIV><DIV class='spacer'></DIV>\n";
        return;
    }
    // The caption counts every result, though at most maxReportedEntries rows follow.
    os << "<TABLE name='" << Html(label) << "'><CAPTION>Matching Loci (" << results.GetCount() << ")</CAPTION>\n";
    unsigned written = 0;
    bool flag = false;
    // The walk goes from the last node backwards and stops after maxReportedEntries (150 by
    // default), so of 200 results only 150 rows are written. The header goes before the first row
    // only.
    for (Results::Node* n = results.GetLast(); n && written < maxReportedEntries; n = n->GetPrev(), ++written) {
        if (written == 0)
            LocusReportEntry::WriteHtmlHeader(os);
        n->GetValue()->WriteHtmlReport(os, flag);
        flag = !flag;
    }
    os << "</TABLE>\n"
       << "<DIV class='spacer'></DIV><DIV class='spacer'></DIV>\n";
}

void LocusSelection::WriteToText(std::ostream& os) const {
    os << "Locus Selection: " << label << "\n" << description << "\n";
    os << "Target Freq, Min Freq, Max Freq, Target Bl Size, Min, Max Bl Size, Region Constraints\n";
    os << mafRange.target << ", " << mafRange.min << ", " << mafRange.max << "," << blockSizeRange.target << ", "
       << blockSizeRange.min << ", " << blockSizeRange.max << ", ";
    if (ranges.empty())
        os << "no constraints";
    for (const SimpleRange<Locus>& range : ranges)
        os << "\t" << range.first.GetLabel() << " - " << range.last.GetLabel();
    os << "\n";
    if (results.Empty()) {
        os << "---- none found\n";
        return;
    }
    os << "Matching Loci\n";
    unsigned written = 0;
    for (Results::Node* n = results.GetLast(); n && written < maxReportedEntries; n = n->GetPrev(), ++written)
        n->GetValue()->WriteToText(os);
    os << "\n";
}

// --------------------------------------------------------------- report

void LocusReport::Init(std::vector<Locus>& loci, std::vector<BlockListNode*>* blocks, const char* blockReportName,
                       const char* chromLabel) {
    const std::string reportName = blockReportName ? blockReportName : "";
    const std::string chrom = chromLabel ? chromLabel : "";
    std::vector<BlockListNode*> none;
    // Without a block list, the loci are scored against an empty one, so every entry has no
    // blocks.
    std::vector<BlockListNode*>& sorted = blocks ? *blocks : none;
    // The caller's vector is sorted in place. The stable sort keeps blocks with equal first
    // locations in their given order, and the order lets the scan below stop early.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BlockListNode* a, const BlockListNode* b) {
        return a->GetFirstLocation() < b->GetFirstLocation();
    });
    for (const Locus& locus : loci) {
        const unsigned location = locus.GetLocation();
        for (LocusSelection& selection : selections) {
            if (!selection.EvaluateRange(locus))
                continue;
            // Its frequency alone rejects the locus: no entry, no block copies.
            if (selection.ScoreFrequency(locus) <= 0.0f)
                continue;
            // Each passing selection gets a new entry, so one locus can sit in the results of
            // several selections, each with its own block copies.
            std::unique_ptr<LocusReportEntry> entry(new LocusReportEntry(locus, reportName, chrom));
            for (const BlockListNode* block : sorted) {
                // Because the blocks are sorted by first location, no later block can start at or
                // before this locus. For a locus at 150 and blocks 100-200, 120-140 and 160-300,
                // the first is kept, the second is skipped, and the scan stops at the third.
                if (block->GetFirstLocation() > location)
                    break;
                if (block->GetLastLocation() >= location)
                    entry->associatedBlocks.push_back(block->Clone());
            }
            // Evaluate inserts only entries that score above 0. A rejected entry is deleted with
            // its block copies when the unique_ptr goes out of scope.
            if (selection.Evaluate(entry.get()) > 0.0f)
                entry.release();   // the selection owns it now
        }
    }
}

void LocusReport::Reset() {
    for (LocusSelection& selection : selections)
        selection.Reset();
}

void LocusReport::TakeResults(LocusReport& other) {
    // Selections are paired by index; those beyond the shorter list are left untouched.
    const std::size_t n = std::min(selections.size(), other.selections.size());
    for (std::size_t i = 0; i < n; ++i)
        selections[i].TakeResults(other.selections[i]);
}

void LocusReport::WriteHtmlReport(std::ostream& os) const {
    os << "<LINK REL='stylesheet' TYPE='text/css' HREF=\"" << Html(ChromPool::cssFilename) << "\">\n"
       << "<DIV class='image-frame'>\n";
    for (const LocusSelection& selection : selections)
        selection.WriteHtmlReport(os);
}

} // namespace Visualization
} // namespace Simulation
