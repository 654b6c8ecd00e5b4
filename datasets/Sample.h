#ifndef CORVANTA_DATASETS_SAMPLE_H
#define CORVANTA_DATASETS_SAMPLE_H

#include "genome/ChromPool.h"
#include "genome/Individual.h"

#include <vector>

namespace Simulation {

// A dataset's individuals, in the order they were added. The sample owns
// them all, parents and children alike, and deletes them together, so parents
// outlive their children's pending crossings.
class Sample {
public:
    Sample() = default;
    virtual ~Sample() { Purge(); }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    // Takes ownership of an individual.
    void Add(Individual* individual) { individuals.push_back(individual); }
    const std::vector<Individual*>& GetIndividuals() const { return individuals; }

    // Deletes every individual.
    void Purge() {
        for (Individual* individual : individuals)
            delete individual;
        individuals.clear();
    }

    // Resolves every individual's genotypes of one pool: with `full`, the
    // pool hands each its complete chromosomes; otherwise each completes its
    // pending crossings. False when a pool could not serve an individual.
    bool ResolveGenotypes(ChromPool* pool, unsigned long poolIndex, bool full) {
        bool resolved = true;
        std::vector<unsigned> noModelLoci;
        for (Individual* individual : individuals) {
            if (full)
                resolved = pool->ResolveGenotypes(individual) && resolved;
            else
                individual->ResolveGenotypes(static_cast<unsigned>(poolIndex), noModelLoci);
        }
        return resolved;
    }

protected:
    std::vector<Individual*> individuals;
};

} // namespace Simulation

#endif
