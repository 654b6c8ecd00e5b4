/*
 * Draws a case/control sample, with an optional third status 2, from a PoolManager and writes it
 * out. BuildSample draws candidates, gives each a status under the penetrance model, and keeps
 * those that fit a still-open quota. It reserves their chromosomes in the pools and aborts after
 * maxCandidatesWithoutKeep rejects in a row. CheckChances and CheckPhenocopies test the quotas
 * against the status chances and the phenocopy error. ApplyPhenocopyError then swaps affected
 * individuals for freshly drawn ones that are given status 1. The remaining methods build names,
 * reports, VEXA text or binary datasets and a map file from the raw Individual pointers held in
 * `individuals`.
 */
#include "datasets/BasicSample.h"

#include "foundation/Fatal.h"
#include "foundation/Random.h"
#include "foundation/SafeFile.h"
#include "genome/PoolManager.h"
#include "models/PenetranceModel.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace Simulation {

// Number of consecutive rejected candidates after which BuildSample aborts; CheckChances also
// passes it to LogFillChance to judge whether a quota can be filled before that limit.
unsigned long BasicSample::maxCandidatesWithoutKeep = 10000000ul;

// A null label is stored as an empty string, so later text and file names never read a null
// pointer.
BasicSample::BasicSample(unsigned quota1, unsigned quota0, unsigned quota2, float genotypeError,
                         float phenocopyError, float missingData, const char* label)
    : Sample(genotypeError, phenocopyError, missingData), quota1(quota1), quota0(quota0), quota2(quota2),
      label(label ? label : "") {}

BasicSample::~BasicSample() {}

// ------------------------------------------------------------- drawing

Individual* BasicSample::DrawCandidate(PoolManager& pools, unsigned id) {
    // The unique_ptr frees the candidate if DrawIndividual throws; on success, ownership passes to
    // the caller through release().
    std::unique_ptr<Individual> candidate(new Individual(id, id, pools.GetPoolCount()));
    pools.DrawIndividual(*candidate);
    return candidate.release();
}

void BasicSample::Reserve(PoolManager& pools, Individual* individual) { pools.ReserveIndividual(*individual); }

void BasicSample::BuildSample(PoolManager& pools, StatusModel::PenetranceModel* model) {
    // With all three quotas at zero nothing is drawn and the sample stays empty.
    if (quota1 == 0 && quota0 == 0 && quota2 == 0)
        return;
    unsigned open1 = quota1, open0 = quota0, open2 = quota2;
    unsigned accepted = 0;
    unsigned long sinceKeep = 0;
    while (open1 > 0 || open0 > 0 || open2 > 0) {
        // The candidate's id is the number accepted so far, so kept individuals get ids 0, 1, 2 in
        // order, and rejected candidates reuse the next id.
        std::unique_ptr<Individual> candidate(DrawCandidate(pools, accepted));
        const int status = candidate->ApplyStatus(model);
        // Any status other than 1, 0 or 2 leaves open null, so the candidate is rejected.
        unsigned* open = nullptr;
        if (status == 1)
            open = &open1;
        else if (status == 0)
            open = &open0;
        else if (status == 2)
            open = &open2;
        // The pointer is pushed before release(), so `individuals` owns the kept candidate and
        // Reserve gets the same object.
        if (open && *open > 0) {
            --*open;
            ++accepted;
            individuals.push_back(candidate.get());
            Reserve(pools, candidate.release());
            // Resetting on every keep makes the limit apply to rejects in a row, not to rejects in
            // total.
            sinceKeep = 0;
            continue;
        }
        // With the default limit of 10,000,000, the 10,000,000th reject in a row aborts with the
        // quotas still open.
        if (++sinceKeep >= maxCandidatesWithoutKeep) {
            std::ostringstream message;
            message << "Sample " << label << " (" << Details() << "): " << sinceKeep
                    << " candidates in a row were drawn from the pools without one that an open quota could keep "
                       "(still wanted: "
                    << OpenQuotas(open1, open0, open2) << "). The disease model does not seem able to give the status these quotas ask for: please "
                       "check the model and the counts of the DATASET line.\n";
            Utility::Abort(message.str());
        }
    }
}

