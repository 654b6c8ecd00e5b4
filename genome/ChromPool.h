#ifndef CORVANTA_GENOME_CHROMPOOL_H
#define CORVANTA_GENOME_CHROMPOOL_H

#include "foundation/Exception.h"
#include "foundation/Random.h"
#include "foundation/SafeFile.h"
#include "genome/Chromosome.h"
#include "genome/DistMappingFn.h"
#include "genome/GenerationRecord.h"
#include "genome/Locus.h"
#include "genome/MinChrom.h"
#include "genome/PositionIndex.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace Utility {
class Checksum;
}

namespace Simulation {

class Individual;

namespace PopulationGrowth {
class GrowthRate;
}

namespace Visualization {
class LocusReport;
}

// The pool of one simulated chromosome: its loci, the block definitions its
// loci are laid out from, the chromosomes of the current generation and
// everything the pool needs while it advances, is saved and is sampled.
class ChromPool {
public:
    // One kind of SNP block of a generated chromosome.
    struct BlockDefinition {
        unsigned minSnps;
        unsigned maxSnps;
        float blockRecombMin;
        float blockRecombMax;
        float snpRecombMin;
        float snpRecombMax;
        float frequency;
        unsigned index;

        // Random values (printed as an ADD_BLOCK line); the index is kept.
        void Randomize();
    };

    static const BlockDefinition builtInDefaultBlock;

    // LOAD_CHROMOSOME: loci from a locus file.
    ChromPool(unsigned chromIndex, const char* locusFile);
    // ADD_CHROMOSOME: loci laid out from blocks.
    ChromPool(unsigned chromIndex, unsigned blockCount);
    // SEED_CHROMOSOME: loci from a locus file, generation zero from seed data.
    ChromPool(unsigned chromIndex, const char* seedFile, const char* locusFile, const char* seedFormat,
              unsigned headerColumns);
    ~ChromPool();
    ChromPool(const ChromPool&) = delete;
    ChromPool& operator=(const ChromPool&) = delete;

    // ---- blocks and loci
    unsigned DefineBlock(unsigned minSnps, unsigned maxSnps, float blockRecombMin, float blockRecombMax,
                         float snpRecombMin, float snpRecombMax, float frequency);
    void DefineDefaultBlock(BlockDefinition& block);
    void DefineDefaultBlock(unsigned minSnps, unsigned maxSnps, float blockRecombMin, float blockRecombMax,
                            float snpRecombMin, float snpRecombMax);
    BlockDefinition& GetDefaultBlock() { return defaultBlock; }
    void ClearBlocks() { blocks.clear(); }
    BlockDefinition& GetBlock(unsigned long i) { return blocks.at(i); }
    unsigned GetBlockCount() const { return static_cast<unsigned>(blocks.size()); }
    BlockDefinition& DrawBlockDefinition();
    void ValidateBlocks();
    // The memory a pool's layout may take. InitLoci refuses a block, before
    // any of its loci is made, once the loci drawn for the pool so far reach
    // lociLimit; the other figures are those the refusal names. The default
    // sets no limit.
    struct LayoutMemory {
        // The fewest loci of the pool that no longer fit.
        std::uint64_t lociLimit = UINT64_MAX;
        // The bytes of memory the process can use.
        std::uint64_t usable = UINT64_MAX;
        // The least bytes of generation zero in the pools set up before.
        std::uint64_t otherBytes = 0;
        // The pool's chromosomes in generation zero.
        std::uint64_t chromosomes = 0;
    };

