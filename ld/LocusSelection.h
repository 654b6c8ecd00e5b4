#ifndef CORVANTA_LD_LOCUSSELECTION_H
#define CORVANTA_LD_LOCUSSELECTION_H

#include "foundation/RBTree.h"
#include "genome/Locus.h"
#include "ld/BlockList.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Simulation {
namespace Visualization {

// A wanted value inside an allowed interval [min, max]. The two bounds are
// also kept as doubles, taken when the range is made, for the closeness
// formula.
template <class T>
struct LinearRange {
    LinearRange(T target = T(), T min = T(), T max = T())
        : target(target), min(min), max(max), upperBound(static_cast<double>(max)),
          lowerBound(static_cast<double>(min)) {}

    // 1 at the target, falling linearly to 0 at either bound; 0 outside
    // [min, max]. Computed in double, returned as float.
    float Closeness(T value) const {
        if (value == target)
            return 1.0f;
        if (value < min || value > max)
            return 0.0f;
        if (value < target)
            return static_cast<float>((static_cast<double>(value) - lowerBound) /
                                      (static_cast<double>(target) - lowerBound));
        return static_cast<float>((upperBound - static_cast<double>(value)) /
                                  (upperBound - static_cast<double>(target)));
    }

    T target;
    T min;
    T max;
    double upperBound;
    double lowerBound;
};

// A stretch between two items, both included.
template <class T>
struct SimpleRange {
    SimpleRange(const T& first, const T& last) : first(first), last(last) {}
    T first;
    T last;
};

// One locus offered to one selection: a copy of the locus, where its pool's
// block report is, the pool's label, and copies of the blocks that hold the
// locus (in ascending order of their first location), owned by the entry.
struct LocusReportEntry {
    LocusReportEntry(const Locus& locus, const std::string& blockReportName, const std::string& chromLabel)
        : score(0.0f), locus(locus), blockReportName(blockReportName), chromLabel(chromLabel) {}
    LocusReportEntry(const LocusReportEntry&) = delete;
    LocusReportEntry& operator=(const LocusReportEntry&) = delete;

    // One row of the matching-loci table; the flag does not change it. The
    // row and the cell of its block table are left open.
    void WriteHtmlReport(std::ostream& os, bool flag) const;
    // The header row of the matching-loci table.
    static void WriteHtmlHeader(std::ostream& os);
    void WriteToText(std::ostream& os) const;

    float score;
    Locus locus;
    std::string blockReportName;
    std::string chromLabel;
    std::vector<std::unique_ptr<BlockListNode> > associatedBlocks;
};

// A named set of criteria for choosing loci out of the LD results of the
// pools: a wanted minor-allele frequency, a wanted haplotype-block size, and
// optional regions. Each LD pass scores the loci offered to it and keeps
// those scoring above 0, ordered by score.
//
// Copying a selection copies its criteria and regions but none of its
// results: an entry has exactly one owner.
class LocusSelection {
public:
    typedef Utility::RBTree<float, LocusReportEntry*, Utility::rbLT<float> > Results;

    // Weights of the two scores; no keyword changes them.
    static inline float mafWeight = 100.0f;
    static inline float blockSizeWeight = 50.0f;
    // Entries listed per selection in the reports (MAX_LOCI_PER_CHROM_REPORTED).
    static inline unsigned maxReportedEntries = 150;

    // MAF 0.2 in [0.15, 0.25], block size 3 in [2, 5], no regions.
    LocusSelection();
    LocusSelection(const LocusSelection& other);
    LocusSelection& operator=(const LocusSelection& other);
    ~LocusSelection();

    void SetLabel(const char* text) { label = text ? text : ""; }
    void SetDescription(const char* text) { description = text ? text : ""; }
    const std::string& GetLabel() const { return label; }
    const std::string& GetDescription() const { return description; }
    void SetMAFRange(const LinearRange<float>& range) { mafRange = range; }
    void SetBlockSizeRange(const LinearRange<unsigned int>& range) { blockSizeRange = range; }
    const LinearRange<float>& GetMAFRange() const { return mafRange; }
    const LinearRange<unsigned int>& GetBlockSizeRange() const { return blockSizeRange; }

    // Regions. A region covers the loci of its loci's chromosome whose
    // location lies from the first locus's to the last locus's.
    bool AddRange(const Locus& first, const Locus& last);
    // Replaces region `index`; false (and nothing changed) when there is no
    // such region.
    bool SetRange(int index, const Locus& first, const Locus& last);
    // Removes region `index` when there is one; always true.
    bool RemoveRange(unsigned long index);
    // Appends copies of the other selection's regions after this one's.
    void ExtractRanges(const LocusSelection& other);
    const std::vector<SimpleRange<Locus> >& GetRanges() const { return ranges; }

    // True when the selection has no region or one of its regions holds the
    // locus.
    bool EvaluateRange(const Locus& locus) const;
    // The frequency part of a locus's score: 0 or less means any entry for
    // the locus would be rejected.
    float ScoreFrequency(const Locus& locus) const;
    // Scores the entry (its locus and blocks filled in) and stores the score
    // in it; an entry scoring above 0 joins the results, which then own it.
    // Returns the score.
    float Evaluate(LocusReportEntry* entry);
    // Deletes every entry of the results.
    void Reset();
    const Results& GetResults() const { return results; }
    // Moves every entry of the other selection's results into this one's, in
    // the other's order, as if they had been evaluated here after this
    // one's own. The other selection is left without results.
    void TakeResults(LocusSelection& other);

    // label, MAF target, min, max, block-size target, min, max and
    // description, joined by the separator.
    std::string GetConfiguration(const char* separator) const;
    std::string GetDescMAF() const;
    std::string GetDescBlockSize() const;
    std::string GetDescRanges() const;

    // The selection's section of the locus report page, its texts escaped.
    void WriteHtmlReport(std::ostream& os) const;
    void WriteToText(std::ostream& os) const;

private:
    LinearRange<float> mafRange;
    LinearRange<unsigned int> blockSizeRange;
    std::vector<SimpleRange<Locus> > ranges;
    Results results;
    std::string label;
    std::string description;
};

// The locus report of a run: the user's selections (in ascending label
// order), filled by every pool's LD step of an overview-LD pass and written
// once after the pass into the locus report page.
class LocusReport {
public:
    LocusReport() = default;
    // A copy holds the same selections without results.
    LocusReport(const LocusReport& other) = default;
    LocusReport& operator=(const LocusReport& other) = default;

    // Offers one pool's LD loci (in pool order) to every selection, with the
    // valid blocks of its pass, which are sorted here in place by first
    // location. `blockReportName` is the file name, without directory, of the
    // pool's block report page. Callers serialise calls on one report.
    void Init(std::vector<Locus>& loci, std::vector<BlockListNode*>* blocks, const char* blockReportName,
              const char* chromLabel);
    // Every selection forgets its results.
    void Reset();
    // Moves the results of a report with the same selections (a copy of this
    // one) into this one, as if its Init calls had come after this one's.
    void TakeResults(LocusReport& other);
    // The style-sheet link, the opening of the image frame and every
    // selection's section; closes neither element.
    void WriteHtmlReport(std::ostream& os) const;

    std::vector<LocusSelection>& GetSelections() { return selections; }
    const std::vector<LocusSelection>& GetSelections() const { return selections; }
    void AddSelection(const LocusSelection& selection) { selections.push_back(selection); }

private:
    std::vector<LocusSelection> selections;
};

} // namespace Visualization
} // namespace Simulation

#endif
