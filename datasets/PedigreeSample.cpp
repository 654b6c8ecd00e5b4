// The pedigree sample: family makeups, the family build, phenocopy error and
// the texts that describe the sample.

#include "datasets/PedigreeSample.h"

#include "foundation/Fatal.h"
#include "foundation/Random.h"
#include "foundation/Saturating.h"
#include "genome/PoolManager.h"
#include "models/PenetranceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

namespace Simulation {

// Builds families that meet each FAMTYPE makeup by repeated rejection sampling, stores them in
// individuals with one position entry per family, and applies phenocopy error. BuildSample draws
// founders, breeds a brood and keeps it only if it meets the makeup. CountAttempt prints progress
// and aborts after too many attempts. CheckChances and RefuseHopelessMakeup abort early for
// makeups the model can hardly meet. ReplaceChildren swaps randomly chosen eligible children for
// bred phenocopies. The other methods produce the sample's descriptive texts and report.
// attemptNotice sets how often a progress line is printed; maxAttemptsPerFamily sets when a family
// is given up.
unsigned long PedigreeSample::attemptNotice = 10000000ul;
unsigned long PedigreeSample::maxAttemptsPerFamily = 100000000ul;

// The product is taken in float and truncated. For example, 2 affected × 15 families × 0.1 = 3. A
// zero, negative or NaN product gives 0, and a product at or above the unsigned limit is clamped
// to it.
unsigned PedigreeSample::ReplacementCount(std::uint64_t perFamily, unsigned families, float rate) {
    const float product = static_cast<float>(perFamily * families) * rate;
    if (!(product > 0.0f))
        return 0;
    if (product >= 4294967295.0f)
        return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(product);
}

PedigreeSample::PedigreeSample(float genotypeError, float phenocopyError, float missingData, const char* label)
    : Sample(genotypeError, phenocopyError, missingData), pedId(0), familyCount(0), label(label ? label : "") {}

PedigreeSample::~PedigreeSample() {}

void PedigreeSample::AddFamilyType(unsigned affected, unsigned unaffected, unsigned count, unsigned extra) {
    // The aggregate is filled in FamilyMakeup's field order, which differs from the argument
    // order: the count comes first.
    familyTypes.push_back(FamilyMakeup{count, affected, unaffected, extra});
    familyCount += count;
}

// ------------------------------------------------------------- pools

void PedigreeSample::DrawIndividual(PoolManager& pools, Individual& individual) { pools.DrawIndividual(individual); }

void PedigreeSample::ApplyPresentGenotypes(PoolManager& pools, Individual& individual) {
    pools.ApplyPresentGenotypes(individual);
}

void PedigreeSample::ReserveIndividual(PoolManager& pools, Individual& individual) { pools.ReserveIndividual(individual); }

// ------------------------------------------------------------- building

void PedigreeSample::BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model) {
    // Every makeup is built in turn after the sample is emptied, and pedId keeps counting across
    // makeups, so family ids are unique across the whole sample.
    Purge();
    familyPositions.clear();
    for (FamilyMakeup& makeup : familyTypes)
        BuildSample(pools, model, makeup);
}

std::string PedigreeSample::NameMakeup(const FamilyMakeup& makeup) {
    // The makeup is found by address, so a copy that is not in familyTypes leaves number at 0 and
    // the "n of m" part is omitted.
    std::size_t number = 0;
    for (std::size_t i = 0; i < familyTypes.size(); ++i)
        if (&familyTypes[i] == &makeup)
            number = i + 1;
    std::ostringstream text;
    text << "Sample " << label << " (" << Details() << "), family makeup ";
    if (number > 0)
        text << number << " of " << familyTypes.size() << " ";
    text << "(DATASET FAMTYPE " << makeup.affected << " " << makeup.unaffected << " " << makeup.extra << " "
         << makeup.count << ")";
    return text.str();
}

void PedigreeSample::CountAttempt(unsigned long& sinceNotice, unsigned long& attempts, const FamilyMakeup& makeup,
                                  const std::string& wanted) {
    // A progress line is printed once sinceNotice has passed attemptNotice, and the counter then
    // restarts from 0.
    if (sinceNotice > attemptNotice) {
        std::cout << "Unable to find a complete dataset after " << attemptNotice << " tries\n" << std::flush;
        sinceNotice = 0;
    } else {
        ++sinceNotice;
    }
    // The attempt counter is checked after incrementing, so a family gets at most
    // maxAttemptsPerFamily attempts before the run aborts.
    if (++attempts > maxAttemptsPerFamily) {
        std::ostringstream message;
        message << NameMakeup(makeup) << ": no family with " << wanted << " was found in " << maxAttemptsPerFamily
                << " attempts at family " << pedId
                << ". The disease model does not seem able to give the families this makeup asks for: please "
                   "check the model and the FAMTYPE line.\n";
        Utility::Abort(message.str());
    }
}

