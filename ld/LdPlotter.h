#ifndef CORVANTA_LD_LDPLOTTER_H
#define CORVANTA_LD_LDPLOTTER_H

#include "genome/Chromosome.h"
#include "genome/Locus.h"
#include "ld/BlockList.h"
#include "ld/HaplotypeMatrix.h"
#include "ld/LargeArray.h"
#include "ld/LdLinePlot.h"
#include "ld/Probabilities.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Simulation {
namespace Visualization {

struct LdValues;

class LdPlotter;
class LdWriter;

// One computed pair of an LD pass, or a marker (an empty row or the end).
struct LdRecord {
    Locus* locusA = nullptr;   // the row's locus; null in a marker
    Locus* locusB = nullptr;   // the partner; null in a marker
    float dPrime = 0.0f;
    float lod = 0.0f;
    float rSquared = 0.0f;
    bool sentinel = true;
};

// The share of one row's haplotype count handed to one counting thread.
struct FrequencyCountJob {
    unsigned locusIndex;
    unsigned firstPartner;
    unsigned lastPartner;
    std::unique_ptr<Probabilities[]> probabilities;   // the thread's table
    const LdPlotter* plotter;
    unsigned firstChromosome;
    unsigned chromosomeCount;
};

// Orders loci by ascending location.
struct SortByLocation {
    bool operator()(const Locus& a, const Locus& b) const { return a.GetLocation() < b.GetLocation(); }
};

// Pairwise LD over one pool's chromosomes: haplotype counting, the LD pass
// (D', LOD and r² of every pair within maxSnpDistance) and the haplotype
// blocks found from it.
//
// Loci are addressed by their index in the plotter's own location-sorted
// locus vector; only reading alleles uses a locus's id (its bit position in
// the chromosomes).
class LdPlotter {
public:
    // Two loci form a pair only while the later one lies less than this many
    // base pairs after the earlier one (MAX_SNP_DISTANCE).
    static inline unsigned maxSnpDistance = 500000;

    // Copies the chromosomes that counting uses (with ChromPool::fastLD the
    // first ChromPool::maxLDIndividuals, else all) and the loci whose
    // minor-allele frequency is strictly above the threshold, sorted by
    // location, and lays the counted chromosomes out as one bit vector per
    // locus for the pass.
    LdPlotter(float mafThreshold, std::vector<Chromosome>& chromosomes, std::vector<Locus>& loci);
    ~LdPlotter();
    LdPlotter(const LdPlotter&) = delete;
    LdPlotter& operator=(const LdPlotter&) = delete;

    void SetLabel(const char* text);
    const std::string& GetLabel() const { return label; }

    // Ranks the valid blocks of the last pass by size (largest first) and
    // returns them; the vector and its blocks live as long as the plotter.
    std::vector<BlockListNode*>* Init();

    // Sizes the pair table of the index range [first, last]: columns is the
    // number of loci, rows the widest distance window (the locus included).
    void CountRC(unsigned long first, unsigned long last, unsigned long& rows, unsigned long& columns) const;
    void CountRC(unsigned long& rows, unsigned long& columns) const;

    // Per-chromosome counting (the reference form).
    // The pair at allele bits idI and idJ (ids, not indices) into p.
    void CountFrequencies(unsigned idI, unsigned idJ, Probabilities& p) const;
    // Row i against partners firstPartner .. lastPartner over all counted
    // chromosomes, into a new table (none for the last row).
    void CountFrequencies(unsigned i, unsigned firstPartner, unsigned lastPartner,
                          std::unique_ptr<Probabilities[]>& p) const;
    // The same over one slice of the chromosomes: one thread's work.
    void CountFrequencies(unsigned i, unsigned firstPartner, unsigned lastPartner, std::unique_ptr<Probabilities[]>& p,
                          unsigned firstChromosome, unsigned chromosomeCount) const;
    // Thread start routine: counts a FrequencyCountJob's slice into the job.
    static void* CountFrequencies(void* job);
    // Row i against partners firstPartner .. lastPartner, the chromosomes
    // split over `threads` threads (the caller included; 0 counts as 1).
    // Null when there is no partner.
    std::unique_ptr<Probabilities[]> ThreadedFrequencyCount(unsigned i, unsigned firstPartner, unsigned lastPartner,
                                                            unsigned threads) const;

    // The LD pass in use: counts bit-parallel on PoolManager::threadsPerChrom
    // threads, fills the records and the block list, validates the blocks
    // and prints its timing line. Stops between rows once
    // ChromPool::continueRunning is false.
    void CalculateLD2(const char* name);
    // The older pass: pair by pair on the calling thread, no empty-row
    // markers and no truncation of blocks at the distance limit.
    void CalculateLD();

    // ---- Outputs of a pass: plots and text report.

    // Streams the pairs of rows first .. last - 1 whose partners do not lie
    // beyond last into the writer, opening it first (and running
    // CalculateLD when no pass has run). Returns the name the writer's Open
    // returned. `extra` is not used.
    std::string WriteLdData(const char* name, unsigned first, unsigned last, LdWriter* writer, unsigned extra);
    // The same over the block's index range, or over all loci when block is
    // null; an empty string, and nothing written, when the range is empty.
    std::string WriteLdData(const char* name, BlockListNode* block, LdWriter* writer, unsigned extra);
    // The D' (r²) plot "<name><suffix>-dp.png" ("-rs.png") of all loci (block
    // null) or of the block widened by `buffer` loci on each side, with the
    // valid blocks outlined (the plot's own block thicker). Sets height and
    // width to the image's size. Returns the image's file name; an empty
    // name when there is no locus to plot ("Unable to write an empty png!"
    // on standard output) or when the file could not be written (then
    // reported by name and kept in GetFailedOutputs).
    std::string WriteLdDPrime(const char* name, BlockListNode* block, unsigned& height, unsigned& width,
                              unsigned buffer, const char* suffix);
    std::string WriteLdRSquared(const char* name, BlockListNode* block, unsigned& height, unsigned& width,
                                unsigned buffer, const char* suffix);
    // The LD text report "<name>.ld" and "<name>.maf" of the block, or of all
    // loci when block is null. Returns the ".ld" name; an empty name when the
    // range is empty or a file could not be written (reported by name and
    // kept in GetFailedOutputs).
    std::string WriteLdReport(const char* name, BlockListNode* block);

