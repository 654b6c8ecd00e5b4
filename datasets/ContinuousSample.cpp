/*
 * Makes samples for continuous disease models, whose classes are the lower tail (1), the upper
 * tail (0) and the middle (2) of the outcome. Verify checks before drawing that the quotas fit
 * whether the model has thresholds. OpenQuotas and ClassName give the case-control messages these
 * class names. CheckPhenocopies and ApplyPhenocopyError handle phenocopies: replacements are fresh
 * pool individuals whose outcome comes from the model's grand distribution, reserved in the pools
 * like drawn individuals. The writers add each individual's outcome, and genotype counts are
 * tallied per class.
 */
#include "datasets/ContinuousSample.h"

#include "foundation/Fatal.h"
#include "foundation/Random.h"
#include "genome/PoolManager.h"
#include "models/ContinuousModel.h"

#include <iostream>
#include <memory>
#include <sstream>

namespace Simulation {

namespace {

// The continuous model behind a model pointer, or null for any other kind.
StatusModel::ContinuousModel* AsContinuous(StatusModel::PenetranceModel* model) {
    // IsContinuous is asked first, and the cast still gives null when a model claims to be
    // continuous but is of another type.
    if (!model || !model->IsContinuous())
        return nullptr;
    return dynamic_cast<StatusModel::ContinuousModel*>(model);
}

} // namespace

// ------------------------------------------------------------- checks

bool ContinuousSample::Verify(StatusModel::PenetranceModel* model) {
    StatusModel::ContinuousModel* continuous = AsContinuous(model);
    // A null model prints only the general message; a discrete model first prints its own note.
    if (!continuous) {
        if (model)
            std::cerr << StatusModel::PenetranceModel::discreteModelNote;
        std::cerr << "Users must define a continuous model to be used with continuous datasets. Please see the "
                     "manual for instructions on properly configuring continuous datasets. \n"
                  << std::flush;
        return false;
    }
    // Without thresholds every outcome is class 1, so only a sample of class
    // 1 alone can be drawn; with them, class 1 alone would be the lower tail
    // only, which a plain sample does not ask for.
    const bool lowerOnly = quota0 == 0 && quota2 == 0;
    // Example: quota1 100, quota0 50 and no thresholds gives lowerOnly false and HasThresholds
    // false, so the sample is refused because no outcome could ever be class 0.
    if (lowerOnly != continuous->HasThresholds())
        return true;
    std::cerr << "Unable to create a continuous model with tails without specifying a proper grand mean. Please "
                 "see manual for instructions on setting the grand mean for the disease model.\n";
    std::cerr << "Sample " << label << " wants " << quota1 << " of the lower tail, " << quota2
              << " of the middle and " << quota0 << " of the upper tail; the model "
              << (continuous->HasThresholds() ? "has" : "has no") << " thresholds";
    if (continuous->HasThresholds())
        std::cerr << " (" << continuous->lower << " and " << continuous->upper << ")";
    std::cerr << ".\n" << std::flush;
    return false;
}

std::string ContinuousSample::OpenQuotas(unsigned open1, unsigned open0, unsigned open2) const {
    std::ostringstream text;
    text << open1 << " of the lower tail, " << open2 << " of the middle, " << open0 << " of the upper tail";
    return text.str();
}

std::string ContinuousSample::ClassName(int status) const {
    switch (status) {
    case 1:
        return "class 1 (the lower tail)";
    case 0:
        return "class 0 (the upper tail)";
    case 2:
        return "class 2 (the middle)";
    default:
        return "class 3 (outside the accepted range)";
    }
}

void ContinuousSample::CheckPhenocopies(const ClassChances& chances) {
    if (!chances.known || !chances.hasPopulation)
        return;
    // Summed in 64 bits so that three large unsigned quotas cannot wrap.
    const std::uint64_t n = static_cast<std::uint64_t>(quota1) + quota0 + quota2;
    // When the rate asks for no phenocopies at all, the grand distribution is never used, so
    // nothing is checked.
    if (PhenocopiesOf(n) == 0)
        return;
    // Each replacement may try maxCandidatesWithoutKeep outcomes.
    if (ClassChances::HitWithin(chances.population[3], maxCandidatesWithoutKeep) < ClassChances::hopeless)
        Utility::Abort(ClassChances::NoPhenocopyMessage("Sample " + label + " (" + Details() + ")",
                                                        chances.population[3]));
}

// ------------------------------------------------------------- phenocopies

void ContinuousSample::ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* model) {
    const std::size_t n = individuals.size();
    if (n == 0 || !pools)
        return;
    // The draws are random picks, not distinct individuals: see the skip below.
    const unsigned draws = HitsPerLocus(n, phenocopyError);
    if (draws == 0)
        return;
    StatusModel::ContinuousModel* continuous = AsContinuous(model);
    if (!continuous)
        Utility::Abort("Sample " + label + " (" + Details() +
                       "): phenocopy error of a continuous sample draws its outcomes from the grand distribution "
                       "of a continuous disease model, and the model in use is not one.\n");

    Utility::Random& generator = Utility::Random::globalGenerator;
    std::vector<char> replaced(n, 0);
    for (unsigned d = 0; d < draws; ++d) {
        const int r = generator(static_cast<int>(n));
        // A pick that lands on an already replaced individual is skipped, not redrawn, so fewer
        // than draws individuals can end up replaced.
        if (replaced[r])
            continue;
        // The replacement takes the ID of the individual it replaces; an empty slot uses its index
        // instead.
        const unsigned id = individuals[r] ? individuals[r]->GetID() : static_cast<unsigned>(r);
        // Each try draws a new candidate and a new outcome. A candidate whose outcome is refused
        // is freed by the unique_ptr and never reserved.
        for (unsigned long tries = 1;; ++tries) {
            std::unique_ptr<Individual> replacement(DrawCandidate(*pools, id));
            float outcome = 0.0f;
            const int outcomeClass = continuous->DrawPopulationStatus(outcome);
            // Only classes 0 to 2 are kept; class 3 (outside the accepted range) and any negative
            // result mean another try.
            if (outcomeClass >= 0 && outcomeClass <= 2) {
                replacement->SetStatus(outcomeClass);
                replacement->SetOutcome(outcome);
                // Kept like any drawn individual: its chromosome pairs serve
                // no other individual of the run.
                Reserve(*pools, replacement.get());
                delete individuals[r];
                individuals[r] = replacement.release();
                replaced[r] = 1;
                break;
            }
            // With maxCandidatesWithoutKeep at 1000, a single replacement gives up after 1000
            // refused outcomes and ends the run.
            if (tries >= maxCandidatesWithoutKeep) {
                std::ostringstream message;
                message << "Sample " << label << " (" << Details() << "): " << tries
                        << " outcomes in a row drawn from the grand distribution of the model for phenocopy error "
                           "lay outside its accepted range (MIN_THRESHOLD, MAX_THRESHOLD). Please check the grand "
                           "mean and the thresholds of the mean table, or set the phenocopy error of the DATASET "
                           "line to 0.\n";
                Utility::Abort(message.str());
            }
        }
    }
}

