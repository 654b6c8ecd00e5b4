#ifndef CORVANTA_GENOME_INDIVIDUAL_H
#define CORVANTA_GENOME_INDIVIDUAL_H

#include "genome/BitWords.h"
#include "genome/Chromosome.h"

#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

namespace Simulation {

namespace StatusModel {
class DiseaseModel;
}

// One person of a dataset: for every chromosome (one per pool) a paternal
// haplotype (hapA) and a maternal haplotype (hapB), ids, parent links, a status
// or continuous outcome and per-locus missing-data marks.
//
// Genotype codes count the copies of allele 2 over the two haplotypes (0, 1,
// 2). Status codes: 0 unaffected, 1 affected; for continuous outcomes 1 lower
// tail, 0 upper tail, 2 middle section, 3 outside the accepted range.
//
// Storage: the haplotypes live in two std::vector<Chromosome> of
// GetChromosomeCount() entries each. A child made by DLCross keeps pointers to
// its parents' haplotypes until its genotypes are resolved, so the vectors of
// a parent are never resized while it lives; whole gametes are handed over by
// moving vectors (SetChromosomalData(std::vector&&, std::vector&&)), which
// keeps the chromosomes where they are. Individuals are not copyable.
//
// Parent links are not owned: the sample that made parents and children
// deletes them together, parents outliving the pending crossings of their
// children.
class Individual {
public:
    // Missing-data marks of one chromosome: bit l set when locus l is missing.
    typedef AlleleBits MissingMarks;

    // Loci whose pool minor-allele frequency lies below this (less 0.0001) are
    // left out of the text records.
    static float minAlFreqThreshold;
    // Adds the fixed "0 " columns to the pedigree records.
    static bool StandardPedigreeHeader;

    Individual();
    Individual(unsigned id, unsigned familyID, unsigned chromosomeCount);
    Individual(const Individual&) = delete;
    Individual& operator=(const Individual&) = delete;

    virtual ~Individual();
    // Draws the status from the model at the model loci (without a model: 1 or
    // 0 with equal chance, outcome 0), stores it and returns it.
    virtual int ApplyStatus(StatusModel::DiseaseModel* model);
    // Copies of allele 2 at the locus. Out of range: a diagnostic on standard
    // output and 0.
    virtual int GetGenotype(unsigned chromosome, unsigned locus) const;
    // The missing mark; false out of range.
    virtual bool MissingGenotype(unsigned chromosome, unsigned locus) const;
    virtual unsigned GetChromosomeCount() const { return chromCount; }
    // Loci over all chromosomes (hapB's locus counts).
    virtual unsigned GetSnpCount() const;
    // Genotype error: moves the genotype by delta (0: +1 or -1 at random).
    // 1 when the genotype changed, 0 when not (also out of range).
    virtual int ChangeGenotype(unsigned chromosome, unsigned locus, int delta);
    // Marks the locus missing: 1 when the mark is new, 0 when it was set
    // already or the locus is out of range (with a diagnostic).
    virtual int ClearLocus(unsigned chromosome, unsigned locus);
    virtual void SetStatus(int newStatus) { status = newStatus; }
    virtual float GetOutcome() const { return outcome; }
    virtual void SetOutcome(float& value) { outcome = value; }
    virtual bool IsAffected() const { return status != 0; }

    // Resets the chromosome count: fresh empty haplotypes, pool ids and
    // missing marks, index vectors resized. The ids stay.
    void Init(unsigned id, unsigned familyID, unsigned chromosomeCount);

    // Identity and links.
    unsigned GetID() const { return id; }
    unsigned GetFamilyID() const { return familyID; }
    unsigned GetFatherID() const { return fatherID; }
    unsigned GetMotherID() const { return motherID; }
    Individual* GetFather() const { return father; }
    Individual* GetMother() const { return mother; }
    bool DoIncludeInDataset() const { return includeInDataset; }
    void DoIncludeInDataset(bool include) { includeInDataset = include; }
    int GetStatus() const { return status; }
    // True when the haplotypes must come from the pools (no father link).
    bool NeedsCompleteGenotypeInformation() const { return father == nullptr; }

    // Pool bookkeeping per chromosome; indices beyond the chromosome count
    // are ignored (getters give 0 or an empty text).
    void SetChromIDs(unsigned chromosome, unsigned a, unsigned b);
    unsigned GetChromIDA(unsigned chromosome) const;
    unsigned GetChromIDB(unsigned chromosome) const;
    void SetPoolID(unsigned chromosome, const char* text);
    std::string GetPoolID(unsigned chromosome) const;

    // Haplotypes. hapA is paternal, hapB maternal.
    const Chromosome& GetHaplotypeA(unsigned chromosome) const { return hapA.at(chromosome); }
    const Chromosome& GetHaplotypeB(unsigned chromosome) const { return hapB.at(chromosome); }
    const MissingMarks& GetMissingMarks(unsigned chromosome) const { return missing.at(chromosome); }
    // hapB[chromosome] = first, hapA[chromosome] = second (copies); the
    // missing marks are sized to first's locus count.
    void SetChromosomalData(unsigned chromosome, const Chromosome& first, const Chromosome& second);
    // For a reader that fills the haplotypes of a chromosome in place, ending
    // as SetChromosomalData would: `first` is hapB[chromosome], `second`
    // hapA[chromosome]. False (both null) for a chromosome that
    // SetChromosomalData would ignore. SizeMissingMarks sizes the
    // chromosome's missing marks to the locus count they are filled with.
    bool HaplotypesToFill(unsigned chromosome, Chromosome*& first, Chromosome*& second);
    void SizeMissingMarks(unsigned chromosome, std::size_t loci);
    // Takes over two whole gametes: maternal becomes hapB, paternal hapA
    // (each cut or padded with empty chromosomes to the chromosome count);
    // the missing marks are sized to hapB's locus counts.
    void SetChromosomalData(std::vector<Chromosome>&& maternal, std::vector<Chromosome>&& paternal);