// The status 2 count is named only when a status 2 quota was asked for.
std::string BasicSample::OpenQuotas(unsigned open1, unsigned open0, unsigned open2) const {
    std::ostringstream text;
    text << open1 << " of status 1, " << open0 << " of status 0";
    if (quota2 > 0)
        text << ", " << open2 << " of status 2";
    return text.str();
}

std::string BasicSample::ClassName(int status) const {
    // Any status other than 1 or 0 is named status 2.
    return status == 1 ? "status 1 (affected)" : status == 0 ? "status 0 (unaffected)" : "status 2";
}

// Truncates n times the error in float. For example, 1,000 × 0.05 gives 50 and 100 × 0.0149 gives
// 1. The negated test also returns 0 for zero, negative and NaN products, and a result of n or
// more is clamped to n.
std::uint64_t BasicSample::PhenocopiesOf(std::uint64_t n) const {
    const float product = static_cast<float>(n) * phenocopyError;
    if (!(product > 0.0f))
        return 0;
    if (static_cast<double>(product) >= static_cast<double>(n))
        return n;
    return static_cast<std::uint64_t>(product);
}

// Reserved exceeds held by the phenocopies, because each replacement reserves another drawn
// individual's chromosome pairs.
Sample::Demand BasicSample::GetDemand() const {
    const std::uint64_t n = static_cast<std::uint64_t>(quota1) + quota0 + quota2;
    Demand demand;
    demand.held = n;
    demand.reserved = n + PhenocopiesOf(n);
    return demand;
}

// Phenocopies replace affected individuals only, so they may not outnumber quota1. For example,
// quotas 100/100 with error 0.6 ask for 120 and abort; the chances are not used.
void BasicSample::CheckPhenocopies(const ClassChances& /*chances*/) {
    const std::uint64_t n = static_cast<std::uint64_t>(quota1) + quota0 + quota2;
    const std::uint64_t phenocopies = PhenocopiesOf(n);
    if (phenocopies <= quota1)
        return;
    std::ostringstream message;
    message << "Sample " << label << " (" << Details() << "): a phenocopy error of " << phenocopyError
            << " asks for " << phenocopies << " phenocopies among " << n << " individuals, but each replaces an "
            << "affected individual and only " << quota1
            << " are wanted. Please lower the phenocopy error of the DATASET line.\n";
    Utility::Abort(message.str());
}

// Classes are checked in the order 1, 0, 2. When chances.known is false the loop is skipped, but
// the phenocopy check below still runs.
void BasicSample::CheckChances(const ClassChances& chances) {
    const int statuses[3] = {1, 0, 2};
    const std::uint64_t quotas[3] = {quota1, quota0, quota2};
    const std::uint64_t total = quotas[0] + quotas[1] + quotas[2];
    for (int i = 0; i < 3 && chances.known; ++i) {
        if (quotas[i] == 0)
            continue;
        const double chance = chances.drawn[statuses[i]];
        const double fill = ClassChances::LogFillChance(quotas[i], total - quotas[i], chance, maxCandidatesWithoutKeep);
        // Written as a negated less-than, so a NaN fill chance is let through rather than
        // aborting.
        if (!(fill < std::log(ClassChances::hopeless)))
            continue;
        std::ostringstream message;
        message << "Sample " << label << " (" << Details() << "): " << quotas[i] << " individuals of "
                << ClassName(statuses[i]) << " are wanted in each dataset, but under the disease model an individual "
                << "drawn from the pools is of " << ClassName(statuses[i]) << " with a chance of "
                << (chances.drawnExact ? "" : "at most ") << chance;
        if (chance > 0.0)
            message << ": drawing, which gives up after " << maxCandidatesWithoutKeep
                    << " candidates in a row without one it can keep, would fill the quota with a chance below 1 "
                       "in "
                    << ClassChances::hopelessOneIn << ".";
        else
            message << ": no such individual can be drawn.";
        message << " Please check the disease model and the counts of the DATASET line.\n";
        Utility::Abort(message.str());
    }
    CheckPhenocopies(chances);
}

