// Families under a continuous disease model: exact class counts, the
// continuous phenocopy pass, the model check and the count tables.

#include "datasets/PedigreeSample.h"

#include "foundation/Fatal.h"
#include "foundation/Random.h"
#include "genome/PoolManager.h"
#include "models/ContinuousModel.h"
#include "models/PenetranceModel.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

namespace Simulation {

// Builds and checks families under a continuous model, where each child's outcome falls in class 0
// (upper tail), 1 (lower tail), 2 (middle) or 3 (outside the accepted range). ClassTargets turns a
// makeup into exact per-class counts. CheckChances uses those counts to refuse hopeless makeups
// before BuildSample breeds families by rejection until one matches them. Phenocopies then replace
// random children with ones whose outcome comes from the grand distribution. This limit caps
// consecutive class-3 results when breeding and when drawing phenocopies, and sets the number of
// tries in the odds tests of CheckChances.
unsigned long PedigreeContinuousSample::maxOutOfRangeInARow = 10000000ul;

// Accepts only a non-null continuous model. A discrete model has its note printed before the
// general message; a null model gets only the general message.
bool PedigreeContinuousSample::Verify(StatusModel::PenetranceModel* model) {
    if (model && model->IsContinuous())
        return true;
    if (model)
        std::cerr << StatusModel::PenetranceModel::discreteModelNote;
    std::cerr << "Users must define a continuous model to be used with continuous datasets. Please see the manual "
                 "for instructions on properly configuring continuous datasets. \n"
              << std::flush;
    return false;
}

// Writes the exact number of children wanted in classes 0, 1 and 2 (from affected, unaffected and
// extra) and returns their sum. For example, 1 affected, 3 unaffected and 2 extra give {1, 3, 2}
// and 6 children; 2, 2, 1 give {5, 0, 0}; 0, 0, 3 also meet the equal-tails rule and give {3, 0,
// 0}.
std::uint64_t PedigreeContinuousSample::ClassTargets(const FamilyMakeup& makeup, std::uint64_t target[3]) {
    target[0] = makeup.affected;
    target[1] = makeup.unaffected;
    target[2] = makeup.extra;
    const std::uint64_t children = target[0] + target[1] + target[2];
    // Equal numbers of the two tails ask for every child of class 0.
    if (target[0] == target[1]) {
        target[0] = children;
        target[1] = 0;
        target[2] = 0;
    }
    return children;
}

void PedigreeContinuousSample::CheckChances(const ClassChances& chances) {
    // Without known chances nothing can be tested, so every makeup passes.
    if (!chances.known)
        return;
    // The chance, at most, that one place of a child is filled within the
    // children allowed in a row outside the minimum or maximum.
    const double outside = chances.bredLeastOutOfRange;
    const double placed = ClassChances::HitWithin(outside, maxOutOfRangeInARow);
    // Only makeups that will breed at least one child need in-range outcomes, so a sample of
    // childless or zero-count makeups never reaches this abort.
    const bool anyChildren = std::any_of(familyTypes.begin(), familyTypes.end(), [](const FamilyMakeup& m) {
        return m.count > 0 && static_cast<std::uint64_t>(m.affected) + m.unaffected + m.extra > 0;
    });
    if (anyChildren && placed < ClassChances::hopeless) {
        std::ostringstream message;
        message << "Sample " << label << " (" << Details() << "): under the disease model a child's outcome lies "
                << "outside the model's accepted range (MIN_THRESHOLD, MAX_THRESHOLD) with a chance of at least "
                << outside << ", whatever its genotype, so the families' children cannot be placed. Please check "
                << "the thresholds of the mean table.\n";
        Utility::Abort(message.str());
    }
    static const char* const names[3] = {"class 0 (the upper tail)", "class 1 (the lower tail)",
                                          "class 2 (the middle)"};
    // Each makeup is tested with the same targets BuildSample will demand, so the check and the
    // build agree on what a family must hold.
    for (const FamilyMakeup& makeup : familyTypes) {
        if (makeup.count == 0)
            continue;
        std::uint64_t target[3];
        const std::uint64_t children = ClassTargets(makeup, target);
        // Starts at log 1 and keeps the smallest log chance over the wanted classes; a makeup with
        // no nonzero target keeps 0 and is never refused.
        double logAttempt = 0.0;
        std::ostringstream needs;
        needs << "each family needs exactly";
        const char* separator = " ";
        for (int c = 0; c < 3; ++c) {
            if (target[c] == 0)
                continue;
            logAttempt =
                std::min(logAttempt, ClassChances::LogAtLeast(children, target[c], chances.bredPlacedMost[c]));
            needs << separator << target[c] << (target[c] == 1 ? " child of " : " children of ") << names[c] << " (a child's chance at most "
                  << chances.bredPlacedMost[c] << ")";
            separator = ", ";
        }
        needs << " under the disease model, whatever the genotypes of its parents.";
        RefuseHopelessMakeup(makeup, logAttempt, needs.str());
    }

    // The phenocopy test needs the grand distribution's class chances; without them it is skipped.
    if (!chances.hasPopulation)
        return;
    bool phenocopies = false;
    for (const FamilyMakeup& makeup : familyTypes) {
        // Counts every child, not just the affected ones, because continuous phenocopies may
        // replace any child.
        const std::uint64_t perFamily = static_cast<std::uint64_t>(makeup.affected) + makeup.unaffected + makeup.extra;
        phenocopies = phenocopies || ReplacementCount(perFamily, makeup.count, phenocopyError) > 0;
    }
    // population[3] is the grand distribution's chance of class 3; phenocopy draws repeat while
    // they land there, so a chance too high to clear within the limit is refused before the build.
    if (phenocopies && ClassChances::HitWithin(chances.population[3], maxOutOfRangeInARow) < ClassChances::hopeless)
        Utility::Abort(ClassChances::NoPhenocopyMessage("Sample " + label + " (" + Details() + ")",
                                                        chances.population[3]));
}

void PedigreeContinuousSample::BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model,
                                           FamilyMakeup& makeup) {
    std::uint64_t target[3];
    const std::uint64_t children = ClassTargets(makeup, target);
    std::ostringstream wanted;
    wanted << "exactly " << target[0] << " children of class 0, " << target[1] << " of class 1 and " << target[2]
           << " of class 2";

    for (unsigned f = 0; f < makeup.count; ++f) {
        ++pedId;
        // The counters start afresh for each family, so the attempt limit applies per family, not
        // per makeup.
        unsigned long sinceNotice = 0, attempts = 0;
        for (;;) {
            CountAttempt(sinceNotice, attempts, makeup, wanted.str());
            std::unique_ptr<Individual> father, mother;
            DrawFounders(pools, father, mother);

            Brood brood;
            // Caps the up-front reservation at 64, so a very large child count does not allocate
            // everything before the first child exists.
            brood.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(children, 64)));
            std::uint64_t placed[3] = {0, 0, 0};
            bool unknownClass = false;
            // Founders were made with 1 and 2, so children number from 3. The id also advances
            // past discarded class-3 children, so kept ids may skip.
            unsigned long nextId = 3;
            unsigned long outOfRange = 0;
            while (brood.size() < children) {
                std::unique_ptr<Individual> child(father->DLCross(mother.get(), nextId++));
                ApplyPresentGenotypes(pools, *child);
                const int status = child->ApplyStatus(model);
                if (status == 3) {
                    // Outside the model's minimum or maximum: another child
                    // takes the place.
                    if (++outOfRange >= maxOutOfRangeInARow) {
                        std::ostringstream message;
                        message << NameMakeup(makeup) << ": " << outOfRange
                                << " children in a row were bred with an outcome outside the model's minimum or "
                                   "maximum threshold (family "
                                << pedId << "). Please check the thresholds of the model.\n";
                        Utility::Abort(message.str());
                    }
                    continue;
                }
                // Resetting on every in-range child makes the limit count only out-of-range
                // children in a row.
                outOfRange = 0;
                // A status outside 0 to 3 cannot be tallied, so it marks the whole attempt for
                // rejection instead of indexing past placed.
                if (status >= 0 && status < 3)
                    ++placed[status];
                else
                    unknownClass = true;
                brood.push_back(std::move(child));
            }
            // The counts must match exactly, not as a minimum. A rejected attempt's founders and
            // brood are destroyed by their unique_ptrs when the loop repeats.
            if (unknownClass || placed[0] != target[0] || placed[1] != target[1] || placed[2] != target[2])
                continue;

            // Ownership of the founders and children passes to the sample here, and only for a
            // family that matched.
            KeepFamily(pools, model, father, mother, brood);
            break;
        }
    }
}