    // The gamete of this individual: chromosome c is the child of hapB[c]
    // (first parent) and hapA[c], crossed per locus (Cross) or delayed and
    // linked to this individual's haplotypes until resolved (DLCross).
    std::vector<Chromosome> Cross() const;
    std::vector<Chromosome> DLCross() const;
    // A child of this individual (father) and other (mother), with the given
    // id and the mother's family id. The caller owns it.
    Individual* Cross(Individual* other, unsigned long id);
    Individual* DLCross(Individual* other, unsigned long id);
    // Links the parents and installs their gametes, the father's drawn first.
    void SetPedigreeMeta(Individual* mother, Individual* father);
    void SetDLPedigreeMeta(Individual* mother, Individual* father);

    void ExpandModelLoci(unsigned chromosome, std::vector<unsigned>& modelLoci);
    // Completes the pending crossings of hapB[chromosome], then hapA's. The
    // loci list is not used.
    void ResolveGenotypes(unsigned chromosome, std::vector<unsigned>& modelLoci);
    void ResolveGenotypes(std::vector<unsigned>& modelLoci);
    // The first 100 alleles of hapB, then hapA, on the console. The stream is
    // not used.
    void WriteChromosome(std::ostream& os, unsigned chromosome) const;

    // The pool's minor-allele frequency of the locus (hapB's locus records);
    // 0 when there is no such locus.
    float MinorAlleleFreq(unsigned chromosome, unsigned locus) const;
    // True when the text records write a locus of this minor-allele
    // frequency: it is not below minAlFreqThreshold less 0.0001. The locus
    // maps beside the records use the same test.
    static bool WritesLocus(float minorAlleleFreq);
    // Points both haplotypes of the chromosome at a pool's loci, keeping
    // their alleles: for haplotypes read from a binary record, which hold
    // alleles but no locus list.
    void SetLocusLists(unsigned chromosome, std::vector<Locus>* loci, double expectedXO,
                       PositionIndex* positionIndex);

    // ------------------------------------------------------------ records
    // Text writers. `counts` (or null) receives a per-locus tally: the k-th
    // written locus of the record adds 1 to counts[4k] when missing, else to
    // counts[4k + 1 + genotype].
    void WriteVEXA(std::ostream& os, unsigned* counts, bool withStatus);
    void WriteContinuous(std::ostream& os, unsigned* counts, bool withOutcome);
    void WritePedigree(std::ostream& os, unsigned* counts, bool withOutcome);
    void WritePhased(std::ostream& os, unsigned label, bool flag);

    // Binary writers: little-endian status (or float outcome), then the hapB
    // words of every chromosome, the hapA words, and with `withMissing` the
    // missing-mark words, floor(n / 32) + 1 words per chromosome of n loci.
    // The first stream and the last flag are not used.
    void WriteVEXA(std::ostream& first, std::ostream& second, bool withMissing, bool statusColumn);
    void WriteContinuous(std::ostream& first, std::ostream& second, bool withMissing, bool statusColumn);
    // Pedigree columns as text to meta (no line end), words to bin.
    void WritePedigree(std::ostream& meta, std::ostream& bin, bool withMissing, bool flag);

    // Reads one record of the binary WriteVEXA layout, locusCounts[c] loci for
    // chromosome c. A record cut short, a null stream or too few locus counts
    // throw Utility::Exception::FileIO naming `filename`.
    void ReadBinaryVexa(std::ifstream* data, bool withMissing, bool flag, std::vector<unsigned>& locusCounts,
                        const std::string& filename = std::string());

private:
    // This individual's gamete: for each chromosome the child of the maternal
    // haplotype (first parent) and the paternal one, made by `crossing`.
    std::vector<Chromosome> Gamete(Chromosome (Chromosome::*crossing)(const Chromosome&, unsigned long&) const) const;
    // Links the parents and installs their gametes made by `crossing`.
    void Breed(Individual* mother, Individual* father,
               Chromosome (Chromosome::*crossing)(const Chromosome&, unsigned long&) const);

    bool InRange(unsigned chromosome, unsigned locus) const;
    bool PassesFrequencyFilter(unsigned chromosome, unsigned locus) const;
    void WriteTextRow(std::ostream& os, unsigned* counts);
    void WritePedigreeColumns(std::ostream& os) const;
    void WriteRecordWords(std::ostream& os, bool withMissing) const;

    unsigned id;
    unsigned familyID;
    unsigned motherID;
    unsigned fatherID;
    bool includeInDataset;
    int status;
    float outcome;
    std::vector<Chromosome> hapA;
    std::vector<Chromosome> hapB;
    unsigned chromCount;
    std::vector<std::string> poolIDs;
    std::vector<MissingMarks> missing;
    Individual* father;
    Individual* mother;
    std::vector<unsigned> chromIDsA;
    std::vector<unsigned> chromIDsB;
};

} // namespace Simulation

#endif
