/*
 * Each individual holds two haplotypes per chromosome (hapA and hapB), per-locus missing marks,
 * pool and chromosome IDs, and links to its parents. Breeding draws a gamete from the father and
 * then from the mother, using the chosen Chromosome crossing, and stores the maternal gamete in
 * hapB and the paternal gamete in hapA. A genotype is the number of allele-2 bits across both
 * haplotypes at a locus, so it runs from 0 to 2. The counted constructor or Init sizes every
 * per-chromosome vector, and chromCount bounds the loops that follow.
 */
#include "genome/Individual.h"

#include "foundation/Random.h"
#include "genome/DiseaseModel.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace Simulation {

float Individual::minAlFreqThreshold = 0.0f;
bool Individual::StandardPedigreeHeader = false;

namespace {

// Writes one allele of a haplotype. A delayed chromosome is completed first
// (its own bits become final); bits held short of the locus list are padded
// with allele 1 so that the write lands inside the haplotype.
void WriteAllele(Chromosome& chrom, unsigned locus, bool allele2) {
    if (!chrom.IsResolved() && chrom.GetEvents())
        chrom.ResolveGenotypes();
    if (locus >= chrom.GetBitCount())
        chrom.RawAlleles().resize(std::max<std::size_t>(chrom.GetLocusCount(), locus + 1), false);
    chrom[locus] = allele2;
}

} // namespace

Individual::Individual()
    : id(0), familyID(0), motherID(0), fatherID(0), includeInDataset(true), status(0), outcome(0.0f), chromCount(0),
      father(nullptr), mother(nullptr) {}

Individual::Individual(unsigned id, unsigned familyID, unsigned chromosomeCount)
    : id(id), familyID(familyID), motherID(0), fatherID(0), includeInDataset(true), status(0), outcome(0.0f),
      hapA(chromosomeCount), hapB(chromosomeCount), chromCount(chromosomeCount), poolIDs(chromosomeCount),
      missing(chromosomeCount), father(nullptr), mother(nullptr), chromIDsA(chromosomeCount, 0),
      chromIDsB(chromosomeCount, 0) {}

Individual::~Individual() {}

// Only chromosomeCount is used. The haplotypes, pool IDs and missing marks are rebuilt empty,
// while the chromosome IDs keep their existing entries and are only resized.
void Individual::Init(unsigned /*id*/, unsigned /*familyID*/, unsigned chromosomeCount) {
    chromCount = chromosomeCount;
    hapA = std::vector<Chromosome>(chromosomeCount);
    hapB = std::vector<Chromosome>(chromosomeCount);
    poolIDs = std::vector<std::string>(chromosomeCount);
    // The marks belong to the haplotypes just replaced.
    missing = std::vector<MissingMarks>(chromosomeCount);
    chromIDsA.resize(chromosomeCount, 0);
    chromIDsB.resize(chromosomeCount, 0);
}

// ------------------------------------------------------------- bookkeeping

void Individual::SetChromIDs(unsigned chromosome, unsigned a, unsigned b) {
    // Out-of-range chromosomes are ignored here, and the getters below return 0 or an empty string
    // for them.
    if (chromosome < chromIDsA.size())
        chromIDsA[chromosome] = a;
    if (chromosome < chromIDsB.size())
        chromIDsB[chromosome] = b;
}

unsigned Individual::GetChromIDA(unsigned chromosome) const {
    return chromosome < chromIDsA.size() ? chromIDsA[chromosome] : 0;
}

unsigned Individual::GetChromIDB(unsigned chromosome) const {
    return chromosome < chromIDsB.size() ? chromIDsB[chromosome] : 0;
}

void Individual::SetPoolID(unsigned chromosome, const char* text) {
    if (chromosome < poolIDs.size())
        poolIDs[chromosome] = text ? text : "";
}

std::string Individual::GetPoolID(unsigned chromosome) const {
    return chromosome < poolIDs.size() ? poolIDs[chromosome] : std::string();
}

// -------------------------------------------------------------- haplotypes

void Individual::SetChromosomalData(unsigned chromosome, const Chromosome& first, const Chromosome& second) {
    // The first argument goes to hapB and the second to hapA, matching the maternal-into-hapB
    // order that Breed uses. The missing marks are sized to the first haplotype's locus count.
    if (chromosome >= hapA.size() || chromosome >= hapB.size() || chromosome >= missing.size())
        return;
    hapB[chromosome] = first;
    hapA[chromosome] = second;
    missing[chromosome].resize(first.GetLocusCount(), false);
}

bool Individual::HaplotypesToFill(unsigned chromosome, Chromosome*& first, Chromosome*& second) {
    first = second = nullptr;
    if (chromosome >= hapA.size() || chromosome >= hapB.size() || chromosome >= missing.size())
        return false;
    // Both pointers refer into the vectors, so they become invalid if Init or the moving
    // SetChromosomalData later replaces hapA or hapB.
    first = &hapB[chromosome];
    second = &hapA[chromosome];
    return true;
}