void PedigreeContinuousSample::ApplyPhenocopyError(PoolManager* pools, FamilyMakeup& makeup,
                                                   StatusModel::PenetranceModel* model) {
    const std::uint64_t perFamily =
        static_cast<std::uint64_t>(makeup.affected) + makeup.unaffected + makeup.extra;
    // Truncates all children of the makeup times the rate; for example, 4 children × 10 families ×
    // 0.05 = 2 replacements.
    const unsigned replacements = ReplacementCount(perFamily, makeup.count, phenocopyError);
    if (replacements == 0)
        return;
    StatusModel::ContinuousModel* continuous = dynamic_cast<StatusModel::ContinuousModel*>(model);
    if (!continuous)
        Utility::Abort(NameMakeup(makeup) + ": phenocopies of a continuous pedigree sample draw their outcome from "
                                            "a continuous model, and the model is not one.\n");
    // Any individual with both parents is a candidate, whatever its class.
    ReplaceChildren(
        makeup, replacements, "children", [](const Individual&) { return true; },
        [&](Individual& child) {
            std::unique_ptr<Individual> phenocopy;
            float outcome = 0.0f;
            int status = 3;
            // Each retry breeds a fresh individual; the loop ends only when the outcome lands in
            // classes 0 to 2.
            for (unsigned long drawn = 0; status == 3; ++drawn) {
                if (drawn >= maxOutOfRangeInARow) {
                    std::ostringstream message;
                    message << NameMakeup(makeup) << ": " << drawn
                            << " phenocopies in a row were drawn with an outcome outside the model's minimum or "
                               "maximum threshold. Please check the thresholds of the model.\n";
                    Utility::Abort(message.str());
                }
                // Bred like every child of the family, so that its genotypes
                // resolve from its parents' at every locus.
                phenocopy.reset(child.GetFather()->DLCross(child.GetMother(), child.GetID()));
                if (pools)
                    ApplyPresentGenotypes(*pools, *phenocopy);
                // The outcome and class come from the model's grand distribution, not from the
                // genotypes just bred.
                status = continuous->DrawPopulationStatus(outcome);
            }
            // The drawn outcome and its class are set explicitly, because no ApplyStatus call is
            // made on the phenocopy.
            phenocopy->SetOutcome(outcome);
            phenocopy->SetStatus(status);
            return phenocopy.release();
        });
}

void PedigreeContinuousSample::AppendGenotypeCountsToReport(std::vector<StatusModel::DiseaseLocus> loci) {
    // Uses the shared tallies by outcome class rather than by affection status.
    TallyByClass(loci);
}

void PedigreeContinuousSample::ReportGenotypeCounts(std::vector<StatusModel::DiseaseLocus> loci, std::ostream& os) {
    WriteClassTable(loci, os);
}

} // namespace Simulation
