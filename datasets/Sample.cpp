/*
 * Implements the parts every dataset shares: a list of heap individuals that Purge (and the
 * destructor) deletes, genotype errors and missing data spread over distinct individuals at each
 * locus of each pool, text datasets written through a file that is committed after writing, and
 * the binary header together with a parser that turns a case-control binary file back into a
 * sample. Genotypes at the disease loci are tallied into three count rows indexed in base 3, with
 * the first locus most significant. The same ordering drives the column labels, so tallies and
 * labels line up. PrepareTallies allocates the rows only once, tally calls add to them, and
 * writing a table frees them.
 */
#include "datasets/Sample.h"

#include "datasets/BasicSample.h"
#include "foundation/Exception.h"
#include "foundation/Fatal.h"
#include "foundation/FileHelpers.h"
#include "foundation/LittleEndian.h"
#include "foundation/Random.h"
#include "foundation/SafeFile.h"
#include "genome/PoolManager.h"
#include "models/PenetranceModel.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace Simulation {

namespace {

// A binary dataset whose records cannot be read in full.
class BinaryDatasetError : public Utility::Exception::FileIO {
public:
    // The message is replaced by the given text, so the error carries the dataset's name and the
    // reader's own message.
    BinaryDatasetError(const std::string& file, const std::string& text) : FileIO(file) { message = text; }
};

// 3^e as an exact integer.
std::uint64_t PowerOfThree(unsigned e) {
    // Gives the number of tally cells for e loci: for example, 4 loci give 81 cells.
    std::uint64_t p = 1;
    for (unsigned i = 0; i < e; ++i)
        p *= 3;
    return p;
}

// The loci a haplotype's binary words cover, as the record writers count
// them: the pool's loci, or the bits held when it has no locus list.
unsigned RecordLoci(const Chromosome& haplotype) {
    return static_cast<unsigned>(haplotype.GetLoci() ? haplotype.GetLocusCount() : haplotype.GetBitCount());
}

} // namespace

Sample::Sample(float genotypeError, float phenocopyError, float missingData)
    : genotypeError(genotypeError), phenocopyError(phenocopyError), missingData(missingData) {}

// Every individual still held in the list is deleted here.
Sample::~Sample() { Purge(); }

// ------------------------------------------------------------ the list

void Sample::Purge() {
    // Null entries may sit in the list; deleting them does nothing.
    for (Individual* individual : individuals)
        delete individual;
    individuals.clear();
}

// ------------------------------------------------------ errors and missing data

unsigned Sample::HitsPerLocus(std::size_t n, float rate) {
    // Example: 200 individuals at a rate of 0.015 give 3.0, so 3 hits. A rate of 0, a negative
    // rate or NaN fails the test and gives 0.
    const float product = static_cast<float>(n) * rate;
    if (!(product > 0.0f))
        return 0;
    // More distinct individuals than there are could never be found.
    if (product >= static_cast<float>(n))
        return static_cast<unsigned>(n);
    // A fractional product is truncated: 2.7 becomes 2 hits.
    return std::min(static_cast<unsigned>(product), static_cast<unsigned>(n));
}

// For every locus of every pool, `hits` different individuals drawn from the
// global generator, each handed to `apply` (chromosome, locus, individual).
void Sample::ForEachLocusHit(PoolManager* pools, unsigned hits,
                             const std::function<void(unsigned, unsigned, Individual&)>& apply) {
    const std::size_t n = individuals.size();
    if (!pools || hits == 0)
        return;
    Utility::Random& generator = Utility::Random::globalGenerator;
    // Marks the individuals already drawn at the current locus. It is cleared for every locus, so
    // one individual may be hit at several loci.
    std::vector<char> hit(n);
    for (unsigned c = 0; c < pools->GetPoolCount(); ++c) {
        ChromPool* pool = pools->GetChromosome(c);
        // A missing pool stops the walk, so later pools get no hits.
        if (!pool)
            break;
        const std::size_t loci = pool->GetLoci().size();
        for (std::size_t l = 0; l < loci; ++l) {
            std::fill(hit.begin(), hit.end(), 0);
            // k counts down only when a new individual is drawn, so the hits at a locus are
            // distinct. The loop ends because HitsPerLocus never asks for more than there are.
            for (unsigned k = hits; k > 0;) {
                const int r = generator(static_cast<int>(n));
                if (hit[r])
                    continue;
                // A null slot uses up a hit without anything being applied.
                if (individuals[r])
                    apply(c, static_cast<unsigned>(l), *individuals[r]);
                hit[r] = 1;
                --k;
            }
        }
    }
}

