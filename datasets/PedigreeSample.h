#ifndef CORVANTA_DATASETS_PEDIGREESAMPLE_H
#define CORVANTA_DATASETS_PEDIGREESAMPLE_H

#include "datasets/Sample.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Simulation {

// Datasets of nuclear families (DATASET PED). Every family has two founders
// drawn from the pools (one unreserved chromosome pair per pool, as for a
// case-control individual) and children bred from them by delayed crossing;
// the disease model gives every child its status, and a family is kept only
// when its children meet the affected and unaffected numbers of its family
// makeup. Each DATASET FAMTYPE line after the PED line adds one makeup.
//
// Numbering: every family takes the next family id (the first family a
// sample ever builds has id 1, and later datasets go on counting); within a
// family the father is 1, the mother 2 and the children 3, 4, ... in birth
// order, with father 1 and mother 2. The members of a family lie together in
// the individual list (father, mother, children), and familyPositions says
// where each family starts.
class PedigreeSample : public Sample {
public:
    // One family makeup: `count` families per dataset, each with at least
    // `affected` affected children and at least `unaffected` others, plus 0
    // to `extra` further children drawn anew for every attempt. The
    // continuous kind reads the three numbers as exact class counts.
    struct FamilyMakeup {
        unsigned count;
        unsigned affected;
        unsigned unaffected;
        unsigned extra;
    };
    // Where a family lies in the individual list: its father's index and
    // its member count (the children plus 2).
    struct FamilyPositionNode {
        unsigned firstIndex;
        unsigned memberCount;
    };

    // Breed pedigree children with the per-locus crossing
    // (PED_USE_ORIGINAL_CROSSING). The family build does not consult it:
    // children are always bred by delayed crossing.
    static inline bool UseOriginalCross = false;
    // Attempts at one family between two notices that none was found yet
    // (10,000,000).
    static unsigned long attemptNotice;
    // Attempts at one family after which the build gives up: the model (or
    // the pools) cannot give a family of the makeup. Ten times the notice
    // interval (100,000,000).
    static unsigned long maxAttemptsPerFamily;
    // The most children a family may have (affected + unaffected + extra of
    // a makeup) and the most families a makeup may ask for per dataset:
    // families are held whole in memory and every attempt breeds all its
    // children.
    static constexpr unsigned maxChildrenPerFamily = 1000;
    static constexpr unsigned maxFamiliesPerMakeup = 1000000;

    PedigreeSample(float genotypeError, float phenocopyError, float missingData, const char* label);
    ~PedigreeSample() override;

    // Appends the makeup {count, affected, unaffected, extra} and adds its
    // count to the families of a dataset. (The FAMTYPE line gives the count
    // last and the extra children third.)
    void AddFamilyType(unsigned affected, unsigned unaffected, unsigned count, unsigned extra);

