#ifndef CORVANTA_DATASETS_SAMPLE_H
#define CORVANTA_DATASETS_SAMPLE_H

#include "datasets/ClassChances.h"
#include "genome/ChromPool.h"
#include "genome/DiseaseModel.h"
#include "genome/Individual.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <functional>
#include <string>
#include <vector>

namespace Simulation {

class PoolManager;

namespace StatusModel {
class PenetranceModel;
}

// One configured kind of dataset: how many individuals (or families) of which
// status to draw from the pools, the error rates applied to them, and how the
// result is written. Every DATASET line of the configuration makes one.
//
// A sample holds the individuals of one dataset at a time, in the order they
// were added, and owns them all, parents and children alike: Purge deletes
// them together (after each dataset's files are written), so parents outlive
// their children's pending crossings. Reset only forgets them.
//
// For each dataset the dataset-writing loop calls, in this order: BuildSample,
// AppendGenotypeCountsToReport, ApplyPhenocopyError, the pool manager's
// ResolveGenotypes (which calls ResolveGenotypes below once per pool),
// ApplyErrors, the writers, Purge. ReportGenotypeCounts follows the sample's
// last dataset.
class Sample {
public:
    // The rates are fractions of individuals per locus (genotype error,
    // missing data) and of the sample (phenocopy error).
    Sample(float genotypeError, float phenocopyError, float missingData);
    virtual ~Sample();
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    // Draws the individuals and gives each a status. The model may be null
    // (status 1 or 0 with equal chance).
    virtual void BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model) = 0;
    // Genotype error: at every locus of every pool, exactly floor(N * rate)
    // distinct individuals have their genotype moved one step.
    virtual void ApplyGenocopyError(PoolManager* pools);
    virtual void ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* model) = 0;
    // Missing data: at every locus of every pool, exactly floor(N * rate)
    // distinct individuals get that genotype marked missing.
    virtual void ApplyMissingData(PoolManager* pools);
    // Genotype error, then missing data.
    virtual void ApplyErrors(PoolManager* pools);
    virtual void Reset() = 0;
    // Deletes every individual and empties the list.
    virtual void Purge();
    virtual std::string Details() = 0;
    // The dataset file-name suffix.
    virtual std::string GetDescriptor() = 0;
    virtual std::string GetType() = 0;
    virtual std::string GetLabel() = 0;
    // The configuration line that describes the sample.
    virtual std::string GetDetails() = 0;
    virtual std::string GetSummary() = 0;
    // Writes the text dataset; returns the number of individuals written.
    virtual unsigned WriteDataset(std::ostream& os, unsigned* counts) = 0;
    // Writes the text dataset to the named file: under a temporary name,
    // checked and renamed into place. A file that cannot be written is
    // reported ("FileIOError: " and the name) and throws
    // Utility::Exception::FileNotWritable.
    virtual unsigned WriteDataset(const char* filename, unsigned* counts);
    // Writes the binary dataset: the header, then one record per individual.
    virtual unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data) = 0;
    // The sample's lines of the settings report.
    virtual void GenerateReport(std::ostream& os, unsigned width) = 0;
    // True when the binary dataset has a meta file beside it.
    virtual bool UsesMeta();
    // True when the model suits the sample kind; otherwise says why on the
    // error stream and returns false.
    virtual bool Verify(StatusModel::PenetranceModel* model);
    // The first individual's locus count over all its chromosomes; 0 for an
    // empty sample.
    virtual unsigned GetSnpCount();
    // Fills the sample from the records of a binary dataset.
    virtual void LoadBinarySample(std::ifstream* data, std::ifstream* meta, unsigned individualCount,
                                  unsigned chromosomeCount, std::vector<unsigned>& lociPerChromosome) = 0;
    // Tallies the individuals' multi-locus genotypes at the model loci:
    // affected ones in the first table, the others in the second.
    virtual void AppendGenotypeCountsToReport(std::vector<StatusModel::DiseaseLocus> loci);
    // Writes the tallies as a table and frees them. A sample that was never
    // tallied reports rows of zeros.
    virtual void ReportGenotypeCounts(std::vector<StatusModel::DiseaseLocus> loci, std::ostream& os);
    // Writes the locus map of a text dataset: the file named by the prefix
    // and ".map".
    virtual void WriteSnpDetails(const char* prefix, PoolManager* pools) = 0;
    // The files WriteSnpDetails writes for the prefix, in the order written.
    virtual std::vector<std::string> SnpDetailFiles(const std::string& prefix) const = 0;

    // What one dataset asks of the pools: the individuals drawn from them and
    // reserved (each holds a pair of chromosomes of every pool that no later
    // draw of the run gives out again), and the individuals held at once.
    // Worked out without wrapping (a sum or product that does not fit stops
    // at the largest 64-bit value).
    struct Demand {
        std::uint64_t reserved = 0;
        std::uint64_t held = 0;
    };
    virtual Demand GetDemand() const;
    // Ends the run with a message naming the sample and the class when the
    // model and the pools make one of its quotas (or its phenocopies)
    // impossible, or so unlikely that drawing would reach its bound first
    // (see ClassChances). Draws nothing; a sample kind without quotas checks
    // nothing.
    virtual void CheckChances(const ClassChances& chances);

    // Completes the genotypes of every individual on one pool: with
    // `usePool`, the pool hands each individual drawn from it its complete
    // chromosomes and completes its pending crossings; otherwise each
    // individual completes its crossings itself. False (after the pool's
    // message) when the pool does not hold an individual's chromosomes.
    bool ResolveGenotypes(ChromPool* pool, unsigned long chromosome, bool usePool) {
        bool resolved = true;
        std::vector<unsigned> scratch;
        for (Individual* individual : individuals) {
            if (usePool)
                resolved = pool->ResolveGenotypes(individual) && resolved;
            else
                individual->ResolveGenotypes(static_cast<unsigned>(chromosome), scratch);
        }
        return resolved;
    }

    // The binary dataset header: the 4-byte type, "LE", then 32-bit
    // little-endian words: version, 32, the missing-data flag, the individual
    // count, the chromosome count C of the first individual and its C locus
    // counts. An empty sample gives 0 individuals and 0 chromosomes.
    void WriteBinaryHeader(std::ostream& os, unsigned version, const char* type);
    // genotype * 3^(count - position - 1): the share of the locus at
    // `position` in the genotype index.
    static unsigned GetMultiplier(unsigned genotype, unsigned position, unsigned count);
    // The genotype index of the codes, the first code most significant.
    static unsigned BuildGenotypeIndex(std::vector<unsigned>& genotypes);
    // "AA", "Aa" or "aa" with the letter of the locus at `position`.
    static std::string BuildGenotypeLabel(unsigned genotype, unsigned position);
    static std::string BuildGenotypeLabel(unsigned* genotypes, unsigned count);
    // The labels of all 3^count multi-locus genotypes in index order.
    static void BuildGenotypeLabels(std::vector<std::string>& labels, unsigned count);
    // GetDetails() and a line end.
    void WriteConfiguration(std::ostream& os);

    // Reads a binary dataset back into a new sample (owned by the caller).
    // Its individuals are given the locus lists of the pools, which must
    // match the file's chromosome and locus counts. Prints why and returns
    // null for a file of another type, a header that is not this program's,
    // or counts that do not match the pools; a data file that cannot be
    // opened ends the process; a record cut short throws
    // Utility::Exception::FileIO naming the file.
    static Sample* ParseBinaryFile(const char* dataFile, const char* metaFile, unsigned ignored, PoolManager* pools);

    // Takes ownership of an individual.
    void Add(Individual* individual) { individuals.push_back(individual); }
    const std::vector<Individual*>& GetIndividuals() const { return individuals; }
    float GetGenotypeError() const { return genotypeError; }
    float GetPhenocopyError() const { return phenocopyError; }
    float GetMissingData() const { return missingData; }
    // The tallies (empty until the first tally and after the report).
    const std::vector<unsigned>& GetFirstRowCounts() const { return firstRowCounts; }
    const std::vector<unsigned>& GetSecondRowCounts() const { return secondRowCounts; }
    const std::vector<unsigned>& GetThirdRowCounts() const { return thirdRowCounts; }

