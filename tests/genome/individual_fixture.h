#ifndef CORVANTA_TESTS_GENOME_INDIVIDUAL_FIXTURE_H
#define CORVANTA_TESTS_GENOME_INDIVIDUAL_FIXTURE_H

#include "chromosome_fixture.h"
#include "genome/Individual.h"

namespace TestGenome {

// Gives two parents random resolved haplotypes on every pool, pool by pool,
// the father's before the mother's.
inline void RandomParents(Simulation::Individual& father, Simulation::Individual& mother, PoolLoci* const* pools,
                          unsigned poolCount, std::mt19937& rng) {
    for (unsigned c = 0; c < poolCount; ++c) {
        father.SetChromosomalData(c, pools[c]->Random(rng), pools[c]->Random(rng));
        mother.SetChromosomalData(c, pools[c]->Random(rng), pools[c]->Random(rng));
    }
}

} // namespace TestGenome

#endif