    // Sets up the pool's loci: reads its locus file, or lays its loci out
    // from its blocks (refusing a layout beyond `memory` or one whose
    // positions would pass DistMappingFn::LastPosition, with
    // Utility::Exception::General naming the block). Returns the running
    // locus number after the pool. Without `memory`, no limit.
    unsigned InitLoci(unsigned firstNumber, std::map<std::string, Locus>& labels, const LayoutMemory& memory);
    unsigned InitLoci(unsigned firstNumber, std::map<std::string, Locus>& labels);
    // The fewest loci InitLoci lays out for one block of this kind.
    static std::uint64_t LeastBlockLoci(const BlockDefinition& block);
    // The fewest loci of any block of the pool's layout: of the kinds a block
    // may be drawn from, the one that can have the fewest.
    std::uint64_t LeastLociPerBlock() const;
    // The fewest loci the pool holds once its loci are set up: those it
    // holds once they are; before, for a pool laid out from blocks, its block
    // count times the fewest loci of any kind a block may be drawn from, and
    // none for a pool whose locus file is still to be read.
    std::uint64_t LeastLocusCount() const;
    // The block count of an ADD_CHROMOSOME pool; 0 for the others.
    unsigned GetLayoutBlockCount() const { return blockCount; }
    // Sorts the loci by location and renumbers them; true when the order
    // changed. With keepTies, loci at one location keep their order. With
    // `previousIDs`, it receives each sorted locus's id from before the sort.
    bool SortLoci(bool keepTies = false, std::vector<unsigned>* previousIDs = nullptr);
    // The message that follows a SortLoci that changed the order.
    void ReportReordered() const;
    bool ForceAlleleFrequency(unsigned locus, float freq1, float freq2, std::map<std::string, Locus>& labels);
    void ClearLoci() { loci.clear(); }
    void Clear();
    // Frees the storage kept for the next generation.
    void ReleaseSpareGeneration() { std::vector<Chromosome>().swap(spareGeneration); }
    bool UseMapInfoFile() const;
    // ---- locus files and phased outputs
    std::string GenerateLocusFilename(const char* prefix);
    void SaveLoci(const char* prefix, float threshold);
    // The same; `replace`, when given, puts the complete file in place of
    // the one under its name (a drop's RecordRemoval).
    void SaveLoci(const char* prefix, float threshold, const Utility::Replace& replace);
    void SaveLoci(std::ostream& out, float threshold);
    bool LoadLoci(const char* prefix, std::map<std::string, Locus>& labels, bool force);
    // Reads the loci of a locus file; returns the number read.
    unsigned LoadLoci(std::istream& in, std::map<std::string, Locus>& labels, bool force);
    unsigned SaveAsPhased(std::ostream& out, float threshold, unsigned first, unsigned count);
    unsigned SaveAsPhased(std::ostream& out, float threshold);
    void LoadPhased(std::istream& in, unsigned generation, unsigned skip, bool force);
    unsigned WriteMarkerInfo(std::ostream& out, unsigned first, unsigned count, DistMappingFn* mapping,
                             float threshold);
    unsigned WriteMarkerInfo(std::ostream& out, DistMappingFn* mapping, float threshold);
    void SamplePool(unsigned long count, unsigned long width);

    // ---- pool archive
    void WriteBinaryPhased(const char* filename);
    // The same; `replace`, when given, puts the complete archive in place of
    // the one under its name (a drop's RecordRemoval).
    void WriteBinaryPhased(const char* filename, const Utility::Replace& replace);
    // The phased text copy that WritePhasedPools adds beside an archive:
    // the archive's name and ".ped".
    static std::string PhasedCopyName(const std::string& archive) { return archive + ".ped"; }
    void WriteBinaryPhased(std::ostream& out);
    // The archive readers that take a file name check its header before
    // anything is read: the file must be this pool's own archive (its
    // chromosome index), its size must be that of its chromosomes and its
    // chromosomes must have the pool's locus count. A refused archive is
    // named on standard output with what was found and what was expected,
    // and BadFileVersion thrown; a missing one throws FileNotFound.
    //
    // Reads the archive into the pool's chromosomes (unless force is false
    // and the pool holds some); the generation is taken from the archive.
    void ReadBinaryPhased(const char* filename, bool force);
    // The same for the archive of the generation asked for: an archive of
    // another generation is refused.
    void ReadBinaryPhased(const char* filename, bool force, unsigned generation);
    // Reads an archive whose size and header were checked by the caller.
    void ReadBinaryPhased(std::istream& in);
    // The 16-byte header that begins every archive: the chromosome index,
    // the generation, the chromosome count and the locus count.
    struct ArchiveHeader {
        std::uint32_t chromIndex = 0;
        std::uint32_t generation = 0;
        std::uint32_t count = 0;
        std::uint32_t loci = 0;
    };
    // Reads the header at the stream's position; false when the stream ends
    // inside it. Nothing is checked against any pool.
    static bool ReadArchiveHeader(std::istream& in, ArchiveHeader& header);
    void ReadMinimalBinary(const char* filename);
    // ReadMinimalBinary of the archive of the generation asked for.
    void ReadMinimalBinary(const char* filename, unsigned generation);
    // Makes sure the pool holds the chromosomes of its archive; a closed pool
    // reads it again, and it must hold the pool's current generation.
    bool LoadArchive(const char* filename);
    bool IsClosed() const { return closed; }
    void SetClosed(bool value) { closed = value; }
    // What the pool's archive and locus file of its generation hold: set as
    // the pool writes them, or from the generation's record before a saved
    // generation is read. A full read of a file named here is checked
    // against it, as the file is read, and refused when it differs (a file
    // another run or project wrote, or one changed since).
    const FileDigest& GetArchiveDigest() const { return archiveDigest; }
    const FileDigest& GetLociDigest() const { return lociDigest; }
    void ExpectFiles(const FileDigest& archive, const FileDigest& lociFile, const FileDigest& source) {
        archiveDigest = archive;
        lociDigest = lociFile;
        sourceDigest = source;
    }
    // The locus file of the user's that the pool's loci were read from when
    // generation zero was built, as it was read (at generation zero it is
    // read for the pool's loci again, and checked against this).
    const FileDigest& GetSourceDigest() const { return sourceDigest; }
    // Names the record that now lists the files the pool wrote.
    void SetDigestRecord(const std::string& record) {
        archiveDigest.record = record;
        lociDigest.record = record;
    }
    std::vector<MinChrom>& GetMinimalPool() { return minimalPool; }
    MinChromContext& GetMinimalContext() { return minimalContext; }