void Sample::ApplyGenocopyError(PoolManager* pools) {
    // Each hit passes 0 as the new genotype code for that chromosome and locus.
    ForEachLocusHit(pools, HitsPerLocus(individuals.size(), genotypeError),
                    [](unsigned c, unsigned l, Individual& i) { i.ChangeGenotype(c, l, 0); });
}

void Sample::ApplyMissingData(PoolManager* pools) {
    ForEachLocusHit(pools, HitsPerLocus(individuals.size(), missingData),
                    [](unsigned c, unsigned l, Individual& i) { i.ClearLocus(c, l); });
}

void Sample::ApplyErrors(PoolManager* pools) {
    // Genotype errors come first, so a locus changed by an error may then be cleared as missing.
    ApplyGenocopyError(pools);
    ApplyMissingData(pools);
}

// ------------------------------------------------------------- queries

bool Sample::UsesMeta() { return false; }

bool Sample::Verify(StatusModel::PenetranceModel* model) {
    // A null model or a discrete one is accepted; only a continuous model is refused.
    if (!model || !model->IsContinuous())
        return true;
    std::cerr << "Unable to mix discrete datasets with continuous disease models.\n" << std::flush;
    return false;
}

Sample::Demand Sample::GetDemand() const { return Demand(); }

void Sample::CheckChances(const ClassChances& /*chances*/) {}

unsigned Sample::GetSnpCount() {
    // The SNP count is taken from the first individual alone; an empty list, or a null first
    // entry, gives 0.
    if (individuals.empty() || !individuals.front())
        return 0;
    return individuals.front()->GetSnpCount();
}

// ------------------------------------------------------------- files

unsigned Sample::WriteDataset(const char* filename, unsigned* counts) {
    // A null filename becomes an empty name, which SafeFile is still asked to open.
    const std::string name = filename ? filename : "";
    Utility::SafeFile file(name);
    if (!file.IsOpen())
        Utility::SafeFile::ReportUnwritable(name);
    const unsigned written = WriteDataset(file.Stream(), counts);
    // Commit follows the write, so the records reach the named file only after all of them have
    // been written.
    file.Commit();
    return written;
}

void Sample::WriteBinaryHeader(std::ostream& os, unsigned version, const char* type) {
    // The type is padded with spaces or cut to four characters: "CC" becomes "CC  " and "PED"
    // becomes "PED ".
    char tag[4] = {' ', ' ', ' ', ' '};
    if (type)
        std::memcpy(tag, type, std::min<std::size_t>(4, std::strlen(type)));
    os.write(tag, 4);
    os.write("LE", 2);
    Utility::WriteWordLE(os, version);
    // The word size 32 is checked by ParseBinaryFile, which refuses any other value.
    Utility::WriteWordLE(os, 32);
    // Only whether data may be missing is recorded, not the rate itself.
    Utility::WriteWordLE(os, missingData > 0.0f ? 1u : 0u);
    Utility::WriteWordLE(os, static_cast<std::uint32_t>(individuals.size()));
    const Individual* first = individuals.empty() ? nullptr : individuals.front();
    // Chromosome and locus counts come from the first individual. An empty sample writes 0
    // chromosomes and no locus words.
    const unsigned chromosomes = first ? first->GetChromosomeCount() : 0;
    Utility::WriteWordLE(os, chromosomes);
    for (unsigned c = 0; c < chromosomes; ++c)
        Utility::WriteWordLE(os, RecordLoci(first->GetHaplotypeB(c)));
}

void Sample::WriteConfiguration(std::ostream& os) { os << GetDetails() << "\n"; }

