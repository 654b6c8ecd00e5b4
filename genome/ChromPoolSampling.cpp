/*
 * Draws pairs of pool chromosomes for individuals and answers allele queries from either the full
 * pool or, once closed, a reduced per-chromosome map of model-locus alleles. DrawIndividual picks
 * an unused index pair and, for individuals without a mother, copies those chromosomes in;
 * ReserveIndividual records the pair so later draws avoid it. ResolveGenotypes later finds each
 * individual's chromosomes again, in the archive record or the live pool, before resolving model
 * loci. ClosePool swaps the full pool for the reduced one, so DrawnAllele and GetDrawSize-based
 * draws must come after whichever form is kept.
 */
#include "genome/ChromPool.h"

#include "foundation/Fatal.h"
#include "genome/Individual.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace Simulation {

// Picks two indices independently, so a and b may be equal; the pair is rejected only if its
// PairKey is already in usedIndividuals.
void ChromPool::DrawUnusedPair(unsigned individualID, unsigned& a, unsigned& b) {
    const std::size_t N = GetDrawSize();
    Utility::Random& g = Utility::Random::globalGenerator;
    if (N == 0) {
        std::ostringstream text;
        text << "We are having trouble getting individual " << individualID << " from chromosome: " << chromIndex
             << ". \nThe pool holds no chromosomes to draw from.\n"
             << "Go back to your data and make sure that your pool is big enough to support the number of datasets "
                "and individuals that are being requested. With your current settings, the pool is: 0\n";
        Utility::Abort(text.str());
    }
    // With an empty used set the first draw is always accepted.
    for (unsigned attempt = 1;; ++attempt) {
        a = static_cast<unsigned>(g.drand() * static_cast<double>(N));
        b = static_cast<unsigned>(g.drand() * static_cast<double>(N));
        // This check comes before the used-set test, so reaching attempt maxDrawAttempts aborts
        // the run whatever that draw was.
        if (attempt == maxDrawAttempts) {
            std::ostringstream text;
            text << "We are having trouble getting individual " << individualID
                 << " from chromosome: " << chromIndex << ". \nThe list of used individuals is "
                 << usedIndividuals.size() << " long\n"
                 << "Go back to your data and make sure that your pool is big enough to support the number of "
                    "datasets and individuals that are being requested. With your current settings, the pool is: "
                 << N << "\n";
            Utility::Abort(text.str());
        }
        if (usedIndividuals.empty() || usedIndividuals.find(PairKey(a, b)) == usedIndividuals.end())
            break;
    }
}

// The full pool wins while it is non-empty; after ClosePool only the reduced maps answer, so index
// must fit whichever is live.
bool ChromPool::DrawnAllele(std::size_t index, unsigned x) const {
    if (!pool.empty())
        return pool[index].Allele(x);
    const MinChrom& reduced = minimalPool[index];
    const auto at = reduced.alleles.find(x);
    if (at != reduced.alleles.end())
        return at->second;
    // A locus missing from the stored map reads as true exactly when it is listed in the model
    // loci, and false otherwise or when no list is attached.
    return reduced.modelLoci != nullptr &&
           std::find(reduced.modelLoci->begin(), reduced.modelLoci->end(), x) != reduced.modelLoci->end();
}

void ChromPool::ApplyChromosomeIDs(Individual* individual) {
    unsigned a = 0, b = 0;
    DrawUnusedPair(individual->GetID(), a, b);
    // The pool ID is recorded as text, e.g. indices 3 and 17 give "3x17".
    const std::string pair = std::to_string(a) + "x" + std::to_string(b);
    individual->SetPoolID(chromIndex, pair.c_str());
    individual->SetChromIDs(chromIndex, a, b);
}

void ChromPool::ApplyPresentGenotypes(Individual* individual, bool /*flag*/) {
    if (pool.empty() && minimalPool.empty())
        return;
    // Only individuals without a mother take chromosomes straight from the pool; the rest only get
    // the model loci expanded.
    if (individual->GetMother() == nullptr) {
        const unsigned a = individual->GetChromIDA(chromIndex), b = individual->GetChromIDB(chromIndex);
        // IDs at or past the draw size, e.g. 50 in a pool of 40, belong to no draw here, so the
        // individual is left unchanged.
        if (a >= GetDrawSize() || b >= GetDrawSize())
            return;   // not drawn from this pool
        Chromosome first = GetExpression(a);
        Chromosome second = GetExpression(b);
        individual->SetChromosomalData(chromIndex, first, second);
    } else {
        individual->ExpandModelLoci(chromIndex, modelLoci);
    }
}

void ChromPool::DrawIndividual(Individual* individual) {
    ApplyChromosomeIDs(individual);
    ApplyPresentGenotypes(individual, true);
}

void ChromPool::ReserveIndividual(Individual* individual) {
    usedIndividuals.insert(PairKey(individual->GetChromIDA(chromIndex), individual->GetChromIDB(chromIndex)));
}

bool ChromPool::ResolveGenotypes(Individual* individual) {
    if (individual->NeedsCompleteGenotypeInformation()) {
        const Chromosome* first = nullptr;
        const Chromosome* second = nullptr;
        bool held = false;
        if (drawnFromArchive) {
            // Read into the individual already; haplotypes filled from the
            // archive are complete, with nothing left to resolve.
            auto at = std::lower_bound(drawnIndividuals.begin(), drawnIndividuals.end(), individual);
            held = at != drawnIndividuals.end() && *at == individual;
            if (held && drawnFilled[static_cast<std::size_t>(at - drawnIndividuals.begin())])
                return true;
        } else {
            const unsigned a = individual->GetChromIDA(chromIndex), b = individual->GetChromIDB(chromIndex);
            if (a < pool.size() && b < pool.size()) {
                first = &pool[a];
                second = &pool[b];
                held = true;
            }
        }
        // Reports and returns false instead of aborting, leaving the caller to decide.
        if (!held) {
            const unsigned a = individual->GetChromIDA(chromIndex), b = individual->GetChromIDB(chromIndex);
            std::cout << "Chromosome " << label << ": individual " << individual->GetID() << " of family "
                      << individual->GetFamilyID() << " was drawn as pair " << a << "x" << b << ", but the pool read "
                      << "for its genotypes holds " << (drawnFromArchive ? drawnArchiveCount : pool.size())
                      << " chromosomes.\n"
                      << std::flush;
            return false;
        }
        // Archive-held individuals leave first null, since their haplotypes were already read in.
        if (first)
            individual->SetChromosomalData(chromIndex, *first, *second);
    }
    individual->ResolveGenotypes(chromIndex, modelLoci);
    return true;
}

void ChromPool::ClosePool(bool keepModelLoci) {
    minimalPool.clear();
    // The reduced chromosomes keep pointers to this pool's loci and position index, so those must
    // outlive minimalPool.
    minimalContext.loci = &loci;
    minimalContext.expectedXO = expectedXO;
    minimalContext.positionIndex = &positionIndex;
    // Without model loci nothing is kept, closed stays unset and both pools end empty.
    if (!keepModelLoci) {
        std::cout << "\n" << std::flush;
        pool.clear();
        ReleaseSpareGeneration();
        return;
    }
    minimalPool.reserve(pool.size());
    for (const Chromosome& c : pool) {
        MinChrom reduced(&modelLoci, &minimalContext);
        for (unsigned x : modelLoci)
            reduced.alleles[x] = c.Allele(x);
        minimalPool.push_back(std::move(reduced));
    }
    closed = true;
    pool.clear();
    ReleaseSpareGeneration();
}

} // namespace Simulation