    // ---- generation zero
    void BuildPool(unsigned count);
    void BuildPool_AdamEve(unsigned count);
    void BuildPool_Eden(unsigned count);
    void LoadSeedData(unsigned count);
    // Refuses a seed data file that holds no haplotype (nothing but its
    // header line and blank lines); nothing for a pool without seed data.
    void RequireSeedHaplotype() const;

    // ---- advancing
    unsigned AdvanceGenerations(unsigned generations, PopulationGrowth::GrowthRate* growth, unsigned threads);
    // The chromosomes a pool breeds for `generation` under the growth model:
    // the model's size, held to TARGET_POP_SIZE when one is set, and to the
    // largest int. Advancing stops once a generation holds TARGET_POP_SIZE.
    static unsigned GenerationSize(const PopulationGrowth::GrowthRate& growth, unsigned generation);
    // Makes children until the generation is complete. `children` holds one
    // slot per child of the generation; the shared count of chromosomes still
    // to make hands each slot to exactly one filler.
    void PopulatePool(std::vector<Chromosome>& parents, std::vector<Chromosome>& children);

    // ---- statistics, reports and configuration lines
    unsigned CalculateAlleleFrequencies(unsigned maxCount);
    Chromosome GetExpression(unsigned index);
    bool GetAlleleFrequencies(unsigned locus, float& freq1, float& freq2) const;
    double GetRecombinationFraction(unsigned locus) const;
    float GetErrorRate(unsigned locus) const;
    void ResetModelLoci() { modelLoci.clear(); }
    void SetModelLoci(std::vector<unsigned>* loci) { modelLoci = *loci; }
    void AddModelLocus(Locus& locus) { modelLoci.push_back(locus.GetID()); }
    // The settings report, LD settings included: defined with the LD
    // library (ld/ChromPoolReport.cpp).
    static std::ostream& GenerateReport(std::ostream& os, unsigned width);
    std::ostream& WriteConfiguration(std::ostream& os);
    std::ostream& WriteStyleSheetDetails(std::ostream& os);
    static std::ostream& SetOffspringLimits(unsigned min, unsigned max);

    // ---- LD of one pool (defined with the LD library, ld/ChromPoolLd.cpp)
    // Runs LD over this pool's chromosomes and writes the pool's outputs of
    // this generation under the run name N = prefix (+ "-sampled" with
    // fastLD): the block report page N.html, the plots, the text report
    // when asked for, a row of the pool summary file, its table of the
    // run's summary report (appended to `summary`) and its loci offered to
    // `report`.
    void WriteLdData(const char* prefix, std::ostream& summary, Visualization::LocusReport& report,
                     float mafThreshold);
    // Starts the pool summary file name + "-SUMMARY_REPORT.csv" with its
    // header line; the pool's later LD runs add their rows to it. The file
    // is kept whole here and put in place again (under a temporary name,
    // checked, renamed) each time it grows.
    void InitSummaryReport(const char* name);
    const std::string& GetSummaryReportName() const { return summaryReportName; }
    // Outputs of the LD runs so far that could not be written; the list is
    // handed over and emptied.
    std::vector<std::string> TakeFailedLdOutputs();

