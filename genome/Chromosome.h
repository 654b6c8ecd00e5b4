#ifndef CORVANTA_GENOME_CHROMOSOME_H
#define CORVANTA_GENOME_CHROMOSOME_H

#include "foundation/RBTree.h"
#include "foundation/Random.h"
#include "genome/BitWords.h"
#include "genome/Locus.h"
#include "genome/MinChrom.h"
#include "genome/RandomStart.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

namespace Simulation {

// One haplotype over the loci of a pool: a set bit is allele 2, a clear bit
// allele 1.
//
// A chromosome made by crossing may stay "delayed": it keeps links to both
// parents and a phase map, and its alleles are read through the parents until
// ResolveGenotypes completes it. Reads never change an ancestor; obtaining a
// writable allele of a delayed chromosome resolves it first.
class Chromosome {
public:
    typedef Utility::RBTree<unsigned long, bool, Utility::rbLT<unsigned long> > PhaseMap;
    typedef std::vector<unsigned long> EventList;

    Chromosome();
    Chromosome(std::vector<Locus>* loci, double expectedXO, PositionIndex* positionIndex);
    // The delayed child of two parents of the same pool.
    Chromosome(const Chromosome& p1, const Chromosome& p2);
    Chromosome(const Chromosome& other);
    Chromosome(Chromosome&& other) noexcept;
    Chromosome& operator=(const Chromosome& other);
    Chromosome& operator=(Chromosome&& other) noexcept;
    ~Chromosome();

    // Rebuilds a full-length chromosome holding only a reduced chromosome's
    // model alleles.
    Chromosome& operator=(MinChrom& reduced);

    // The allele of locus i (true = allele 2), read through the parents of a
    // delayed chromosome. A locus beyond the held bits reads as allele 1.
    bool Allele(unsigned long i) const;
    bool operator[](unsigned long i) const { return Allele(i); }
    // A writable allele; a delayed chromosome is resolved first.
    AlleleBits::reference operator[](unsigned long i);

    void SetValue(unsigned locus, unsigned value);
    // Random alleles from the loci's frequencies: one draw of the chromosome's
    // source per locus, locus i allele 2 when the draw is above its freq1.
    void InitLoci();
    // The same with the loci's cut-offs worked out beforehand (for many
    // chromosomes over the same loci).
    void InitLoci(const StartCutoffs& cutoffs);
    void InitLoci(std::vector<int>& codes);
    void InitLocus(int i);
    void Distort(const double& rate);
    void Invert();
    void ResolveTo(const Chromosome& source);
    // Makes this a chromosome over the given pool data with no parents,
    // events or model alleles, for a reader to fill: the bits are left as they
    // are (their storage is reused) and must be overwritten by the caller.
    void Reset(std::vector<Locus>* loci, double expectedXO, PositionIndex* positionIndex);

    // Crossing.
    Chromosome CrossImmediate(const Chromosome& other, unsigned long& events) const;
    // CrossImmediate into an existing chromosome, reusing its storage. The
    // child must be neither parent.
    void CrossInto(const Chromosome& other, Chromosome& child, unsigned long& events) const;
    // The two halves of an immediate crossing, for callers that make other
    // draws in the same hold of the generator: the draws of one meiosis
    // (events, then the phase draw), and building the child from them. The
    // child must be neither parent.
    void DrawCrossing(EventList& events, double& phaseDraw) const;
    void CrossWith(const Chromosome& other, Chromosome& child, const EventList& events, double phaseDraw) const;
    Chromosome DLCross(const Chromosome& other, unsigned long& events) const;
    Chromosome& ResolveGenotypes();
    EventList* BuildXOEvents() const;
    unsigned long PoissonEventCount() const;
    Chromosome Cross(const Chromosome& other, unsigned long& switches) const;

    // Reduced forms.
    void ExpandModelLoci(std::vector<unsigned int>& modelLoci);
    void ResetToMinimal(std::vector<unsigned int>& modelLoci);

    // Text and binary forms.
    void WritePedFormat(std::ostream& os, float threshold, unsigned first, unsigned last) const;
    void ShowGenotypes(unsigned count, char label) const;
    void WriteBinary(std::ostream& os) const;
    void ReadBinary(std::istream& is, unsigned long n, std::vector<unsigned int>* modelLoci, bool full);
    // Reading a record straight into the bits, in two steps: PrepareWords
    // sizes the bits to n loci (reusing their storage) and returns the blocks
    // to fill with the record's first WordCount words, in host order;
    // CompleteWords clears bits at and above n and finishes as ReadBinary.
    std::uint32_t* PrepareWords(unsigned long n);
    void CompleteWords(unsigned long n, std::vector<unsigned int>* modelLoci, bool full);
    // Words of the binary record for n loci: floor(n / 32) + 1.
    static std::size_t BinaryWordCount(unsigned long n) { return n / 32 + 1; }

    // Access.
    bool IsResolved() const { return resolved; }
    // True when the alleles are read from the own bits, not through parents.
    bool HasOwnAlleles() const { return ReadsOwnBits(); }
    std::size_t GetBitCount() const { return alleles.size(); }
    std::size_t GetLocusCount() const { return loci ? loci->size() : 0; }
    std::vector<Locus>* GetLoci() const { return loci; }
    double GetExpectedXO() const { return expectedXO; }
    PositionIndex* GetPositionIndex() const { return positionIndex; }
    const EventList* GetEvents() const { return xoEvents; }
    const PhaseMap& GetPhaseMap() const;
    const Chromosome* GetOtherParent() const { return otherParent; }
    const Chromosome* GetBaseParent() const { return baseParent; }
    bool GetStartPhase() const { return startPhase; }
    const std::map<unsigned, bool>& GetModelAlleles() const;
    const AlleleBits& GetAlleles() const { return alleles; }
    // The alleles as held, without reading through parents.
    AlleleBits& RawAlleles() { return alleles; }

private:
    friend std::ostream& operator<<(std::ostream& os, const Chromosome& c);

    void FreeEvents();
    void AdoptPool(const Chromosome& source);
    // Draws the events of one meiosis into `events` (sorted, distinct).
    void DrawEvents(EventList& events) const;
    std::size_t SnapToLocus(unsigned position) const;
    // Copies the bits of `source` over loci a..b, reading through its parents
    // when it is delayed.
    void CopyRangeFrom(const Chromosome& source, std::size_t a, std::size_t b);
    // Sets the own bits to the given chromosome's alleles over n loci.
    void TakeAllelesOf(const Chromosome& source, std::size_t n);
    bool ReadsOwnBits() const { return resolved || (otherParent == nullptr && baseParent == nullptr); }
    // The phase map and the model alleles, made on first use: most
    // chromosomes have neither, and a pool holds very many chromosomes.
    PhaseMap& Phases();
    std::map<unsigned, bool>& ModelAlleles();
    // The phase segment at or before locus i; null without a phase map.
    PhaseMap::Node* PhaseAt(unsigned long i) const { return phaseMap ? phaseMap->LowerBound(i) : nullptr; }

    Utility::Random* rng;
    AlleleBits alleles;
    std::vector<Locus>* loci;
    double expectedXO;
    PositionIndex* positionIndex;
    EventList* xoEvents;
    bool resolved;
    bool startPhase;
    std::unique_ptr<PhaseMap> phaseMap;
    const Chromosome* otherParent;
    const Chromosome* baseParent;
    std::unique_ptr<std::map<unsigned, bool>> modelAlleles;
};

std::ostream& operator<<(std::ostream& os, const Chromosome& c);

} // namespace Simulation

#endif
