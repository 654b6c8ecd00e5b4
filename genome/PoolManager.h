#ifndef CORVANTA_GENOME_POOLMANAGER_H
#define CORVANTA_GENOME_POOLMANAGER_H

#include "genome/ChromPool.h"
#include "genome/GenerationRecord.h"
#include "genome/Locus.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Simulation {

class Sample;

namespace StatusModel {
class DiseaseModel;
}

namespace Visualization {
class LocusReport;
class LocusSelection;
}

namespace PopulationGrowth {
class GrowthRate;
}

// The set of chromosome pools of a run and everything that spans them: the
// generation they hold, the output prefix, the label-to-locus map over all
// pools, the forced allele frequencies and the settings of the worker
// threads.
class PoolManager {
public:
    struct ForcedAF {
        unsigned chromosome;
        unsigned locus;
        float freq1;
        float freq2;
    };

    PoolManager();
    ~PoolManager();
    PoolManager(const PoolManager&) = delete;
    PoolManager& operator=(const PoolManager&) = delete;

    // ---- the pool list
    ChromPool* AddChromosome(unsigned blockCount, ChromPool::BlockDefinition& defaultBlock, const char* label);
    ChromPool* AddChromosome(const char* locusFile, const char* label);
    ChromPool* SeedChromosome(const char* seedFile, const char* locusFile, const char* label, const char* format,
                              unsigned headerColumns);
    void AddPool(ChromPool* pool);
    unsigned GetPoolCount() const { return static_cast<unsigned>(pools.size()); }
    ChromPool* GetChromosome(unsigned index) const { return index < pools.size() ? pools[index] : nullptr; }
    ChromPool* GetNextPool(unsigned& index);
    // For every pool in order (up to the first missing one): the
    // individual's chromosome pair of the pool, not yet reserved, with the
    // haplotypes the pool holds for it (ChromPool::DrawIndividual).
    void DrawIndividual(Individual& individual);
    // For every pool in order: the haplotypes the pool holds for the
    // individual's pairs.
    void ApplyPresentGenotypes(Individual& individual);
    // For every pool in order: marks the individual's pair as used, so no
    // later draw takes it.
    void ReserveIndividual(Individual& individual);
    void DeleteChromosome(unsigned index);

    // Refuses a pool label that would lead a file name out of the output
    // folder: a path separator, "..", or a control character.
    static void ValidateLabel(const std::string& label);
    // Refuses a label whose files would take the names of another pool's
    // files: the same label, or the other's followed by ".dataset".
    void RefuseClashingLabel(const std::string& label) const;

    // ---- initialisation
    // When generation zero is built here, the loci of laid-out pools are
    // refused block by block once they cannot fit in `memory` bytes, with
    // `initialSize` chromosomes in generation zero, beside the pools set up
    // before them (see LayoutMemoryFor).
    bool InitializeLoci(unsigned generation, const char* prefix, bool load, unsigned initialSize = 0,
                        std::uint64_t memory = UINT64_MAX);
    void InsertModel(StatusModel::DiseaseModel* model);
    // Appends a copy of every selection, in order, to the locus report.
    void SetLocusSelectors(std::vector<Visualization::LocusSelection>& selections);
    bool InitializePools(unsigned generation, unsigned initialSize, const char* prefix, bool load,
                         bool writeArchives, bool closePools);
    // Reads pool `index`'s locus file of `generation`; false (after the
    // exception's message) when it is missing.
    bool LoadLoci(const char* prefix, unsigned generation, unsigned index);
    bool LoadLoci(const char* prefix, unsigned generation);
    // Why the last load of a saved generation stopped: the locus file or
    // archive that could not be opened, named with the reason ("Pool
    // archive, <name>, cannot be read: there is no such file."); empty when
    // no load has failed so.
    const std::string& GetLoadFailure() const { return loadFailure; }
    // Reads pool `index`'s archive of `generation`; false when it is missing.
    // An archive of another pool or generation, a damaged one and one that
    // holds no chromosomes are refused (Utility::Exception::BadFileVersion,
    // after a message naming the file and what is wrong).
    bool LoadPoolContents(const char* prefix, unsigned generation, unsigned index, bool closePools);
    bool LoadPoolContents(const char* prefix, unsigned generation, bool closePools);
    void CreateInitialPopulation(unsigned initialSize, bool writeArchives, bool closePools);
    // The fewest bytes a pool of `loci` loci and `chromosomes` chromosomes
    // takes: every locus in the pool's list (and, when the pool's labels are
    // its own, as those of a laid-out pool are, in the run's label map), every
    // chromosome's record and its alleles (a 32-bit word per 32 loci). Sums
    // and products stop at the largest 64-bit value.
    static std::uint64_t LeastPoolBytes(std::uint64_t loci, std::uint64_t chromosomes, bool ownLabels);
    // LeastPoolBytes of a pool in a generation zero of `initialSize`: over
    // the fewest loci it holds (ChromPool::LeastLocusCount) and, unless it is
    // seeded, `initialSize` chromosomes.
    static std::uint64_t LeastGenerationZeroBytes(const ChromPool& pool, unsigned initialSize);
    // The memory a laid-out pool of `chromosomes` chromosomes may take when
    // the pools set up before it take `otherBytes` of `usable`: its loci
    // limit is the fewest loci L for which otherBytes + LeastPoolBytes(L,
    // chromosomes, true) passes `usable` (none when no count does).
    static ChromPool::LayoutMemory LayoutMemoryFor(std::uint64_t otherBytes, std::uint64_t chromosomes,
                                                   std::uint64_t usable);
    // Empty when generation zero, `initialSize` chromosomes in every pool
    // that is not seeded, over at least each pool's ChromPool::LeastLocusCount
    // loci, may fit in `memory` bytes; otherwise the message that refuses
    // it, naming the largest pool, its settings and the figures.
    std::string GenerationZeroShortfall(unsigned initialSize, std::uint64_t memory) const;
    void SetPoolGeneration(unsigned generation);

