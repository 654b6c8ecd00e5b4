// The files of pedigree datasets: the ".ped" records, the locus map and
// data description, and the binary dataset with its meta file.

#include "datasets/PedigreeSample.h"

#include "foundation/Random.h"
#include "foundation/SafeFile.h"
#include "genome/PoolManager.h"

#include <iostream>
#include <utility>

namespace Simulation {

// Writes pedigree datasets, with families in a random order and members in their stored order, and
// writes the locus files that describe the genotype columns. ShuffledFamilies and
// ForEachIncludedMember drive the text and binary writers. WriteLocusList applies the same locus
// filter as the records, so map and data lines match the columns. Detail files are written through
// SafeFile and committed only after their content is written. The continuous kind adds the outcome
// to each row and writes only the data description.
std::vector<PedigreeSample::FamilyPositionNode> PedigreeSample::ShuffledFamilies() const {
    // Only the order of families is shuffled. Each family's first index and member count are kept,
    // so its members stay together.
    std::vector<FamilyPositionNode> order = familyPositions;
    Utility::Random& generator = Utility::Random::globalGenerator;
    // Swaps each position i with one drawn by generator(i + 1). With zero or one family the loop
    // does not run and the order is unchanged.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(generator(static_cast<int>(i + 1)));
        std::swap(order[i], order[j]);
    }
    return order;
}

// Calls write for each member that is included in the dataset and returns how many were written.
unsigned PedigreeSample::ForEachIncludedMember(const std::function<void(Individual&)>& write) {
    unsigned written = 0;
    for (const FamilyPositionNode& family : ShuffledFamilies())
        for (unsigned m = 0; m < family.memberCount; ++m) {
            const std::size_t at = static_cast<std::size_t>(family.firstIndex) + m;
            // A recorded position past the end of individuals is treated like a null member and
            // skipped, instead of being read out of range.
            Individual* member = at < individuals.size() ? individuals[at] : nullptr;
            if (!member || !member->DoIncludeInDataset())
                continue;
            write(*member);
            ++written;
        }
    return written;
}

unsigned PedigreeSample::WriteFamilies(std::ostream& os, unsigned* counts, bool withOutcome) {
    return ForEachIncludedMember([&](Individual& member) { member.WritePedigree(os, counts, withOutcome); });
}

unsigned PedigreeSample::WriteDataset(std::ostream& os, unsigned* counts) { return WriteFamilies(os, counts, false); }

// Ignores the makeup and writes every included individual in stored order, without shuffling.
unsigned PedigreeSample::WriteDataset(std::ostream& os, unsigned* counts, FamilyMakeup& /*makeup*/) {
    unsigned written = 0;
    for (Individual* individual : individuals) {
        if (!individual || !individual->DoIncludeInDataset())
            continue;
        individual->WritePedigree(os, counts, false);
        ++written;
    }
    return written;
}

unsigned PedigreeSample::WriteBinaryDataset(std::ostream& meta, std::ostream& data) {
    // With no makeups, returns 0 before any header is written.
    if (familyTypes.empty())
        return 0;
    // The first makeup is passed only to satisfy the signature; the overload ignores it and writes
    // every family.
    return WriteBinaryDataset(meta, data, familyTypes.front());
}

unsigned PedigreeSample::WriteBinaryDataset(std::ostream& meta, std::ostream& data, FamilyMakeup& /*makeup*/) {
    WriteBinaryHeader(data, 1, "PED ");
    // Missing genotypes are written only when a nonzero missing-data rate was set.
    const bool withMissing = missingData > 0.0f;
    return ForEachIncludedMember([&](Individual& member) { member.WritePedigree(meta, data, withMissing, true); });
}

bool PedigreeSample::UsesMeta() { return true; }

void PedigreeSample::LoadBinarySample(std::ifstream* /*data*/, std::ifstream* /*meta*/, unsigned /*individualCount*/,
                                      unsigned /*chromosomeCount*/, std::vector<unsigned>& /*lociPerChromosome*/) {
    std::cout << "We haven't done binary pedigree loading yet!\n" << std::flush;
}