void BasicSample::ApplyPhenocopyError(PoolManager* pools, StatusModel::PenetranceModel* /*model*/) {
    const std::size_t n = individuals.size();
    if (n == 0 || !pools)
        return;
    // The count comes from HitsPerLocus for n and the error, not from PhenocopiesOf.
    const unsigned replacements = HitsPerLocus(n, phenocopyError);
    if (replacements == 0)
        return;
    std::size_t affected = 0;
    for (const Individual* individual : individuals)
        if (individual && individual->IsAffected())
            ++affected;
    // Only affected individuals are replaced, each at most once.
    if (affected < replacements) {
        std::ostringstream message;
        message << "Sample " << label << " (" << Details() << "): a phenocopy error of " << phenocopyError
                << " asks for " << replacements << " phenocopies among " << n << " individuals, but only "
                << affected << " of them are affected. Please lower the phenocopy error of the DATASET line.\n";
        Utility::Abort(message.str());
    }
    Utility::Random& generator = Utility::Random::globalGenerator;
    // New ids continue after the last individual's id; n > 0 was checked above.
    unsigned next = individuals.back()->GetID();
    // Each index is tried at most once. Since at least `replacements` individuals are affected,
    // enough affected indices remain for the loop to end.
    std::vector<char> examined(n, 0);
    for (unsigned done = 0; done < replacements;) {
        const int r = generator(static_cast<int>(n));
        if (examined[r])
            continue;
        examined[r] = 1;
        if (!individuals[r] || !individuals[r]->IsAffected())
            continue;
        ++next;
        std::unique_ptr<Individual> phenocopy(new Individual(next, next, pools->GetPoolCount()));
        // One chromosome pair is drawn per pool, stopping at the first pool that is missing.
        for (unsigned c = 0; c < pools->GetPoolCount(); ++c) {
            ChromPool* pool = pools->GetChromosome(c);
            if (!pool)
                break;
            pool->DrawIndividual(phenocopy.get());
        }
        // Status 1 is set directly, not through the model, so the phenocopy counts as affected
        // whatever its genotype.
        phenocopy->SetStatus(1);
        // A phenocopy is kept like any drawn individual: its chromosome pairs
        // must serve no other individual of the run.
        Reserve(*pools, phenocopy.get());
        // The replaced individual is freed only after its phenocopy has been drawn and reserved.
        delete individuals[r];
        individuals[r] = phenocopy.release();
        ++done;
    }
}

void BasicSample::Reset() { individuals.clear(); }

// ------------------------------------------------------------- texts

std::string BasicSample::Details() { return "Case/Control: " + label; }

// Precision 2 in the default float format keeps two significant digits. For example, genotype
// error 0.01 with the other rates 0 and label A gives "-1GE-A.vexa".
std::string BasicSample::GetDescriptor() {
    std::ostringstream text;
    text.precision(2);
    if (genotypeError > 0.0f)
        text << "-" << static_cast<double>(genotypeError) * 100 << "GE";
    if (phenocopyError > 0.0f)
        text << "-" << static_cast<double>(phenocopyError) * 100 << "PE";
    if (missingData > 0.0f)
        text << "-" << static_cast<double>(missingData) * 100 << "M";
    text << "-" << label << ".vexa";
    return text.str();
}

std::string BasicSample::GetType() { return "C/C"; }

std::string BasicSample::GetLabel() { return label; }