void Individual::SizeMissingMarks(unsigned chromosome, std::size_t loci) {
    if (chromosome < missing.size())
        missing[chromosome].resize(loci, false);
}

void Individual::SetChromosomalData(std::vector<Chromosome>&& maternal, std::vector<Chromosome>&& paternal) {
    hapB = std::move(maternal);
    hapA = std::move(paternal);
    // Gametes with the wrong number of chromosomes are cut down or padded with default Chromosomes
    // to chromCount. Each missing-mark vector is then sized from hapB's locus count.
    hapB.resize(chromCount);
    hapA.resize(chromCount);
    missing.resize(chromCount);
    for (unsigned c = 0; c < chromCount; ++c)
        missing[c].resize(hapB[c].GetLocusCount(), false);
}

std::vector<Chromosome> Individual::Gamete(Chromosome (Chromosome::*crossing)(const Chromosome&, unsigned long&) const) const {
    std::vector<Chromosome> gamete;
    gamete.reserve(chromCount);
    for (unsigned c = 0; c < chromCount; ++c) {
        // Each crossing is called on hapB[c] with hapA[c] as the partner, and the event count it
        // reports is discarded.
        unsigned long events = 0;
        gamete.push_back((hapB[c].*crossing)(hapA[c], events));
    }
    return gamete;
}

std::vector<Chromosome> Individual::Cross() const { return Gamete(&Chromosome::Cross); }

std::vector<Chromosome> Individual::DLCross() const { return Gamete(&Chromosome::DLCross); }

Individual* Individual::Cross(Individual* other, unsigned long childID) {
    // other becomes the mother and this individual the father. The child takes the mother's family
    // ID, and childID is narrowed to unsigned.
    Individual* child = new Individual(static_cast<unsigned>(childID), other->familyID, chromCount);
    child->SetPedigreeMeta(other, this);
    return child;
}

Individual* Individual::DLCross(Individual* other, unsigned long childID) {
    Individual* child = new Individual(static_cast<unsigned>(childID), other->familyID, chromCount);
    child->SetDLPedigreeMeta(other, this);
    return child;
}

void Individual::Breed(Individual* newMother, Individual* newFather,
                       Chromosome (Chromosome::*crossing)(const Chromosome&, unsigned long&) const) {
    mother = newMother;
    father = newFather;
    motherID = newMother->id;
    fatherID = newFather->id;
    // The father's gamete is drawn first.
    std::vector<Chromosome> paternal = newFather->Gamete(crossing);
    std::vector<Chromosome> maternal = newMother->Gamete(crossing);
    SetChromosomalData(std::move(maternal), std::move(paternal));
}

void Individual::SetPedigreeMeta(Individual* newMother, Individual* newFather) {
    Breed(newMother, newFather, &Chromosome::Cross);
}

void Individual::SetDLPedigreeMeta(Individual* newMother, Individual* newFather) {
    Breed(newMother, newFather, &Chromosome::DLCross);
}

void Individual::SetLocusLists(unsigned chromosome, std::vector<Locus>* loci, double expectedXO,
                               PositionIndex* positionIndex) {
    if (chromosome >= chromCount)
        return;
    // Reset keeps the bits: the alleles read stay as they are.
    hapA[chromosome].Reset(loci, expectedXO, positionIndex);
    hapB[chromosome].Reset(loci, expectedXO, positionIndex);
}

void Individual::ExpandModelLoci(unsigned chromosome, std::vector<unsigned>& modelLoci) {
    if (chromosome >= chromCount)
        return;
    hapA[chromosome].ExpandModelLoci(modelLoci);
    hapB[chromosome].ExpandModelLoci(modelLoci);
}

void Individual::ResolveGenotypes(unsigned chromosome, std::vector<unsigned>& /*modelLoci*/) {
    if (chromosome >= chromCount)
        return;
    // As in WriteChromosome, hapB is handled before hapA.
    hapB[chromosome].ResolveGenotypes();
    hapA[chromosome].ResolveGenotypes();
}

void Individual::ResolveGenotypes(std::vector<unsigned>& modelLoci) {
    for (unsigned c = 0; c < chromCount; ++c)
        ResolveGenotypes(c, modelLoci);
}

void Individual::WriteChromosome(std::ostream& /*os*/, unsigned chromosome) const {
    if (chromosome >= chromCount)
        return;
    hapB[chromosome].ShowGenotypes(100, '\t');
    hapA[chromosome].ShowGenotypes(100, '\t');
}

// ------------------------------------------------------ genotypes and status

bool Individual::InRange(unsigned chromosome, unsigned locus) const {
    return chromosome < chromCount && chromosome < hapA.size() && chromosome < hapB.size() &&
           locus < hapA[chromosome].GetLocusCount() && locus < hapB[chromosome].GetLocusCount();
}