void PedigreeSample::AcceptFamily(PoolManager& pools, Individual* father, Individual* mother,
                                  std::vector<Individual*>& children) {
    // Records where the family starts and its size (children plus the two founders). The write
    // order below, father, mother, then children, must match this entry.
    familyPositions.push_back(
        FamilyPositionNode{static_cast<unsigned>(individuals.size()), static_cast<unsigned>(children.size() + 2)});
    individuals.push_back(father);
    individuals.push_back(mother);
    individuals.insert(individuals.end(), children.begin(), children.end());
    // Only the founders are reserved in the pools; the children hold bred genotypes.
    ReserveIndividual(pools, *father);
    ReserveIndividual(pools, *mother);
}

void PedigreeSample::DrawFounders(PoolManager& pools, std::unique_ptr<Individual>& father,
                                  std::unique_ptr<Individual>& mother) {
    const unsigned poolCount = pools.GetPoolCount();
    father.reset(new Individual(1, pedId, poolCount));
    mother.reset(new Individual(2, pedId, poolCount));
    // The mother is drawn before the father, which fixes the order in which the pools are consumed
    // for each attempt.
    DrawIndividual(pools, *mother);
    DrawIndividual(pools, *father);
}

void PedigreeSample::KeepFamily(PoolManager& pools, StatusModel::PenetranceModel* model,
                                std::unique_ptr<Individual>& father, std::unique_ptr<Individual>& mother,
                                Brood& children) {
    // Founders get a status only once the family is kept, so rejected attempts never apply the
    // model to their parents.
    mother->ApplyStatus(model);
    father->ApplyStatus(model);
    std::vector<Individual*> kept;
    kept.reserve(children.size());
    // Each release hands ownership to the vector of raw pointers that AcceptFamily stores.
    for (std::unique_ptr<Individual>& child : children)
        kept.push_back(child.release());
    AcceptFamily(pools, father.release(), mother.release(), kept);
}

void PedigreeSample::BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model, FamilyMakeup& makeup) {
    const std::uint64_t wantedAffected = makeup.affected;
    const std::uint64_t wantedOthers = makeup.unaffected;
    const unsigned extra = makeup.extra;
    Utility::Random& generator = Utility::Random::globalGenerator;
    std::ostringstream wanted;
    wanted << "at least " << wantedAffected << " affected and " << wantedOthers << " unaffected children";

    for (unsigned f = 0; f < makeup.count; ++f) {
        ++pedId;
        unsigned long sinceNotice = 0, attempts = 0;
        for (;;) {
            std::uint64_t children = wantedAffected + wantedOthers;
            // Each attempt draws its own number of extra children with generator(extra + 1). For
            // example, 2 affected, 1 unaffected and 2 extra give 3 to 5 children.
            if (extra > 0)
                children += static_cast<std::uint64_t>(generator(static_cast<long>(extra) + 1));
            CountAttempt(sinceNotice, attempts, makeup, wanted.str());

            std::unique_ptr<Individual> father, mother;
            DrawFounders(pools, father, mother);
            Brood brood;
            brood.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(children, 64)));
            std::uint64_t affected = 0;
            for (std::uint64_t k = 0; k < children; ++k) {
                brood.emplace_back(father->DLCross(mother.get(), k + 3));
                ApplyPresentGenotypes(pools, *brood.back());
                // Any nonzero status counts as affected.
                if (brood.back()->ApplyStatus(model) != 0)
                    ++affected;
            }
            // Minimums, not exact counts: a brood of 4 with 3 affected meets 2 affected and 1
            // unaffected.
            if (affected < wantedAffected || children - affected < wantedOthers)
                continue;   // the attempt's members are deleted with it

            KeepFamily(pools, model, father, mother, brood);
            break;
        }
    }
}

// ------------------------------------------------------------- checks

Sample::Demand PedigreeSample::GetDemand() const {
    Demand demand;
    for (const FamilyMakeup& makeup : familyTypes) {
        // Each family holds its two founders plus the most children it can have. Saturating
        // arithmetic keeps huge makeups from wrapping around.
        const std::uint64_t members = Utility::SaturatingAdd(
            2u, static_cast<std::uint64_t>(makeup.affected) + makeup.unaffected + makeup.extra);
        // Only the two founders per family are reserved in the pools.
        demand.reserved = Utility::SaturatingAdd(demand.reserved, 2ull * makeup.count);
        demand.held = Utility::SaturatingAdd(demand.held, Utility::SaturatingMultiply(makeup.count, members));
    }
    return demand;
}