Sample* Sample::ParseBinaryFile(const char* dataFile, const char* metaFile, unsigned /*ignored*/,
                                PoolManager* pools) {
    const std::string name = dataFile ? dataFile : "";
    // Opening a FIFO would wait for a writer.
    Utility::RequireRegularFile(name, "Binary dataset");
    if (metaFile)
        Utility::RequireRegularFile(metaFile, "Binary dataset");
    // Reached only after both files have been checked to be regular files.
    std::ifstream data(name.c_str(), std::ios::in | std::ios::binary);
    if (!data.is_open())
        Utility::Abort("Unable to open file: " + name + ". Unable to continue\n");
    std::unique_ptr<std::ifstream> meta;
    if (metaFile)
        meta.reset(new std::ifstream(metaFile, std::ios::in | std::ios::binary));

    char type[4] = {0, 0, 0, 0};
    char order[2] = {0, 0};
    std::uint32_t version = 0, constant = 0, flag = 0, count = 0, chromosomes = 0;
    data.read(type, 4);
    data.read(order, 2);
    // The header is read in the order WriteBinaryHeader writes it: tag, byte order, version, word
    // size, missing flag, individual count and chromosome count.
    if (!data || !Utility::ReadWordLE(data, version) || !Utility::ReadWordLE(data, constant) || !Utility::ReadWordLE(data, flag) ||
        !Utility::ReadWordLE(data, count) || !Utility::ReadWordLE(data, chromosomes)) {
        std::cout << "The binary dataset " << name << " ends inside its header. Unable to continue\n" << std::flush;
        return nullptr;
    }
    // The file does not hold the missing-data rate, so any set flag gives the sample a rate of
    // 0.1.
    const float missingRate = flag != 0 ? 0.1f : 0.0f;
    if (flag != 0)
        std::cout << "Missing data flag has been set....just priming to 0.1\n" << std::flush;
    const std::string typeText(type, 4);
    if (typeText != "PED " && typeText != "CC  ") {
        std::cout << "Unrecognized file type: " << typeText << ". Unable to continue\n" << std::flush;
        return nullptr;
    }
    if (std::string(order, 2) != "LE" || version != 1 || constant != 32) {
        std::cout << "The binary dataset " << name << " is not one this program writes (byte order \""
                  << std::string(order, 2) << "\", version " << version << ", word size " << constant
                  << "). Unable to continue\n"
                  << std::flush;
        return nullptr;
    }
    // The locus counts: one per chromosome, which must be the pools'.
    const unsigned poolCount = pools ? pools->GetPoolCount() : 0;
    // The chromosome count is checked against the pools only when the file holds individuals.
    if (count > 0 && chromosomes != poolCount) {
        std::cout << "The binary dataset " << name << " holds individuals of " << chromosomes
                  << " chromosomes, but there are " << poolCount << " pools. Unable to continue\n"
                  << std::flush;
        return nullptr;
    }
    std::vector<unsigned> lociPerChromosome;
    for (std::uint32_t c = 0; c < chromosomes && c <= poolCount; ++c) {
        std::uint32_t loci = 0;
        if (!Utility::ReadWordLE(data, loci)) {
            std::cout << "The binary dataset " << name << " ends inside its header. Unable to continue\n"
                      << std::flush;
            return nullptr;
        }
        lociPerChromosome.push_back(loci);
    }
    // Every pool's locus count must match the one the file gives for its chromosome, because the
    // records are later given those pools' locus lists.
    if (count > 0)
        for (unsigned c = 0; c < poolCount; ++c) {
            const std::size_t poolLoci = pools->GetChromosome(c)->GetLoci().size();
            if (lociPerChromosome[c] != poolLoci) {
                std::cout << "The binary dataset " << name << " holds " << lociPerChromosome[c]
                          << " loci on chromosome " << c + 1 << ", but pool " << pools->GetChromosome(c)->GetLabel()
                          << " has " << poolLoci << ". Unable to continue\n"
                          << std::flush;
                return nullptr;
            }
        }

    // Pedigree files pass the header checks but cannot be loaded; the caller receives null.
    if (typeText == "PED ") {
        std::cout << "Loading Binary Pedigree Data\n"
                  << "We haven't done binary pedigree loading yet!\n"
                  << std::flush;
        return nullptr;
    }
    std::cout << "Loading Binary Case Control Data\n" << std::flush;
    // The new sample is held by unique_ptr, so it is deleted if loading throws or ends early.
    std::unique_ptr<Sample> sample(new BasicSample(0, 0, 0, 0.0f, 0.0f, missingRate, "frombin"));
    try {
        // Any FileIO error from the record reader is rethrown as one that names the dataset.
        sample->LoadBinarySample(&data, meta.get(), count, chromosomes, lociPerChromosome);
    } catch (const Utility::Exception::FileIO& e) {
        throw BinaryDatasetError(name, "The binary dataset " + name + " cannot be read: " + e.GetErrorMessage());
    }
    // The records hold alleles only: give every haplotype its pool's loci,
    // without which every later genotype read would see no locus at all.
    for (Individual* individual : sample->individuals)
        for (unsigned c = 0; c < chromosomes; ++c) {
            ChromPool* pool = pools->GetChromosome(c);
            individual->SetLocusLists(c, &pool->GetLoci(), pool->GetExpectedXO(), &pool->GetPositionIndex());
        }
    return sample.release();
}

