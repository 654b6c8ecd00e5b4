#ifndef CORVANTA_DATASETS_PEDIGREESAMPLE_H
#define CORVANTA_DATASETS_PEDIGREESAMPLE_H

namespace Simulation {

// Pedigree datasets. For now only the setting the configuration sets.
class PedigreeSample {
public:
    // Breed pedigree children with the per-locus crossing
    // (PED_USE_ORIGINAL_CROSSING).
    static inline bool UseOriginalCross = false;
};

} // namespace Simulation

#endif