void PedigreeSample::RefuseHopelessMakeup(const FamilyMakeup& makeup, double logAttempt, const std::string& needs) {
    // Written with a negation so that a NaN result counts as not hopeless and the makeup passes.
    if (!(ClassChances::LogFamiliesFound(makeup.count, maxAttemptsPerFamily, logAttempt) <
          std::log(ClassChances::hopeless)))
        return;
    std::ostringstream message;
    message << NameMakeup(makeup) << ": " << needs;
    // A log chance of minus infinity means the model cannot give such a family at all, so no
    // attempt count would help.
    if (logAttempt == -std::numeric_limits<double>::infinity())
        message << " No such family can be found.";
    else
        message << " The build, which gives up after " << maxAttemptsPerFamily << " attempts at a family, would find "
                << "its " << makeup.count << " families with a chance below 1 in "
                << ClassChances::hopelessOneIn << ".";
    message << " Please check the disease model and the FAMTYPE line.\n";
    Utility::Abort(message.str());
}

void PedigreeSample::CheckChances(const ClassChances& chances) {
    if (!chances.known)
        return;
    for (const FamilyMakeup& makeup : familyTypes) {
        if (makeup.count == 0)
            continue;
        const std::uint64_t children = static_cast<std::uint64_t>(makeup.affected) + makeup.unaffected + makeup.extra;
        // Uses the most children a family can have (all extras bred) and the best per-child
        // chances, so this chance is an upper bound; a makeup is refused only when even that bound
        // is hopeless.
        const double logAttempt =
            std::min(ClassChances::LogAtLeast(children, makeup.affected, chances.bredMost[1]),
                     ClassChances::LogAtLeast(children, makeup.unaffected, chances.bredMost[0]));
        std::ostringstream needs;
        needs << "each family needs at least " << makeup.affected << " affected and " << makeup.unaffected
              << " unaffected children among at most " << children << ", but under the disease model a child is "
              << "affected with a chance of at most " << chances.bredMost[1] << " and unaffected with a chance of at "
              << "most " << chances.bredMost[0] << ", whatever the genotypes of its parents.";
        RefuseHopelessMakeup(makeup, logAttempt, needs.str());
    }
}

// ------------------------------------------------------------- phenocopies

void PedigreeSample::ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* model) {
    for (FamilyMakeup& makeup : familyTypes)
        ApplyPhenocopyError(pools, makeup, model);
}

void PedigreeSample::ApplyPhenocopyError(PoolManager* pools, FamilyMakeup& makeup,
                                         StatusModel::PenetranceModel* /*model*/) {
    // Only affected children are counted and replaced. For example, 2 affected × 10 families ×
    // 0.05 = 1 phenocopy.
    const unsigned replacements = ReplacementCount(makeup.affected, makeup.count, phenocopyError);
    if (replacements == 0)
        return;
    ReplaceChildren(
        makeup, replacements, "affected children",
        [](const Individual& child) { return child.IsAffected(); },
        [&](Individual& child) {
            // Bred like every child of the family, so that its genotypes
            // resolve from its parents' at every locus.
            std::unique_ptr<Individual> phenocopy(child.GetFather()->DLCross(child.GetMother(), child.GetID() + 100ul));
            if (pools)
                ApplyPresentGenotypes(*pools, *phenocopy);
            // The phenocopy's status is set to 1 directly instead of being drawn from the model.
            phenocopy->SetStatus(1);
            return phenocopy.release();
        });
}