    // ---- loci, frequencies and queries
    bool ForceAlleleFrequency(unsigned chromosome, unsigned locus, float freq1, float freq2);
    bool ForceAlleleFreqRange(unsigned chromosome, unsigned locus, float min, float max);
    bool GetLocusReference(const char* label, Locus& locus);
    bool GetAlleleFrequency(unsigned chromosome, unsigned locus, float& freq1, float& freq2) const;
    void CalculateAlleleFrequencies();
    unsigned GetExpressionCount() const;
    unsigned GetGeneration() const { return generation; }
    const std::string& GetPrefix() const { return prefix; }
    bool IsReady() const { return ready; }
    const std::map<std::string, Locus>& GetLabelMap() const { return labelMap; }
    const std::vector<ForcedAF>& GetForcedFrequencies() const { return forcedAF; }

    // ---- reports and maintenance
    std::ostream& GenerateReport(std::ostream& os, unsigned width);
    bool Close();
    bool Dump(const char* prefix);
    bool VerifyHaploview();

    // ---- file names and overview files
    std::string GeneratePhasedFilename(unsigned generation, unsigned index, const char* prefix, bool dataset) const;
    // The locus file of pool `index` at a generation: prefix.generation.label.loc.
    std::string GenerateLocusFilename(unsigned generation, unsigned index, const char* prefix) const;
    std::string GeneratePhasedFilename(unsigned generation, unsigned index, const char* prefix, int number,
                                       bool dataset) const;
    std::string GenerateMarkerInfoFilename(unsigned generation, unsigned index, const char* prefix,
                                           bool dataset) const;
    std::string GenerateMarkerInfoFilename(unsigned generation, unsigned index, const char* prefix, unsigned number,
                                           bool dataset) const;
    std::string WritePhasedOverview(const char* prefix, bool dataset);

    // ---- advancing all pools
    bool AdvanceGenerations(unsigned generations, PopulationGrowth::GrowthRate* growth, bool closePools);

    // ---- overview LD (defined with the LD library, ld/PoolManagerLd.cpp)
    // The LD step of every pool after a drop, on simultaneousChrom workers:
    // each pool's outputs (ChromPool::WriteLdData), its table appended to
    // the open summary report (in pool order, after the links to the locus
    // report page and the growth chart), and the locus report page
    // "<prefix>[.sampled].<generation>.loc.html", written once all pools
    // are done. With closePools, and for every pool that is closed (to its
    // model loci, between drops or after datasets), the pool is read from
    // its archive first and closed again after. Returns the name of the
    // locus report page. The
    // second argument is not used. An exception in any worker stops the
    // queue and is raised again once every worker has ended; the locus
    // report page is then not written.
    std::string ProduceOverviewLD(const char* prefix, bool unused, bool closePools, std::ostream& summary,
                                  const char* growthChart);
    // The locus report of the overview LD: the selections and the results
    // of the last pass.
    Visualization::LocusReport& GetLocusReport();
    // Outputs of the LD steps of this run that could not be written.
    const std::vector<std::string>& GetFailedLdOutputs() const { return failedLdOutputs; }

    // ---- sampling
    bool PrepForSampling(const char* prefix, unsigned generation, StatusModel::DiseaseModel* model);
    // Pool by pool, reads from the archive the chromosomes that the sample's
    // individuals were drawn with and resolves their genotypes from them; a
    // pool that still holds its full chromosomes is closed to its model-locus
    // alleles. False when an archive is missing or does not hold an
    // individual's chromosomes; the later pools are left untouched. Other
    // archive faults throw as every archive read does. `pool`, when given,
    // receives the index of the pool being worked on (the failed one after
    // false or an exception). Defined with the dataset library
    // (datasets/PoolManagerSamples.cpp).
    bool ResolveGenotypes(const char* prefix, unsigned generation, Sample* sample, StatusModel::DiseaseModel* model,
                          unsigned* pool = nullptr);