    // Deletes the previous dataset's individuals and builds the families of
    // every makeup in order.
    void BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model) override;
    // Builds makeup.count families. A family that cannot be found in
    // maxAttemptsPerFamily attempts ends the run with a message naming the
    // sample and the makeup.
    virtual void BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model, FamilyMakeup& makeup);

    // Replaces children by phenocopies, makeup by makeup (see the per-makeup
    // form).
    void ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* model) override;
    // Replaces affected × makeup.count × rate affected children, picked at
    // random over the whole sample, by new children of the same parents
    // with status 1 and id + 100. A replacement is bred like every child
    // (delayed crossing and the present genotypes of the pools), so that it
    // resolves with its family.
    virtual void ApplyPhenocopyError(PoolManager* pools, FamilyMakeup& makeup, StatusModel::PenetranceModel* model);

    // Sets the family-id counter to 0 and forgets the individuals (without
    // deleting them) and their family positions.
    void Reset() override;
    // Sets the family-id counter to 1.
    void ResetPedID();

    std::string Details() override;
    // "-<label>.ped".
    std::string GetDescriptor() override;
    std::string GetType() override;
    std::string GetLabel() override;
    // "DATASET PED ..." and one "DATASET FAMTYPE ..." line per makeup.
    std::string GetDetails() override;
    std::string GetSummary() override;
    void GenerateReport(std::ostream& os, unsigned width) override;

    // Pedigree records of every family, families in a shuffled order.
    unsigned WriteDataset(std::ostream& os, unsigned* counts) override;
    using Sample::WriteDataset;
    // Pedigree records of every included individual in list order.
    virtual unsigned WriteDataset(std::ostream& os, unsigned* counts, FamilyMakeup& makeup);
    // The header ("PED ", version 1) and the records of every family in a
    // shuffled order, the pedigree columns going to `meta`. A sample without
    // makeups writes nothing.
    unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data) override;
    virtual unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data, FamilyMakeup& makeup);
    bool UsesMeta() override;
    void LoadBinarySample(std::ifstream* data, std::ifstream* meta, unsigned individualCount,
                          unsigned chromosomeCount, std::vector<unsigned>& lociPerChromosome) override;
    // The locus map "<prefix>.map" and the data description "<prefix>.dat"
    // ("A Disease", then "M <locus label>"), each listing the loci that the
    // records hold, written under a temporary name, checked and renamed. A
    // file that cannot be written throws Utility::Exception::FileNotWritable
    // after "FileIOError: " and its name.
    void WriteSnpDetails(const char* prefix, PoolManager* pools) override;
    // "<prefix>.map" and "<prefix>.dat".
    std::vector<std::string> SnpDetailFiles(const std::string& prefix) const override;

    // The members of one family: for each pool, an unreserved chromosome
    // pair and the alleles the pool holds for it.
    static void DrawIndividual(PoolManager& pools, Individual& individual);
    // For each pool, the alleles the pool holds for the individual (a child:
    // its model-locus alleles read through its parents).
    static void ApplyPresentGenotypes(PoolManager& pools, Individual& individual);
    // Marks the individual's chromosome pairs as used in every pool.
    static void ReserveIndividual(PoolManager& pools, Individual& individual);

    // Per dataset the two founders of every family are drawn and reserved;
    // every family of a makeup holds them and up to affected + unaffected +
    // extra children.
    Demand GetDemand() const override;
    // Refuses a makeup whose families the model makes impossible, or so
    // unlikely that the build would give up (maxAttemptsPerFamily) with a
    // chance above 999 in 1000. A child's genotype may combine any alleles
    // the pools hold, so only the largest chance of a status over such
    // genotypes is used: at least k of the n children of an attempt are of
    // a status with a chance of at most C(n, k) x that chance^k.
    void CheckChances(const ClassChances& chances) override;

    unsigned GetPedId() const { return pedId; }
    unsigned GetFamilyCount() const { return familyCount; }
    const std::vector<FamilyMakeup>& GetFamilyTypes() const { return familyTypes; }
    const std::vector<FamilyPositionNode>& GetFamilyPositions() const { return familyPositions; }

protected:
    // The families in the order they are written: a copy of familyPositions
    // shuffled with the global generator (for i = 1 .. n - 1, swap i with a
    // uniform j from 0 to i).
    std::vector<FamilyPositionNode> ShuffledFamilies() const;
    // Calls `write` for every included member of every family, families in
    // a newly shuffled order, each father, mother, then children; returns
    // the number of members written.
    unsigned ForEachIncludedMember(const std::function<void(Individual&)>& write);
    // The text records of every family in a shuffled order.
    unsigned WriteFamilies(std::ostream& os, unsigned* counts, bool withOutcome);
    // The loci the records hold, as map or data-description lines.
    void WriteLocusList(std::ostream& os, PoolManager* pools, bool map) const;
    // Appends an accepted family: its position, then father, mother and
    // children; reserves the father's chromosome pairs, then the mother's.
    void AcceptFamily(PoolManager& pools, Individual* father, Individual* mother,
                      std::vector<Individual*>& children);

    // The members of an attempt at a family, owned until it is accepted.
    typedef std::vector<std::unique_ptr<Individual>> Brood;
    // The founders of an attempt at family pedId: father (id 1) and mother
    // (id 2), the mother drawn from the pools first.
    void DrawFounders(PoolManager& pools, std::unique_ptr<Individual>& father, std::unique_ptr<Individual>& mother);
    // An accepted attempt: the mother, then the father get their statuses,
    // and the family is appended and its founders reserved (AcceptFamily).
    void KeepFamily(PoolManager& pools, StatusModel::PenetranceModel* model, std::unique_ptr<Individual>& father,
                    std::unique_ptr<Individual>& mother, Brood& children);
    // "Sample <label> (<Details()>), family makeup <i> of <n> ..." for the
    // messages that end the run.
    std::string NameMakeup(const FamilyMakeup& makeup);
    // Counts one attempt at a family; the notice after every attemptNotice
    // attempts, and the end of the run once the attempts reach
    // maxAttemptsPerFamily.
    void CountAttempt(unsigned long& sinceNotice, unsigned long& attempts, const FamilyMakeup& makeup,
                      const std::string& wanted);
    // The phenocopies of one makeup: `perFamily` x the makeup's family count
    // x rate in single precision, truncated; 0 for a rate that is not
    // positive.
    static unsigned ReplacementCount(std::uint64_t perFamily, unsigned families, float rate);
    // Replaces `replacements` children, picked at random among those
    // `eligible` accepts (each tried once), by what `breed` makes of each;
    // the replacement takes the child's place. Asking for more children
    // than are eligible ends the run with a message naming the makeup and
    // `kind` (the children counted).
    void ReplaceChildren(const FamilyMakeup& makeup, unsigned replacements, const char* kind,
                         const std::function<bool(const Individual&)>& eligible,
                         const std::function<Individual*(Individual& child)>& breed);
    // Ends the run naming the makeup when the logarithm of the chance that
    // its families are all found lies below that of ClassChances::hopeless;
    // `needs` says what a family needs and the chances that were used.
    void RefuseHopelessMakeup(const FamilyMakeup& makeup, double logAttempt, const std::string& needs);

    unsigned pedId;
    std::vector<FamilyPositionNode> familyPositions;
    std::vector<FamilyMakeup> familyTypes;
    unsigned familyCount;
    std::string label;
};

