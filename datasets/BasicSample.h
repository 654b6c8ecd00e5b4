#ifndef CORVANTA_DATASETS_BASICSAMPLE_H
#define CORVANTA_DATASETS_BASICSAMPLE_H

#include "datasets/Sample.h"

#include <string>

namespace Simulation {

// The case-control dataset (DATASET CC): a fixed number of affected and of
// unaffected individuals. Each candidate is a fresh random individual of the
// pools; the disease model gives it a status, and it is kept only while the
// quota of that status is still open. Kept individuals are reserved in every
// pool, so no pair of chromosomes serves two individuals of a run.
//
// The quotas are the targets of every dataset and never change. quota2 (a
// third class) is used only by the continuous-outcome samples built on this
// one; it is 0 for a case-control sample.
class BasicSample : public Sample {
public:
    // Candidates drawn in a row without one that an open quota could keep
    // before the draw is given up: the model cannot give the wanted status.
    static unsigned long maxCandidatesWithoutKeep;

    BasicSample(unsigned quota1, unsigned quota0, unsigned quota2, float genotypeError, float phenocopyError,
                float missingData, const char* label);
    ~BasicSample() override;

    // Draws candidates until every quota is met. A model that gives no
    // wanted status for maxCandidatesWithoutKeep candidates in a row ends the
    // run with a message naming the sample.
    void BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model) override;
    // Replaces floor(N * rate) affected individuals, chosen at random, by
    // fresh random individuals of the pools with status 1 (reserved like
    // every kept individual). Asking for more replacements than there are
    // affected individuals ends the run with a message naming the sample.
    void ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* model) override;
    void Reset() override;
    std::string Details() override;
    // "-<ge>GE-<pe>PE-<md>M-<label>.vexa", each rate part only when the rate
    // is above 0 (percent, two significant digits).
    std::string GetDescriptor() override;
    std::string GetType() override;
    std::string GetLabel() override;
    std::string GetDetails() override;
    std::string GetSummary() override;
    // One genotype-matrix row per individual, led by the status when the
    // affected quota is not 0.
    unsigned WriteDataset(std::ostream& os, unsigned* counts) override;
    using Sample::WriteDataset;
    unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data) override;
    void GenerateReport(std::ostream& os, unsigned width) override;
    void LoadBinarySample(std::ifstream* data, std::ifstream* meta, unsigned individualCount,
                          unsigned chromosomeCount, std::vector<unsigned>& lociPerChromosome) override;
    // The locus map: one line "<pool label> <locus label> <location>" per
    // locus that the genotype matrix holds (the same minor-allele-frequency
    // filter), pools in order. Written under a temporary name, checked and
    // renamed; a file that cannot be written throws
    // Utility::Exception::FileNotWritable after "FileIOError: " and its name.
    void WriteSnpDetails(const char* prefix, PoolManager* pools) override;
    // "<prefix>.map".
    std::vector<std::string> SnpDetailFiles(const std::string& prefix) const override;

    // Individuals per dataset: the quotas; reserved besides them: the
    // phenocopies, which are drawn and reserved like kept individuals.
    Demand GetDemand() const override;
    // Refuses a quota of a status that an individual drawn from the pools
    // can never have, or has so rarely that drawing would give up
    // (maxCandidatesWithoutKeep) with a chance above 999 in 1000; then the
    // phenocopies (CheckPhenocopies).
    void CheckChances(const ClassChances& chances) override;

    // The most phenocopies a dataset of n individuals asks for: floor(n x
    // rate) in single precision, at most n.
    std::uint64_t PhenocopiesOf(std::uint64_t n) const;

    unsigned GetQuota1() const { return quota1; }
    unsigned GetQuota0() const { return quota0; }
    unsigned GetQuota2() const { return quota2; }

protected:
    // What the quotas still want, for the message of a draw given up.
    virtual std::string OpenQuotas(unsigned open1, unsigned open0, unsigned open2) const;
    // The name of a status in messages ("status 1 (affected)").
    virtual std::string ClassName(int status) const;
    // Every phenocopy replaces an affected individual: a rate that asks for
    // more of them than the affected quota is refused.
    virtual void CheckPhenocopies(const ClassChances& chances);

    // A new individual of the pools: for every pool its chromosome pair
    // (unreserved) and the haplotypes the pool holds for it.
    Individual* DrawCandidate(PoolManager& pools, unsigned id);
    static void Reserve(PoolManager& pools, Individual* individual);

    unsigned quota1;
    unsigned quota0;
    unsigned quota2;
    std::string label;
};

} // namespace Simulation

#endif