protected:
    void ForEachLocusHit(PoolManager* pools, unsigned hits,
                         const std::function<void(unsigned, unsigned, Individual&)>& apply);
    // floor(N * rate) in single precision, at most N (0 for a rate that is
    // not positive).
    static unsigned HitsPerLocus(std::size_t n, float rate);
    // Makes the three tables of 3^n counters, zeroed, when there are none.
    void PrepareTallies(std::size_t lociCount);
    // The genotype index of an individual at the model loci.
    static unsigned GenotypeIndex(const Individual& individual, const std::vector<StatusModel::DiseaseLocus>& loci);
    // Writes one table: the header of genotype labels, then one row per
    // (name, counters); the counters are freed afterwards.
    void WriteCountTable(std::vector<StatusModel::DiseaseLocus>& loci, std::ostream& os,
                         const std::vector<std::pair<const char*, std::vector<unsigned>*>>& rows);
    void FreeTallies();
    // The continuous kinds' tally: by outcome class, class 0 (upper tail) in
    // the first table, class 1 (lower tail) in the second, any other class
    // in the third.
    void TallyByClass(const std::vector<StatusModel::DiseaseLocus>& loci);
    // Their table: "Left Tail " (class 1), "Right Tail " (class 0) and
    // "Mid Section "; the tallies are freed afterwards.
    void WriteClassTable(std::vector<StatusModel::DiseaseLocus>& loci, std::ostream& os);

    std::vector<Individual*> individuals;
    float genotypeError;
    float phenocopyError;
    float missingData;
    std::vector<unsigned> firstRowCounts;
    std::vector<unsigned> secondRowCounts;
    std::vector<unsigned> thirdRowCounts;
};

} // namespace Simulation

#endif
