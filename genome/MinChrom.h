#ifndef CORVANTA_GENOME_MINCHROM_H
#define CORVANTA_GENOME_MINCHROM_H

#include "genome/PositionIndex.h"

#include <map>
#include <vector>

namespace Simulation {

class Locus;

// What a chromosome rebuilt from a reduced one takes from its pool.
struct MinChromContext {
    std::vector<Locus>* loci = nullptr;
    double expectedXO = 0.0;
    PositionIndex* positionIndex = nullptr;
};

// A reduced chromosome: only the alleles of the disease-model loci, keyed by
// locus index (true = allele 2).
class MinChrom {
public:
    MinChrom() = default;
    MinChrom(std::vector<unsigned int>* modelLoci, MinChromContext* settings)
        : modelLoci(modelLoci), settings(settings) {}

    unsigned GetModelSize() const { return modelLoci ? static_cast<unsigned>(modelLoci->size()) : 0u; }
    unsigned GetModelIndex(unsigned i) const { return (*modelLoci)[i]; }

    std::map<unsigned, bool> alleles;
    std::vector<unsigned int>* modelLoci = nullptr;
    MinChromContext* settings = nullptr;
};

} // namespace Simulation

#endif