void PedigreeSample::WriteLocusList(std::ostream& os, PoolManager* pools, bool map) const {
    // Stops at the first null chromosome, so later chromosomes are not listed either.
    for (unsigned c = 0; pools && c < pools->GetPoolCount(); ++c) {
        ChromPool* pool = pools->GetChromosome(c);
        if (!pool)
            break;
        for (const Locus& locus : pool->GetLoci()) {
            // Exactly the loci whose genotypes the records hold, so that the
            // columns and the lines describe the same loci.
            if (!Individual::WritesLocus(locus.GetMinAlleleFreq()))
                continue;
            if (map)
                os << pool->GetLabel() << " " << locus.GetLabel() << " " << locus.GetLocation() << "\n";
            else
                os << "M " << locus.GetLabel() << "\n";
        }
    }
}

namespace {

// A file that matters: written under a temporary name, checked, renamed.
template <typename Body>
void WriteSafely(const std::string& name, Body body) {
    // If the temporary file cannot be opened, ReportUnwritable handles it; otherwise the body
    // writes and Commit puts the file in place.
    Utility::SafeFile file(name);
    if (!file.IsOpen())
        Utility::SafeFile::ReportUnwritable(name);
    body(file.Stream());
    file.Commit();
}

} // namespace

std::vector<std::string> PedigreeSample::SnpDetailFiles(const std::string& prefix) const {
    return {prefix + ".map", prefix + ".dat"};
}

void PedigreeSample::WriteSnpDetails(const char* prefix, PoolManager* pools) {
    // The qualified call keeps the base list of two names even for a subclass that overrides it,
    // so both files[0] and files[1] exist. A null prefix gives names that start with the extension
    // alone.
    const std::vector<std::string> files = PedigreeSample::SnpDetailFiles(prefix ? prefix : "");
    WriteSafely(files[0], [&](std::ostream& os) { WriteLocusList(os, pools, true); });
    WriteSafely(files[1], [&](std::ostream& os) {
        os << "A Disease\n";
        WriteLocusList(os, pools, false);
    });
}

// ------------------------------------------------------------- continuous kind

unsigned PedigreeContinuousSample::WriteDataset(std::ostream& os, unsigned* counts) {
    // The continuous rows carry each member's outcome, unlike the base rows.
    return WriteFamilies(os, counts, true);
}

unsigned PedigreeContinuousSample::WriteBinaryDataset(std::ostream& meta, std::ostream& data) {
    return PedigreeSample::WriteBinaryDataset(meta, data);
}

unsigned PedigreeContinuousSample::WriteBinaryDataset(std::ostream& meta, std::ostream& data, FamilyMakeup& makeup) {
    return PedigreeSample::WriteBinaryDataset(meta, data, makeup);
}

std::vector<std::string> PedigreeContinuousSample::SnpDetailFiles(const std::string& prefix) const {
    return {prefix + ".dat"};
}

void PedigreeContinuousSample::WriteSnpDetails(const char* prefix, PoolManager* pools) {
    // Only a data description is written; its trait line names the outcome column that continuous
    // rows carry.
    WriteSafely(PedigreeContinuousSample::SnpDetailFiles(prefix ? prefix : "").front(), [&](std::ostream& os) {
        os << "A Disease\nT Outcome\n";
        WriteLocusList(os, pools, false);
    });
}

void PedigreeContinuousSample::WriteDatFile(PoolManager* pools, std::ostream& os) {
    // Unlike WriteLocusList, this lists every locus by its id, with no allele-frequency filter.
    os << "A Disease\n"
       << "T outcome\n";
    for (unsigned c = 0; pools && c < pools->GetPoolCount(); ++c) {
        ChromPool* pool = pools->GetChromosome(c);
        if (!pool)
            break;
        for (const Locus& locus : pool->GetLoci())
            os << "M " << locus.GetID() << "\n";
    }
}

} // namespace Simulation