int Individual::GetGenotype(unsigned chromosome, unsigned locus) const {
    // An out-of-range request prints both haplotypes' locus counts to standard output and yields
    // genotype 0.
    if (!InRange(chromosome, locus)) {
        std::size_t countA = chromosome < hapA.size() ? hapA[chromosome].GetLocusCount() : 0;
        std::size_t countB = chromosome < hapB.size() ? hapB[chromosome].GetLocusCount() : 0;
        std::cout << "-------------------------- " << chromosome << " < " << chromCount << " && " << countA << " < "
                  << locus << " > " << countB << "\n"
                  << "--------------------------We asked for an invalid memory location! (individual:196)\n"
                  << std::flush;
        return 0;
    }
    // For example, allele bits A=1 and B=0 give genotype 1.
    return (hapA[chromosome].Allele(locus) ? 1 : 0) + (hapB[chromosome].Allele(locus) ? 1 : 0);
}

bool Individual::MissingGenotype(unsigned chromosome, unsigned locus) const {
    return chromosome < missing.size() && locus < missing[chromosome].size() && missing[chromosome][locus];
}

unsigned Individual::GetSnpCount() const {
    unsigned count = 0;
    // Only hapB's locus lists are counted, so hapA is assumed to carry the same loci.
    for (unsigned c = 0; c < chromCount && c < hapB.size(); ++c)
        count += static_cast<unsigned>(hapB[c].GetLocusCount());
    return count;
}

int Individual::ChangeGenotype(unsigned chromosome, unsigned locus, int delta) {
    Utility::Random& generator = Utility::Random::globalGenerator;
    // A delta of 0 becomes +1 or -1 with even odds.
    if (delta == 0)
        delta = generator(1.0f) > 0.5f ? 1 : -1;
    // GetGenotype runs before the range check, so an out-of-range call also prints its message
    // before returning 0.
    int target = delta + GetGenotype(chromosome, locus);
    if (!InRange(chromosome, locus))
        return 0;
    Chromosome& a = hapA[chromosome];
    Chromosome& b = hapB[chromosome];
    // For example, genotype 0 with delta +1 gives target 1, and one haplotype chosen at random
    // gains allele 2. Genotype 2 with delta -1 also gives target 1, but one haplotype loses allele
    // 2. Genotype 2 with delta +1 gives 3, which falls to the default case and changes nothing.
    switch (target) {
    case 1: {
        bool onA = generator(1.0f) > 0.5f;
        // Up from 0 one haplotype gains allele 2; down from 2 one loses it.
        WriteAllele(onA ? a : b, locus, delta > 0);
        return 1;
    }
    case 2:
        WriteAllele(a, locus, true);
        WriteAllele(b, locus, true);
        return 1;
    case 0:
        WriteAllele(a, locus, false);
        WriteAllele(b, locus, false);
        return 1;
    default:
        return 0;
    }
}

int Individual::ClearLocus(unsigned chromosome, unsigned locus) {
    // Loci beyond the marks sized for this chromosome, or any locus on an unknown chromosome,
    // print a message and return 0.
    std::size_t size = chromosome < missing.size() ? missing[chromosome].size() : 0;
    if (locus >= size) {
        std::cout << "Hm, we are about to die! Missing data[" << chromosome << "].size() == " << size
                  << " & Locus == " << locus << "\n"
                  << std::flush;
        return 0;
    }
    // The return value is 1 only the first time a locus is marked, so callers can count newly
    // cleared genotypes; marking it again returns 0.
    if (missing[chromosome][locus])
        return 0;
    missing[chromosome][locus] = true;
    return 1;
}

int Individual::ApplyStatus(StatusModel::DiseaseModel* model) {
    int result;
    // Without a model, the status is a fair coin flip (1 when drand is below 0.5) and the outcome
    // is reset to 0.
    if (!model) {
        double r = Utility::Random::globalGenerator.drand();
        result = r < 0.5 ? 1 : 0;
        outcome = 0.0f;
    } else {
        unsigned n = model->GetModelSize();
        std::vector<unsigned> genotypes;
        genotypes.reserve(n);
        // Genotypes are gathered in the model's own locus order, which is the order GetStatus
        // receives them in.
        for (unsigned i = 0; i < n; ++i) {
            StatusModel::DiseaseLocus locus = model->GetLocus(i);
            genotypes.push_back(static_cast<unsigned>(GetGenotype(locus.chromosome, locus.locus)));
        }
        result = model->GetStatus(genotypes, outcome);
    }
    SetStatus(result);
    return result;
}

float Individual::MinorAlleleFreq(unsigned chromosome, unsigned locus) const {
    if (chromosome >= hapB.size())
        return 0.0f;
    // The frequency is read from hapB's locus list only; a missing list or an index past its end
    // gives 0.
    const std::vector<Locus>* loci = hapB[chromosome].GetLoci();
    if (!loci || locus >= loci->size())
        return 0.0f;
    return (*loci)[locus].GetMinAlleleFreq();
}

} // namespace Simulation