void PedigreeSample::ReplaceChildren(const FamilyMakeup& makeup, unsigned replacements, const char* kind,
                                     const std::function<bool(const Individual&)>& eligible,
                                     const std::function<Individual*(Individual& child)>& breed) {
    const auto isCandidate = [&](const Individual* individual) {
        // Founders have no parents and are never candidates, since a phenocopy must be bred from a
        // child's parents.
        return individual && individual->GetFather() && individual->GetMother() && eligible(*individual);
    };
    const std::size_t n = individuals.size();
    std::size_t candidates = 0;
    for (const Individual* individual : individuals)
        if (isCandidate(individual))
            ++candidates;
    // Every pick must find a child not tried yet.
    if (candidates < replacements) {
        std::ostringstream message;
        message << NameMakeup(makeup) << ": a phenocopy error of " << phenocopyError << " asks for "
                << replacements << " phenocopies, but the sample holds only " << candidates << " " << kind
                << ". Please lower the phenocopy error of the DATASET line.\n";
        Utility::Abort(message.str());
    }
    Utility::Random& generator = Utility::Random::globalGenerator;
    std::vector<char> tried(n, 0);
    for (unsigned done = 0; done < replacements;) {
        // Picks uniformly among all individuals, founders included. A pick that is a non-candidate
        // or was tried before is discarded, so no child is replaced twice.
        const std::size_t i = static_cast<std::size_t>(generator(static_cast<int>(n)));
        if (tried[i])
            continue;
        tried[i] = 1;
        if (!isCandidate(individuals[i]))
            continue;
        // The replacement is bred while the old child still exists, because breed reads its
        // parents and id. Only then is the old child deleted and its slot reused.
        Individual* replacement = breed(*individuals[i]);
        delete individuals[i];
        individuals[i] = replacement;
        ++done;
    }
}

// ------------------------------------------------------------- state

void PedigreeSample::Reset() {
    // BuildSample increments pedId before each family, so after this the first family built is
    // numbered 1.
    pedId = 0;
    individuals.clear();
    // The positions describe individuals the sample no longer holds.
    familyPositions.clear();
}

void PedigreeSample::ResetPedID() { pedId = 1; }

// ------------------------------------------------------------- texts

std::string PedigreeSample::Details() { return "Pedigree Sample: " + label; }

std::string PedigreeSample::GetDescriptor() { return "-" + label + ".ped"; }

std::string PedigreeSample::GetType() { return "PED"; }

std::string PedigreeSample::GetLabel() { return label; }

std::string PedigreeSample::GetDetails() {
    std::ostringstream text;
    // Reproduces the sample's DATASET lines, with each FAMTYPE written in the order affected,
    // unaffected, extra, count.
    text << "DATASET PED " << label << " " << genotypeError << " " << phenocopyError << " " << missingData << "\n";
    for (const FamilyMakeup& makeup : familyTypes)
        text << "DATASET FAMTYPE " << makeup.affected << " " << makeup.unaffected << " " << makeup.extra << " "
             << makeup.count << "\n";
    return text.str();
}

std::string PedigreeSample::GetSummary() {
    long long individualsEstimate = 0;
    for (const FamilyMakeup& makeup : familyTypes)
        individualsEstimate += static_cast<long long>(makeup.count) *
                               (static_cast<long long>(makeup.affected) + makeup.unaffected + makeup.extra / 2 + 2);
    std::ostringstream text;
    text << familyTypes.size() << " Family Types\t~" << individualsEstimate << " Individuals";
    return text.str();
}

void PedigreeSample::GenerateReport(std::ostream& os, unsigned width) {
    const std::streamsize precision = os.precision();
    const int w = static_cast<int>(width);
    const float rates[3] = {genotypeError, phenocopyError, missingData};
    const char* const names[3] = {"% Genotype Error ", "% Phenocopy Error ", "% Missing Data "};
    for (int i = 0; i < 3; ++i) {
        // Pads each rate line by the report width less 15, or not at all for narrower widths.
        os << std::setw(w > 15 ? w - 15 : 0) << "";
        // In the stream's default float format this means two significant digits, so a rate of
        // 0.05 prints as 5.
        os.precision(2);
        os << std::setw(8) << static_cast<double>(rates[i]) * 100.0 << names[i] << std::endl;
    }
    for (std::size_t i = 0; i < familyTypes.size(); ++i) {
        const FamilyMakeup& makeup = familyTypes[i];
        os << std::setw(w) << "Pedigree Sample " << i + 1 << "(" << makeup.count << ") : " << makeup.affected
           << "A/" << makeup.unaffected << "U " << std::endl;
    }
    // Later output (model tables, frequencies) keeps its own precision.
    os.precision(precision);
}

// ------------------------------------------------------------- mixed kind

void PedigreeMixedSample::BuildSample(PoolManager& /*pools*/, StatusModel::PenetranceModel* /*model*/) {
    // The sample is emptied before aborting, so no family of an earlier build remains in it.
    Purge();
    familyPositions.clear();
    Utility::Abort("Sample " + label + " (" + Details() +
                   "): pedigree samples of mixed families (DATASET FLEXIPED) have no family build and are not "
                   "supported.\n");
}

std::string PedigreeMixedSample::Details() { return "Mixed Pedigree Sample: " + label; }

} // namespace Simulation