// Only the status 1 and status 0 counts appear; quota2 is not written.
std::string BasicSample::GetDetails() {
    std::ostringstream text;
    text << "DATASET CC " << label << " " << quota1 << " " << quota0 << " " << genotypeError << " "
         << phenocopyError << " " << missingData;
    return text.str();
}

std::string BasicSample::GetSummary() { return "Need to fix this (CC)"; }

// Each rate is printed as a percentage in an 8-wide field after width - 15 spaces; the caller's
// precision is saved here and restored at the end.
void BasicSample::GenerateReport(std::ostream& os, unsigned width) {
    const std::streamsize precision = os.precision();
    const int w = static_cast<int>(width);
    const float rates[3] = {genotypeError, phenocopyError, missingData};
    const char* const names[3] = {"% Genotype Error ", "% Phenocopy Error ", "% Missing Data "};
    for (int i = 0; i < 3; ++i) {
        os << std::setw(w - 15) << "";
        os.precision(2);
        os << std::setw(8) << static_cast<double>(rates[i]) * 100 << names[i] << "\n";
    }
    os << std::setw(w - 5) << "Case Control Sample : " << quota1 << "A/" << quota0 << "U\n";
    // Later output (model tables, frequencies) keeps its own precision.
    os.precision(precision);
}

// ------------------------------------------------------------- files

unsigned BasicSample::WriteDataset(std::ostream& os, unsigned* counts) {
    // The status column is written only when an affected quota was asked for.
    const bool withStatus = quota1 != 0;
    unsigned written = 0;
    // Null entries are skipped, so the returned count can be below the size of `individuals`.
    for (Individual* individual : individuals) {
        if (!individual)
            continue;
        individual->WriteVEXA(os, counts, withStatus);
        ++written;
    }
    return written;
}

unsigned BasicSample::WriteBinaryDataset(std::ostream& meta, std::ostream& data) {
    // The header goes before any record; the type tag is padded to four characters.
    WriteBinaryHeader(data, 1, "CC  ");
    const bool withMissing = missingData > 0.0f;
    const bool withStatus = quota1 != 0;
    unsigned written = 0;
    for (Individual* individual : individuals) {
        if (!individual)
            continue;
        individual->WriteVEXA(meta, data, withMissing, withStatus);
        ++written;
    }
    return written;
}

// Ids run from 0, and status is always read, while missing data is read only when missingData is
// above zero.
void BasicSample::LoadBinarySample(std::ifstream* data, std::ifstream* /*meta*/, unsigned individualCount,
                                   unsigned chromosomeCount, std::vector<unsigned>& lociPerChromosome) {
    for (unsigned i = 0; i < individualCount; ++i) {
        std::unique_ptr<Individual> individual(new Individual(i, 1000, chromosomeCount));
        individual->ReadBinaryVexa(data, missingData > 0.0f, true, lociPerChromosome);
        individuals.push_back(individual.release());
    }
}

std::vector<std::string> BasicSample::SnpDetailFiles(const std::string& prefix) const { return {prefix + ".map"}; }

void BasicSample::WriteSnpDetails(const char* prefix, PoolManager* pools) {
    // The qualified call uses this class's .map name even where SnpDetailFiles is overridden.
    const std::string name = BasicSample::SnpDetailFiles(prefix ? prefix : "").front();
    Utility::SafeFile file(name);
    if (!file.IsOpen())
        Utility::SafeFile::ReportUnwritable(name);
    std::ostream& out = file.Stream();
    for (unsigned c = 0; pools && c < pools->GetPoolCount(); ++c) {
        ChromPool* pool = pools->GetChromosome(c);
        if (!pool)
            break;
        // One line per written locus: chromosome label, locus label, location.
        for (const Locus& locus : pool->GetLoci())
            // Exactly the loci whose genotypes the matrix holds.
            if (Individual::WritesLocus(locus.GetMinAlleleFreq()))
                out << pool->GetLabel() << " " << locus.GetLabel() << " " << locus.GetLocation() << "\n";
    }
    file.Commit();
}

} // namespace Simulation
