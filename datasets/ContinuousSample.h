#ifndef CORVANTA_DATASETS_CONTINUOUSSAMPLE_H
#define CORVANTA_DATASETS_CONTINUOUSSAMPLE_H

#include "datasets/BasicSample.h"

#include <string>

namespace Simulation {

// The continuous-outcome dataset (DATASET CONT and CONT_TAILS): individuals
// that carry an outcome drawn by the continuous model instead of an
// affection status. It draws like a case-control sample, the model's outcome
// classes taking the place of the status:
//   quota1  class 1, the lower tail (below the lower threshold); for CONT the
//           whole sample, since a model without thresholds puts every
//           outcome in class 1
//   quota0  class 0, the upper tail (above the upper threshold)
//   quota2  class 2, the middle section
// Class 3 (an outcome outside the model's accepted range) is never kept.
//
// It has no fields of its own and is made with the case-control constructor;
// the texts (Details, GetDetails, the descriptor, the report lines) are the
// case-control ones.
class ContinuousSample : public BasicSample {
public:
    using BasicSample::BasicSample;

    // Replaces floor(N * rate) draws' worth of individuals, any class, by
    // fresh random individuals of the pools whose outcome comes from the
    // model's grand distribution (not from their genotypes); each keeps the
    // id of the one it replaces. A position drawn twice uses up a draw, so
    // fewer may be replaced. An outcome outside the accepted range (class 3)
    // is drawn again with a new individual; a model that gives nothing else
    // for maxCandidatesWithoutKeep tries ends the run naming the sample.
    // `model` must be the continuous model.
    void ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* model) override;
    // One row per individual, led by the outcome when quota1 is not 0.
    unsigned WriteDataset(std::ostream& os, unsigned* counts) override;
    using Sample::WriteDataset;
    // The case-control header ("CC  "), then one record per individual
    // beginning with its outcome as a 32-bit float.
    unsigned WriteBinaryDataset(std::ostream& meta, std::ostream& data) override;
    // The model must be the continuous one. A sample that wants only class 1
    // needs a model without thresholds (its outcomes all fall in class 1);
    // a sample that wants the upper tail or the middle needs thresholds.
    // Otherwise says why on the error stream (for a discrete model, with the
    // model's note) and returns false.
    bool Verify(StatusModel::PenetranceModel* model) override;
    // Tallies by outcome class: class 0 (upper tail) in the first table,
    // class 1 (lower tail) in the second, any other in the third.
    void AppendGenotypeCountsToReport(std::vector<StatusModel::DiseaseLocus> loci) override;
    // The table by outcome class: rows "Left Tail" (the lower tail),
    // "Right Tail" (the upper tail) and "Mid Section"; the tallies are freed.
    void ReportGenotypeCounts(std::vector<StatusModel::DiseaseLocus> loci, std::ostream& os) override;

protected:
    std::string OpenQuotas(unsigned open1, unsigned open0, unsigned open2) const override;
    std::string ClassName(int status) const override;
    // A phenocopy may replace any individual, but needs an outcome of the
    // grand distribution within the model's accepted range: a model whose
    // grand outcomes lie outside it always (or so nearly that
    // maxCandidatesWithoutKeep tries would not find one) is refused.
    void CheckPhenocopies(const ClassChances& chances) override;
};

} // namespace Simulation

#endif