    // The caption of a plot: the label, the block's label in brackets for a
    // block's plot, then ": D'" or ": R^2".
    static std::string PlotCaption(const std::string& label, const BlockListNode* block, bool rSquared);
    // The index range of the plot of a block [blockFirst, blockLast] widened
    // by buffer loci on each side, within [0, lociCount - 1].
    static void PlotRange(unsigned blockFirst, unsigned blockLast, unsigned buffer, std::size_t lociCount,
                          unsigned& first, unsigned& last);
    // Files of this plotter that could not be written, in order. A run that
    // wrote any such file ends with a non-zero exit status.
    const std::vector<std::string>& GetFailedOutputs() const { return failedOutputs; }
    // Smallest and largest block density over the completed blocks, as the
    // last plot driver found them.
    unsigned GetMinBlockDensity() const { return minBlockDensity; }
    unsigned GetMaxBlockDensity() const { return maxBlockDensity; }
    // The blocks that plots outline, ranked by Init; null before Init or a
    // D' plot.
    const std::vector<BlockListNode*>* GetRankedBlocks() const { return rankedBlocks; }

    // Chromosomes that counting reads.
    unsigned CountedChromosomes() const;
    const std::vector<Locus>& GetLoci() const { return loci; }
    const std::vector<Chromosome>& GetChromosomes() const { return chromosomes; }
    float GetMafThreshold() const { return mafThreshold; }
    // Records of the last pass, null before one. Rows run from
    // GetFirstRecordOfLocus()[first] up to (not including) the entry of the
    // range's last locus; the entry of the last locus is the record count and
    // points at the end marker.
    const LdRecord* GetRecords() const { return ldRecords.get(); }
    const unsigned* GetFirstRecordOfLocus() const { return firstRecordOfLocus.get(); }
    // Records written by the last pass, the end marker not counted.
    std::size_t GetRecordCount() const { return recordCount; }
    BlockListHead<BlockListNodeFourGammetes>& GetBlocks() { return blocks; }
    // D' and r² of the last CalculateLD2 pass by pair distance ("DPrime" and
    // "RSquared", bins of 1000 bp up to maxSnpDistance). The pass closes
    // them without opening them, so they write no file.
    const LdLinePlot& GetDPrimePlot() const { return dPrimePlot; }
    const LdLinePlot& GetRSquaredPlot() const { return rSquaredPlot; }

private:
    // Partners within the distance window of each locus.
    std::vector<unsigned> WindowWidths() const;
    // New record arrays for a pass; markers add one record per row without a
    // partner in reach. Returns the record capacity.
    std::size_t AllocateRecords(const std::vector<unsigned>& widths, bool markers);
    void ResetBlocks();
    void StoreMarker(std::size_t position);
    // Stores the computed pair (i, j) at `position` and feeds its D' to the
    // block list.
    void StorePair(std::size_t position, unsigned i, unsigned j, const LdValues& values);
    // Feeds the statistics of the computed pair (i, j) to the by-distance
    // D' and r² plots.
    void FeedDistancePlots(unsigned i, unsigned j, float dPrime, float rSquared);
    void StartDistancePlots();
    // Moves the pass's sums into the two plots and closes them.
    void FinishDistancePlots();
    // Row i's statistics from its counts of allele 2 at both loci; returns
    // the next free record.
    std::size_t StoreRow(unsigned i, unsigned width, const unsigned* both, std::size_t position);
    bool InReach(unsigned i, unsigned j) const;
    // The plot drivers: the D' plot, or the r² plot when rSquared is set.
    std::string WritePlot(bool rSquared, const char* name, BlockListNode* block, unsigned& height,
                          unsigned& width, unsigned buffer, const char* suffix);
    // Sets minBlockDensity and maxBlockDensity from the completed blocks.
    void FindBlockDensities();
    // Ends the run when the loci of the range are not in location order.
    void CheckOrder(unsigned long first, unsigned long last) const;

    std::vector<BlockListNode*>* rankedBlocks;
    std::vector<Chromosome> chromosomes;
    std::vector<Locus> loci;
    float mafThreshold;
    unsigned minBlockDensity;
    unsigned maxBlockDensity;
    std::string label;
    LargeArray<LdRecord> ldRecords;
    std::unique_ptr<unsigned[]> firstRecordOfLocus;
    std::size_t recordCount;
    std::size_t recordCapacity;
    BlockListHead<BlockListNodeFourGammetes> blocks;
    HaplotypeMatrix matrix;
    LdLinePlot dPrimePlot;
    LdLinePlot rSquaredPlot;
    // The by-distance sums of the pass in progress, one entry per bin; they
    // go into the two plots after the pass (a flat array is much cheaper
    // per pair than the plots' ordered bins).
    std::vector<float> dPrimeBinSums;
    std::vector<float> rSquaredBinSums;
    std::vector<unsigned> distanceBinCounts;
    std::vector<std::string> failedOutputs;
};

} // namespace Visualization
} // namespace Simulation

#endif