// ------------------------------------------------------------- files

unsigned ContinuousSample::WriteDataset(std::ostream& os, unsigned* counts) {
    // The outcome is written only when the lower-tail quota is not 0, in the same way as the
    // status column of a case-control sample.
    const bool withOutcome = quota1 != 0;
    unsigned written = 0;
    for (Individual* individual : individuals) {
        // Empty slots are skipped and not counted, so the count returned is the number of rows
        // actually written.
        if (!individual)
            continue;
        individual->WriteContinuous(os, counts, withOutcome);
        ++written;
    }
    return written;
}

unsigned ContinuousSample::WriteBinaryDataset(std::ostream& meta, std::ostream& data) {
    // The header goes to the data stream before any row, and missing-data marks are written only
    // when the missing-data rate is above 0.
    WriteBinaryHeader(data, 1, "CC  ");
    const bool withMissing = missingData > 0.0f;
    const bool withOutcome = quota1 != 0;
    unsigned written = 0;
    for (Individual* individual : individuals) {
        if (!individual)
            continue;
        individual->WriteContinuous(meta, data, withMissing, withOutcome);
        ++written;
    }
    return written;
}

// ------------------------------------------------------------ genotype counts

void ContinuousSample::AppendGenotypeCountsToReport(std::vector<StatusModel::DiseaseLocus> loci) {
    // Genotypes are tallied per class (lower tail, middle, upper tail) instead of by affection
    // status.
    TallyByClass(loci);
}

void ContinuousSample::ReportGenotypeCounts(std::vector<StatusModel::DiseaseLocus> loci, std::ostream& os) {
    // The table is written from the tallies that AppendGenotypeCountsToReport collected.
    WriteClassTable(loci, os);
}

} // namespace Simulation
