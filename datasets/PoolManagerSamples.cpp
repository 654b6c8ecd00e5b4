// The pool manager's part in drawing a dataset: the genotypes of a sample's
// individuals resolved pool by pool.

#include "genome/PoolManager.h"

#include "datasets/Sample.h"
#include "foundation/Exception.h"
#include "genome/Individual.h"

#include <iostream>
#include <string>
#include <vector>

namespace Simulation {

bool PoolManager::ResolveGenotypes(const char* filePrefix, unsigned sampleGeneration, Sample* sample,
                                   StatusModel::DiseaseModel* /*model*/, unsigned* pool) {
    for (unsigned i = 0; i < pools.size(); ++i) {
        if (pool)
            *pool = i;
        // Only the chromosomes that the sample's individuals were drawn with
        // are read from the archive: a dataset costs its individuals, not the
        // whole pool.
        const std::string name = GeneratePhasedFilename(sampleGeneration, i, filePrefix, false);
        static const std::vector<Individual*> nobody;
        bool loaded = true;
        try {
            pools[i]->ReadDrawnChromosomes(name.c_str(), sampleGeneration, sample ? sample->GetIndividuals() : nobody);
        } catch (const Utility::Exception::FileNotFound& e) {
            std::cout << "Exception: " << e.GetErrorMessage() << "\n" << std::flush;
            loaded = false;
        }
        bool resolved = true;
        if (loaded && sample)
            resolved = sample->ResolveGenotypes(pools[i], i, true);
        pools[i]->ReleaseDrawnChromosomes();
        // A pool still holding its full chromosomes (the first dataset of a
        // run) keeps only the model-locus alleles from now on.
        if (!pools[i]->GetPool().empty())
            pools[i]->ClosePool(true);
        if (!loaded || !resolved)
            return false;
    }
    return true;
}

} // namespace Simulation