// ------------------------------------------------------------ genotype counts

unsigned Sample::GetMultiplier(unsigned genotype, unsigned position, unsigned count) {
    // Example: genotype 2 at position 0 of 3 loci gives 2 × 3² = 18. A position at or past the
    // count gives 0.
    if (position >= count)
        return 0;
    return static_cast<unsigned>(genotype * PowerOfThree(count - position - 1));
}

unsigned Sample::BuildGenotypeIndex(std::vector<unsigned>& genotypes) {
    // Example: codes {1, 0, 2} give (1·3 + 0)·3 + 2 = 11, the first code being most significant.
    std::uint64_t index = 0;
    for (unsigned code : genotypes)
        index = index * 3 + code;
    return static_cast<unsigned>(index);
}

std::string Sample::BuildGenotypeLabel(unsigned genotype, unsigned position) {
    // Each position has its own letter pair: position 0 uses A/a and position 1 uses B/b.
    const char upper = static_cast<char>(static_cast<unsigned char>('A' + position));
    const char lower = static_cast<char>(static_cast<unsigned char>('a' + position));
    switch (genotype) {
    case 0:
        return std::string{upper, upper};
    case 1:
        return std::string{upper, lower};
    case 2:
        return std::string{lower, lower};
    default:
        // A code other than 0, 1 or 2 adds nothing to the label.
        return std::string();
    }
}

std::string Sample::BuildGenotypeLabel(unsigned* genotypes, unsigned count) {
    std::string label;
    for (unsigned i = 0; genotypes && i < count; ++i)
        label += BuildGenotypeLabel(genotypes[i], i);
    return label;
}

void Sample::BuildGenotypeLabels(std::vector<std::string>& labels, unsigned count) {
    labels.clear();
    // Example: for 2 loci the digits run {0,0}, {0,1}, {0,2}, {1,0} …, giving "AABB", "AABb",
    // "AAbb", "AaBB" … for 9 labels. This is the same order BuildGenotypeIndex gives.
    std::vector<unsigned> digits(count, 0);
    const std::uint64_t cells = PowerOfThree(count);
    labels.reserve(static_cast<std::size_t>(cells));
    for (std::uint64_t cell = 0; cell < cells; ++cell) {
        labels.push_back(BuildGenotypeLabel(digits.data(), count));
        // Count on in base 3, the last locus fastest.
        for (unsigned d = count; d-- > 0;) {
            if (++digits[d] < 3)
                break;
            digits[d] = 0;
        }
    }
}

void Sample::PrepareTallies(std::size_t lociCount) {
    // Rows that are already allocated are kept as they are, so repeated tallies add to the same
    // counts until FreeTallies runs.
    if (!firstRowCounts.empty())
        return;
    const std::size_t cells = static_cast<std::size_t>(PowerOfThree(static_cast<unsigned>(lociCount)));
    firstRowCounts.assign(cells, 0);
    secondRowCounts.assign(cells, 0);
    thirdRowCounts.assign(cells, 0);
}