    // ---- drawing individuals and resolving their genotypes
    // The number of chromosomes drawn from: the full ones, else the reduced.
    std::size_t GetDrawSize() const { return pool.empty() ? minimalPool.size() : pool.size(); }
    // True when a TARGET_POP_SIZE is set and the pool holds at least that
    // many chromosomes: advancing makes no further generation of it.
    bool AtTarget() const { return targetPop != 0 && GetDrawSize() >= targetPop; }
    // The allele (true = allele 2) of drawn chromosome `index` at locus x,
    // read where the pool keeps it: its full chromosomes, else its reduced
    // ones, whose expansion gives allele 2 for a model locus the record
    // lacks and allele 1 for every other locus. The index must lie below
    // GetDrawSize().
    bool DrawnAllele(std::size_t index, unsigned x) const;
    // Draws a pair of chromosome indices that no reserved individual holds
    // (two draws of the global generator per attempt); ends the process when
    // the pool is empty or no unused pair turns up. The id names the
    // individual in those messages.
    void DrawUnusedPair(unsigned individualID, unsigned& a, unsigned& b);
    void ApplyChromosomeIDs(Individual* individual);
    void ApplyPresentGenotypes(Individual* individual, bool flag);
    void DrawIndividual(Individual* individual);
    void ReserveIndividual(Individual* individual);
    // False (after a message) when the individual's pair is not in the pool
    // (or, after ReadDrawnChromosomes, not in the archive).
    bool ResolveGenotypes(Individual* individual);
    // Reads from the archive only the chromosomes of the pairs that the
    // given individuals drawn from the pools hold in this pool, straight
    // into those individuals' haplotypes (as SetChromosomalData would give
    // them); until ReleaseDrawnChromosomes, ResolveGenotypes takes them as
    // given and reports the individuals whose pairs the archive does not
    // hold, instead of taking the chromosomes from the pool. The archive is
    // checked whole (header, size and locus count) as every archive read
    // checks it, and must hold `generation`: a missing one throws
    // Utility::Exception::FileNotFound, a malformed or foreign one (another
    // pool's, another generation's) BadFileVersion, and a record that
    // cannot be read
    // Utility::Exception::General (the haplotypes being read are then left
    // unfinished: the dataset is given up). The pool's own chromosomes are
    // not touched.
    void ReadDrawnChromosomes(const char* filename, unsigned generation, const std::vector<Individual*>& individuals);
    void ReleaseDrawnChromosomes();
    void ClosePool(bool keepModelLoci);
    // Attempts at drawing an unused pair before the run is given up.
    static const unsigned maxDrawAttempts = 5002;

    // ---- access
    unsigned GetChromIndex() const { return chromIndex; }
    const std::string& GetLabel() const { return label; }
    void SetLabel(const std::string& text) { label = text; }
    unsigned GetGeneration() const { return generation; }
    void SetGeneration(unsigned g) { generation = g; }
    unsigned GetLocusCount() const { return locusCount; }
    std::vector<Locus>& GetLoci() { return loci; }
    const std::vector<Locus>& GetLoci() const { return loci; }
    std::vector<Chromosome>& GetPool() { return pool; }
    const std::vector<Chromosome>& GetPool() const { return pool; }
    std::size_t GetPoolSize() const { return pool.size(); }
    double GetExpectedXO() const { return expectedXO; }
    PositionIndex& GetPositionIndex() { return positionIndex; }
    const std::vector<unsigned>& GetModelLoci() const { return modelLoci; }
    unsigned GetChromType() const { return chromType; }
    bool LociPending() const { return lociPending; }
    void SetLociPending(bool pending) { lociPending = pending; }
    bool LociFromFile() const { return lociFromFile; }
    bool PositionsPresent() const { return positionsPresent; }
    const std::string& GetLocusFile() const { return locusFile; }
    const std::string& GetSeedFile() const { return seedFile; }
    // The chromosome pairs reserved in this pool, as PairKey(a, b).
    std::unordered_set<std::uint64_t>& GetUsedIndividuals() { return usedIndividuals; }
    static std::uint64_t PairKey(unsigned a, unsigned b) { return (static_cast<std::uint64_t>(a) << 32) | b; }
    // A chromosome over this pool's loci, all allele 1.
    Chromosome NewChromosome() { return Chromosome(&loci, expectedXO, &positionIndex); }