// Families under a continuous disease model (DATASET PED_CONT). Every child
// gets an outcome and its class from the model, and a family is kept only
// when its children fall into the classes in exactly the numbers of its
// makeup: `affected` children of class 0 (above the upper threshold),
// `unaffected` of class 1 (below the lower threshold) and `extra` of class 2
// (between them). When `affected` equals `unaffected` every child is wanted
// of class 0. A child of class 3 (outside the model's minimum or maximum) is
// set aside and another is bred for its place, with the next id.
class PedigreeContinuousSample : public PedigreeSample {
public:
    using PedigreeSample::PedigreeSample;

    // Children bred in a row that fall outside the model's minimum or
    // maximum before the build (or a phenocopy's population draws) give up.
    static unsigned long maxOutOfRangeInARow;

    using PedigreeSample::ApplyPhenocopyError;
    // Replaces (affected + unaffected + extra) × makeup.count × rate
    // children, picked at random over the whole sample, by new children of
    // the same parents and id whose class and outcome are drawn from the
    // model's population distribution (never class 3).
    void ApplyPhenocopyError(PoolManager* pools, FamilyMakeup& makeup, StatusModel::PenetranceModel* model) override;
    // The records carry the outcome after the affection.
    unsigned WriteDataset(std::ostream& os, unsigned* counts) override;
    using PedigreeSample::WriteDataset;
    unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data) override;
    unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data, FamilyMakeup& makeup) override;
    // True only for a continuous model; otherwise says why on the error
    // stream.
    bool Verify(StatusModel::PenetranceModel* model) override;
    // Refuses, besides hopeless makeups (exact class counts, the children
    // of class 3 set aside), a model under which no child can be placed (every
    // outcome outside the minimum or maximum), and phenocopies that the
    // grand distribution cannot give.
    void CheckChances(const ClassChances& chances) override;
    // Tallies every member by class: 0, 1, and any other in the third table.
    void AppendGenotypeCountsToReport(std::vector<StatusModel::DiseaseLocus> loci) override;
    // "Left Tail " (class 1, below the lower threshold), "Right Tail "
    // (class 0, above the upper threshold) and "Mid Section ".
    void ReportGenotypeCounts(std::vector<StatusModel::DiseaseLocus> loci, std::ostream& os) override;
    // Only the data description "<prefix>.dat", with "T Outcome" after
    // "A Disease"; no map.
    void WriteSnpDetails(const char* prefix, PoolManager* pools) override;
    // "<prefix>.dat".
    std::vector<std::string> SnpDetailFiles(const std::string& prefix) const override;
    using PedigreeSample::BuildSample;
    void BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model, FamilyMakeup& makeup) override;
    // "A Disease", "T outcome" and "M <locus id>" for every locus.
    void WriteDatFile(PoolManager* pools, std::ostream& os);

protected:
    // The exact numbers of children of classes 0, 1 and 2 a family of the
    // makeup needs (equal first two numbers: every child of class 0); returns
    // the number of children.
    static std::uint64_t ClassTargets(const FamilyMakeup& makeup, std::uint64_t target[3]);
};

// Pedigree samples of mixed families (DATASET FLEXIPED). There is no family
// build for this kind: the configuration refuses its lines, and building one
// ends the run with a message saying so.
class PedigreeMixedSample : public PedigreeSample {
public:
    using PedigreeSample::PedigreeSample;

    using PedigreeSample::BuildSample;
    void BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model) override;
    std::string Details() override;
};

} // namespace Simulation

#endif