void Sample::FreeTallies() {
    // Swapping with an empty vector releases the memory; the next PrepareTallies allocates the
    // rows again.
    std::vector<unsigned>().swap(firstRowCounts);
    std::vector<unsigned>().swap(secondRowCounts);
    std::vector<unsigned>().swap(thirdRowCounts);
}

unsigned Sample::GenotypeIndex(const Individual& individual, const std::vector<StatusModel::DiseaseLocus>& loci) {
    std::uint64_t index = 0;
    for (const StatusModel::DiseaseLocus& locus : loci)
        index = index * 3 + static_cast<unsigned>(individual.GetGenotype(locus.chromosome, locus.locus));
    return static_cast<unsigned>(index);
}

void Sample::TallyByClass(const std::vector<StatusModel::DiseaseLocus>& loci) {
    PrepareTallies(loci.size());
    for (const Individual* individual : individuals) {
        if (!individual)
            continue;
        const unsigned index = GenotypeIndex(*individual, loci);
        // An index past the rows is skipped. This happens with a code above 2, or with more loci
        // than when the rows were sized.
        if (index >= firstRowCounts.size())
            continue;
        const int status = individual->GetStatus();
        // Status 0 goes to the first row and status 1 to the second; any other status goes to the
        // third.
        if (status == 0)
            ++firstRowCounts[index];
        else if (status == 1)
            ++secondRowCounts[index];
        else
            ++thirdRowCounts[index];
    }
}

void Sample::WriteClassTable(std::vector<StatusModel::DiseaseLocus>& loci, std::ostream& os) {
    // The rows are written in the order second row (status 1), first row (status 0), third row.
    WriteCountTable(loci, os,
                    {{"Left Tail ", &secondRowCounts}, {"Right Tail ", &firstRowCounts},
                     {"Mid Section ", &thirdRowCounts}});
}

void Sample::AppendGenotypeCountsToReport(std::vector<StatusModel::DiseaseLocus> loci) {
    PrepareTallies(loci.size());
    for (const Individual* individual : individuals) {
        if (!individual)
            continue;
        const unsigned index = GenotypeIndex(*individual, loci);
        if (index >= firstRowCounts.size())
            continue;
        // Affected individuals go to the first row and all others to the second; the third row
        // stays untouched.
        if (individual->IsAffected())
            ++firstRowCounts[index];
        else
            ++secondRowCounts[index];
    }
}

void Sample::WriteCountTable(std::vector<StatusModel::DiseaseLocus>& loci, std::ostream& os,
                             const std::vector<std::pair<const char*, std::vector<unsigned>*>>& rows) {
    std::vector<std::string> labels;
    BuildGenotypeLabels(labels, static_cast<unsigned>(loci.size()));
    // Labels are two characters per locus. Up to 4 loci fit the width of 8; 5 loci give 10
    // characters, so the width becomes 12.
    int width = 8;
    if (!labels.empty() && labels.front().size() > 8)
        width = static_cast<int>(labels.front().size()) + 2;
    // The stream's formatting flags are saved here and restored after the table.
    const std::ios::fmtflags flags = os.flags();
    os << std::right << std::setw(12) << "Status "
       << "|";
    for (const std::string& label : labels)
        os << std::setw(width) << label;
    os << "\n";
    for (const auto& row : rows) {
        os << std::setw(12) << row.first << "|";
        // A sample never tallied (no dataset was drawn) has rows of zeros.
        for (std::size_t i = 0; i < labels.size(); ++i)
            os << std::setw(width) << (i < row.second->size() ? (*row.second)[i] : 0u);
        os << "\n";
    }
    os.flags(flags);
    // Writing a table frees the tallies, so the next report counts from zero.
    FreeTallies();
}

void Sample::ReportGenotypeCounts(std::vector<StatusModel::DiseaseLocus> loci, std::ostream& os) {
    // The first row holds the affected individuals and the second the unaffected, as
    // AppendGenotypeCountsToReport fills them.
    WriteCountTable(loci, os, {{"Affected ", &firstRowCounts}, {"Unaffected ", &secondRowCounts}});
}

} // namespace Simulation