    // ---- settings shared by all pools
    static std::unique_ptr<DistMappingFn> mappingFn;
    static float defFre1;
    static float defFre2;
    static bool randomizeAlleleFreq;
    static float errRate;
    static bool UseAdamEve;
    static bool UseEden;
    static int FounderCount;
    static double FounderDistortion;
    static int MaxRepeatCount;
    static double ParentDistortion;
    static double ChildDistortion;
    static unsigned targetPop;
    static bool continueRunning;
    static bool UseOriginalCrossing;
    static unsigned minOffspring;
    static unsigned maxOffspring;
    static bool fastLD;
    static unsigned maxLDIndividuals;
    static unsigned plotScanSize;
    static bool UseAltLD;
    static bool writeDPrimePlots;
    static bool writeRSquaredPlots;
    static bool writeLdTextReport;
    static unsigned numberOfBlocksToReport;
    static unsigned highBufferSize;
    static unsigned detailsBufferSize;
    static unsigned reportWidth;
    static unsigned LdSpread;
    static bool closePoolBetweenAdvances;
    static std::string cssFilename;
    static bool WritePhasedPools;
    static unsigned PhasedPoolWriteSize;
    static std::mutex poolLock;
    static std::mutex reportLock;

private:
    void Construct(unsigned chromIndex);
    // Refuses to work on a pool without loci.
    void RequireLoci(const char* what) const;
    // Refuses loci whose expected crossover count cannot be drawn.
    void CheckExpectedCrossovers() const;
    // Refuses a layout at block `block` of `count` loci, after `before` loci
    // of the pool, that cannot fit in memory.
    [[noreturn]] void RefuseLayoutMemory(unsigned block, unsigned count, unsigned before,
                                         const LayoutMemory& memory) const;
    // Refuses a layout at a locus of block `block` (labelled with the
    // running number `number`) whose position would be `reached`.
    [[noreturn]] void RefuseLayoutPosition(unsigned block, unsigned number, std::uint64_t reached) const;
    // Founders of the Adam/Eve and Eden schemes: refuses an empty list.
    void RequireFounders(const std::vector<Chromosome>& founders) const;
    // Reports the founders; false when seed data makes the children instead
    // (it is then read), true when the children are to be drawn from them.
    bool ChildrenFromFounders(const std::vector<Chromosome>& founders, unsigned count);
    void WriteFounderSettings(const char* title, bool eden) const;
    void RebuildPositionIndex();
    // Reads a locus file. The loci of a file of the user's are put in
    // position order; a generation's locus file (written by a run, in the
    // order of its archive's columns) that is not in position order is
    // refused (keepOrder).
    unsigned ReadLoci(std::istream& in, std::map<std::string, Locus>& labels, bool force, const std::string& source,
                      bool keepOrder);
    // The count of loci that a generation's locus file gives on its second
    // line; refuses an empty file and a second line of another form.
    static std::uint32_t SavedLocusCount(const std::string& source, bool headRead, const std::string& countLine);
    // Opens an archive and checks its header against its size and this pool
    // (and against the generation, when one is given); returns the
    // descriptor, standing after the header.
    // With `sum`, the header goes into it, and an archive named by the
    // pool's archive digest must have the length it gives.
    int OpenArchive(const char* filename, unsigned& count, unsigned& loci, const unsigned* generation,
                    Utility::Checksum* sum = nullptr);
    // Reads the records; with `sum` (from OpenArchive) every byte goes into
    // it and the whole file is checked against the archive digest.
    void ReadArchiveDirect(int fd, const char* filename, unsigned count, unsigned loci,
                           Utility::Checksum* sum = nullptr);
    // The checksum to read `filename` into when the archive digest names
    // it, else none.
    Utility::Checksum* ArchiveSumFor(const char* filename, Utility::Checksum& sum) const;
    // Refuses the archive read into `sum` when it differs from the digest.
    void CheckArchiveSum(const char* filename, const Utility::Checksum* sum);
    // Refuses a file that differs from what `digest` says it held; `problem`
    // says how ("it is 10 bytes long where 20 were saved").
    // When the generation's record, read again now, shows that another run
    // saved the generation again (or is saving it) since this run read it:
    // says so and that running again is enough. Empty otherwise.
    std::string SavedAgainNote(const std::string& file, const FileDigest& digest) const;
    [[noreturn]] void RefuseChanged(const std::string& role, const std::string& file, const FileDigest& digest,
                                    const std::string& problem) const;
    // ReadMinimalBinary, checking the generation when one is given.
    void ReadMinimal(const char* filename, const unsigned* generation);
    // Read the archive's records (after its 16-byte header; `fd` stands
    // there) into the pool's first `count` chromosomes: a window of records
    // at a time into a buffer, then copied; or scattered straight into the
    // chromosomes' storage with readv. With `sum`, every byte goes into it.
    // False when the system reports an error; an archive found shorter than
    // it was when opened is refused (Utility::ChangedWhileRead).
    bool CopyBufferedRecords(int fd, const char* filename, unsigned count, unsigned loci, Utility::Checksum* sum);
    bool ScatterRecords(int fd, const char* filename, unsigned count, unsigned loci, Utility::Checksum* sum);

public:
    // Whole archives are read a window of about this many bytes of the file
    // at a time (128 KiB, whole records, at least one), through a buffer
    // that stays in the cache (the kernel's copy of a window twice as large
    // was found not to). 0 scatters them into the chromosomes with readv.
    // Tests read all ways.
    static std::size_t archiveReadWindow;

private:
    void WriteArchiveDirect(const char* filename, std::uint32_t loci, const Utility::Replace& replace);
    void ReadChromosomes(std::istream& in, unsigned count, unsigned loci);
    // The locus file's text over the frequencies the loci hold.
    void WriteLoci(std::ostream& out, float threshold) const;
    // The end index of a locus range as the phased and marker writers take it.
    unsigned RangeEnd(unsigned first, unsigned count) const;
    // Puts the pool summary file in place with its text so far (ld library);
    // a failure is named once and kept among the failed LD outputs.
    void WriteSummaryReport();