    // ---- settings shared by the whole program
    static bool generateOverviewLD;
    static unsigned threadsPerChrom;
    static unsigned simultaneousChrom;
    static std::mutex chromPoolLock;
    static std::mutex summaryLock;
    // Called by a pool worker of AdvanceGenerations right before it saves
    // pool `index` (false), and once its failure has stopped every other
    // replacement of the drop (true); with the pool count as `index`, right
    // before a generation's record goes in place, its files checked. Empty
    // but in tests, which order the workers with it.
    static std::function<void(unsigned index, bool failed)> saveObserver;

    // ---- the record of a saved generation (GenerationRecord)
    // Writes the record of generation `saved` of the files named by `prefix`
    // once every pool has written
    // its files of it (its archive only when `archivesSaved`); the pools'
    // digests then name the record. Nothing is written when a pool is at
    // another generation or has not written its files of this one: the
    // generation was not saved whole.
    // Right before the record goes in place, and once it is, every file the
    // pools placed must still be the one they placed (RequireOwnFiles):
    // when another run has replaced one meanwhile, OtherRunSaved says so.
    // Before, that run's files and record are left alone and this run's
    // record is not written; a record another run put in place meanwhile is
    // replaced only while every file is still this run's. A record that
    // cannot be written is named, with what became of the generation
    // (`removal`, the drop's, tells).
    void WriteGenerationRecord(const std::string& prefix, unsigned saved, bool archivesSaved,
                               RecordRemoval* removal = nullptr);
    // Right before a drop is logged: the files and record of the generation
    // last recorded are still those this run put in place; OtherRunSaved
    // otherwise, as once the record was in place.
    void ConfirmRecordedGeneration() const;
    // Before a saved generation is read: reads its record, once for the
    // whole load (InitializeLoci, then InitializePools, check every file
    // against this one reading), and gives each pool what its files must
    // hold. Refuses (Utility::Exception::General, naming the record, the
    // chromosome or the file) a generation whose record is missing while
    // some of its files are there (a drop that was interrupted; a record
    // such a drop set aside is named, with what renaming it back does), one
    // saved without its archives, and a chromosome the record does not
    // list. Without a record or any file of the generation, the readers name
    // the first file missing, and a file of it that turns up after all is
    // refused as not saved whole.
    void ExpectSavedGeneration(unsigned generation);

private:
    ChromPool* Append(ChromPool* pool, const char* label);
    // The work of one pool worker; see AdvanceGenerations.
    struct WorkRecord;
    void AdvanceWorker(WorkRecord& work);
    // The files of its generation each pool placed: its archive (when
    // `archivesSaved`) and its locus file.
    std::vector<PlacedFile> PlacedFiles(bool archivesSaved) const;
    // Advances and saves one pool; `saving` becomes the generation it saves
    // once that is known.
    bool AdvancePool(WorkRecord& work, ChromPool* pool, unsigned index, unsigned& saving);
    // The work of one overview-LD worker; see ProduceOverviewLD.
    struct LdWork;
    void LdWorker(LdWork& work);
    // Workers to start for a queue of the pools: simultaneousChrom, at least
    // 1 and at most the pool count.
    unsigned WorkerCount() const;
    // Runs `worker` on `workers` threads, the calling one included, and joins
    // them; threads that cannot be started leave the work to those running
    // (said once, naming the kind of worker).
    void RunWorkers(unsigned workers, const char* kind, const std::function<void()>& worker);
    // One worker's share of a queue of the pools: takes the next pool and
    // calls work(pool, index) until no pool is left or work returns false.
    // The first exception of any worker is kept in `failure` (under
    // chromPoolLock) and stops the queue for every worker.
    void ServePools(std::exception_ptr& failure, const std::function<bool(ChromPool*, unsigned)>& work);
    std::string PoolName(unsigned index) const;
    // The pools' labels, in pool order.
    std::vector<std::string> PoolNames() const;
    // prefix.generation.label[.dataset][number]extension
    std::string PoolFileName(unsigned generation, unsigned index, const char* prefix, bool dataset,
                             const std::string& number, const char* extension) const;

    std::vector<ChromPool*> pools;
    unsigned generation;
    bool ready;
    std::map<std::string, Locus> labelMap;
    // The LD library makes the locus report on first use (GetLocusReport);
    // the shared pointer deletes it without this library knowing the type.
    std::shared_ptr<Visualization::LocusReport> locusReport;
    std::vector<ForcedAF> forcedAF;
    std::string prefix;
    unsigned nextPool;
    std::vector<std::string> failedLdOutputs;
    std::string loadFailure;
    // The generation last recorded, its files and record as placed.
    std::string recordedPrefix;
    unsigned recordedGeneration = 0;
    std::vector<PlacedFile> recordedFiles;
    // What the last reading of a saved generation's record found, for the
    // rest of that load.
    enum class Expectation { None, Record, WithoutRecord };
    Expectation expectation;
    unsigned expectedGeneration;
    std::string expectedPrefix;
    // "Generation 2 of p was not saved whole: ... while `found` is there ..."
    std::string NotSavedWhole(unsigned saved, const std::string& found) const;
};

} // namespace Simulation

#endif