    BlockDefinition defaultBlock;
    bool lociPending;
    bool lociFromFile;
    std::unordered_set<std::uint64_t> usedIndividuals;
    unsigned chromType;
    std::vector<Chromosome> pool;
    std::vector<MinChrom> minimalPool;
    MinChromContext minimalContext;
    unsigned chromIndex;
    unsigned generation;
    unsigned locusCount;
    unsigned blockCount;
    std::vector<Locus> loci;
    std::vector<BlockDefinition> blocks;
    std::string locusFile;
    std::string seedFile;
    bool positionsPresent;
    Utility::Random rng;
    PositionIndex positionIndex;
    double expectedXO;
    std::string summaryReport;       // the pool summary file's text so far
    std::string summaryReportName;   // empty until the pool's first LD run
    bool summaryReportFailed = false;
    std::vector<std::string> failedLdOutputs;
    std::vector<unsigned> modelLoci;
    bool closed;
    std::string label;
    int remaining;
    std::string seedFormat;
    unsigned headerColumns;
    // The seed data's allele columns follow the loci of the locus file in the
    // file's order: entry i is the column (from 0, after the leading ones)
    // of locus i once the loci are in position order. Empty when the file
    // lists them in position order already.
    std::vector<unsigned> seedColumns;
    // The individuals whose pairs ReadDrawnChromosomes found in the archive,
    // in address order; whether it filled their haplotypes (each individual
    // that has haplotypes for this pool); the archive's chromosome count.
    std::vector<Individual*> drawnIndividuals;
    std::vector<char> drawnFilled;
    bool drawnFromArchive = false;
    unsigned drawnArchiveCount = 0;
    // The generation before the current one, kept after advancing so that
    // the next advance crosses into its storage instead of allocating a
    // whole generation again.
    std::vector<Chromosome> spareGeneration;
    FileDigest archiveDigest;
    // The archive OpenArchive opened last, as it was when opened.
    Utility::FileIdentity openedArchive;
    FileDigest lociDigest;
    FileDigest sourceDigest;
};

// A problem with a pool archive; nothing raises it.
class PoolArchiveException : public Utility::Exception::Base {
public:
    explicit PoolArchiveException(const std::string& file) : filename(file) {}
    ~PoolArchiveException() override;
    std::string GetErrorMessage() const override { return "A problem was encountered with the archive, " + filename; }

private:
    std::string filename;
};

} // namespace Simulation

#endif
